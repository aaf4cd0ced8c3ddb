// Similarity scores and the suggestions drawn from them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace revori::cli {
namespace {

// Comparing rounded text avoids choosing a tolerance. Scores run from 0 to 1, so the result takes
// seven bytes with its terminator and fits the buffer.
std::string four_decimals(double value) {
  char text[16];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

TEST(Similarity, JaroScores) {
  struct Case {
    std::string_view a;
    std::string_view b;
    const char* score;
  };
  // A score is the mean of three shares: matches over each length, and matches in order. For
  // "resiz" and "resize" that is (5/5 + 5/6 + 5/5) / 3 = 0.9444. "focsu" and "focus" match in five
  // places with one swap, giving (1 + 1 + 4/5) / 3 = 0.9333. Counting bytes would score the last
  // row above zero, as both letters begin with 0xc3.
  const Case cases[] = {
      {"resiz", "resize", "0.9444"},
      {"focsu", "get-focused", "0.7212"},
      {"focsu", "focus-monitor", "0.7282"},
      {"focsu", "focus", "0.9333"},
      {"hepl", "help", "0.9167"},
      {"version", "help", "0.4643"},
      {"Resize", "equalize", "0.7222"},
      {"Resize", "resize", "0.8889"},
      {"foo", "focus-monitor", "0.7436"},
      {"", "", "1.0000"},
      {"", "help", "0.0000"},
      {"help", "", "0.0000"},
      {"xyz", "help", "0.0000"},
      {"help", "help", "1.0000"},
      // Counted over scalar values, not bytes: "é" is one character.
      {"caf\xc3\xa9", "cafe", "0.8333"},
      {"\xc3\xa9", "\xc3\xa8", "0.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_EQ(four_decimals(jaro_similarity(c.a, c.b)), c.score);
  }
}

TEST(Similarity, SuggestionsAboveTheThresholdLeastSimilarFirst) {
  std::vector<std::string_view> names;
  for (const SubcommandDef& def : build_cli().named_subcommands()) names.push_back(def.name);
  using Names = std::vector<std::string_view>;
  struct Case {
    std::string word;
    Names expected;
  };
  // The rows pin the threshold between two scores: "foo" against "focus" gives 0.6889 and is left
  // out, while "focsu" against "get-focused" gives 0.7212 and is kept.
  const Case cases[] = {
      {"resiz", {"resize"}},
      {"focsu", {"get-focused", "focus-monitor", "focus"}},
      {"Resize", {"equalize", "resize"}},
      {"foo", {"focus-monitor"}},
      {"xyz", {}},
      {"HELP", {}},
      {"", {}},
      {std::string(1 << 20, 'f'), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word.substr(0, 16));
    EXPECT_EQ(suggest_names(c.word, names), c.expected);
  }
  // Equal scores keep the candidates' order.
  const std::string_view twins[] = {"ab", "ba", "ab"};
  // Duplicates are not merged, and "ba" scores 0 because letters in words this short match only at
  // the same position.
  EXPECT_EQ(suggest_names("ab", twins), (Names{"ab", "ab"}));
  const std::string_view swapped[] = {"abcd", "abdc", "bacd"};
  // The first two candidates tie at 0.9167 and stay in order; the exact match scores 1 and comes
  // last.
  EXPECT_EQ(suggest_names("abcd", swapped), (Names{"abdc", "bacd", "abcd"}));
}

}  // namespace
}  // namespace revori::cli
