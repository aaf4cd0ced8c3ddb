// Building the generated files' text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace revori::gen {

// The parts one after the other. Literals and views of the definition mix freely, and the
// result is allocated once.
inline std::string concat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (std::string_view part : parts) out += part;
  return out;
}

// The words separated by single spaces.
template <typename Words>
std::string joined(const Words& words) {
  std::string out;
  for (std::string_view word : words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// Text as roff input: a backslash would start an escape, a leading dot or quote would make the
// line a request, and "\-" keeps hyphens ASCII so that a name copied from the rendered page can
// be pasted into a shell.
inline std::string roff(std::string_view text) {
  std::string out;
  if (!text.empty() && (text.front() == '.' || text.front() == '\'')) out += "\\&";
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace revori::gen
