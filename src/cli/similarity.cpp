// Jaro similarity, for "a similar subcommand exists" suggestions.
#include <algorithm>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "cli/cli.h"

namespace revori::cli {
namespace {

constexpr double kSuggestionThreshold = 0.7;

std::vector<char32_t> scalars(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Decoded decoded = utf8::decode(text.substr(i));
    out.push_back(decoded.scalar);
    i += decoded.length;
  }
  return out;
}

// The work is at most len(a) times len(b): each character of a looks only at the part of b
// inside its window, and the walk stops once every character of b is matched.
double jaro(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;
  const std::size_t longest = std::max(a.size(), b.size());
  const std::size_t window = longest / 2 > 0 ? longest / 2 - 1 : 0;

  std::vector<bool> a_matched(a.size(), false);
  std::vector<bool> b_matched(b.size(), false);
  std::size_t matches = 0;
  for (std::size_t i = 0; i < a.size() && matches < b.size(); ++i) {
    const std::size_t low = i >= window ? i - window : 0;
    const std::size_t high = std::min(b.size(), i + window + 1);
    for (std::size_t j = low; j < high; ++j) {
      if (!b_matched[j] && a[i] == b[j]) {
        a_matched[i] = b_matched[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) return 0.0;

  std::size_t differing = 0;
  std::size_t j = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_matched[i]) continue;
    while (!b_matched[j]) ++j;
    if (a[i] != b[j]) ++differing;
    ++j;
  }
  const double m = static_cast<double>(matches);
  const double t = static_cast<double>(differing / 2);
  return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) + (m - t) / m) /
         3.0;
}

// No pair of lengths scores above this, whatever the characters: the matches are at most the
// shorter length.
double best_possible(std::size_t a_length, std::size_t b_length) {
  if (a_length == 0 || b_length == 0) return a_length == b_length ? 1.0 : 0.0;
  const double m = static_cast<double>(std::min(a_length, b_length));
  return (m / static_cast<double>(a_length) + m / static_cast<double>(b_length) + 1.0) / 3.0;
}

}  // namespace

double jaro_similarity(std::string_view a, std::string_view b) {
  return jaro(scalars(a), scalars(b));
}

std::vector<std::string_view> suggest_names(std::string_view word,
                                            std::span<const std::string_view> candidates) {
  const std::size_t word_length = utf8::scalar_count(word);
  std::vector<std::pair<double, std::string_view>> scored;
  std::vector<char32_t> word_scalars;
  for (const std::string_view candidate : candidates) {
    // A word far longer than every name, such as a pasted megabyte, is rejected here by its
    // length alone, so it is never decoded.
    if (best_possible(word_length, utf8::scalar_count(candidate)) <= kSuggestionThreshold) {
      continue;
    }
    if (word_scalars.empty() && !word.empty()) word_scalars = scalars(word);
    const double score = jaro(word_scalars, scalars(candidate));
    if (score > kSuggestionThreshold) scored.emplace_back(score, candidate);
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string_view> names;
  names.reserve(scored.size());
  for (const auto& [score, name] : scored) names.push_back(name);
  return names;
}

}  // namespace revori::cli
