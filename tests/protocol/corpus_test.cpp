// The public JSON conformance corpus: every text that must be accepted is, every text that must
// be rejected is, and the implementation-defined ones come out as pinned below.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <variant>

#include "base/utf8.h"
#include "protocol/protocol.h"

namespace revori::protocol {
namespace {

namespace fs = std::filesystem;

// What the client makes of a reply line: the compact text of the value, or why it failed.
std::string outcome(const std::string& text) {
  // A reply line that is not UTF-8 is refused before it reaches the reader.
  if (!utf8::is_valid(text)) return "invalid UTF-8";
  auto result = parse(text);
  // std::get throws if the error holds another alternative, so this relies on parse failing with a
  // ReadError.
  if (!result.ok()) return "error: " + std::get<ReadError>(result.error()).text();
  // Compact text starts with a JSON token, a string with its quote, so an accepted value cannot be
  // mistaken for either kind of refusal above.
  return compact_text(result.value().root());
}

// Binary mode keeps line ends and other bytes as they are on every platform, which the reported
// lines and columns depend on. A file that cannot be opened gives an empty text.
std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// REVORI_JSON_CORPUS is a macro that the build must define as the path of the corpus.
fs::path corpus_folder() { return fs::path(REVORI_JSON_CORPUS) / "test_parsing"; }

// The start of a file name carries the verdict: y_ must be read, n_ refused. A refusal may come
// from the UTF-8 check or from the reader, so both outcomes count. Files starting with i_ are
// passed over here and pinned in the next test.
TEST(Corpus, AcceptsAndRejectsAsRequired) {
  // Ends the test here, because directory_iterator throws on a folder that does not exist.
  ASSERT_TRUE(fs::is_directory(corpus_folder())) << "no corpus at " << corpus_folder();
  std::size_t seen = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(corpus_folder())) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("y_")) {
      std::string result = outcome(contents(entry.path()));
      EXPECT_FALSE(result.starts_with("error: ") || result == "invalid UTF-8")
          << name << ": " << result;
      ++seen;
    } else if (name.starts_with("n_")) {
      std::string result = outcome(contents(entry.path()));
      EXPECT_TRUE(result.starts_with("error: ") || result == "invalid UTF-8")
          << name << ": " << result;
      ++seen;
    }
  }
  // A folder with no matching files would otherwise pass without testing anything.
  EXPECT_GT(seen, 0U);
}

// The outcome shows which step refused a text. A surrogate written as an escape is plain ASCII, so
// it passes the UTF-8 check and the reader reports it; as raw bytes it is already invalid UTF-8. A
// byte-order mark is valid UTF-8, so it too reaches the reader, which finds no value at column 1.
// Of 500 nested arrays, 127 may be open at once, so the bracket at column 128 is the first
// refused.
TEST(Corpus, DecidesTheImplementationDefinedCasesByOurRules) {
  ASSERT_TRUE(fs::is_directory(corpus_folder())) << "no corpus at " << corpus_folder();
  // Rejected: numbers out of range, every lone or broken surrogate escape, every byte sequence
  // that is not UTF-8, a byte-order mark, and nesting past the limit. Accepted: numbers that
  // round to zero or become doubles.
  const std::map<std::string, std::string> expected = {
      {"i_number_double_huge_neg_exp.json", "[0.0]"},
      {"i_number_huge_exp.json", "error: number out of range at line 1 column 17"},
      {"i_number_neg_int_huge_exp.json", "error: number out of range at line 1 column 9"},
      {"i_number_pos_double_huge_exp.json", "error: number out of range at line 1 column 10"},
      {"i_number_real_neg_overflow.json", "error: number out of range at line 1 column 15"},
      {"i_number_real_pos_overflow.json", "error: number out of range at line 1 column 14"},
      {"i_number_real_underflow.json", "[0.0]"},
      {"i_number_too_big_neg_int.json", "[-1.2312312312312312e+29]"},
      {"i_number_too_big_pos_int.json", "[1e+20]"},
      {"i_number_very_big_negative_int.json", "[-2.3746237467327687e+47]"},
      {"i_object_key_lone_2nd_surrogate.json",
       "error: lone leading surrogate in hex escape at line 1 column 8"},
      {"i_string_1st_surrogate_but_2nd_missing.json",
       "error: unexpected end of hex escape at line 1 column 9"},
      {"i_string_1st_valid_surrogate_2nd_invalid.json",
       "error: lone leading surrogate in hex escape at line 1 column 14"},
      {"i_string_UTF-16LE_with_BOM.json", "invalid UTF-8"},
      {"i_string_UTF-8_invalid_sequence.json", "invalid UTF-8"},
      {"i_string_UTF8_surrogate_U+D800.json", "invalid UTF-8"},
      {"i_string_incomplete_surrogate_and_escape_valid.json",
       "error: unexpected end of hex escape at line 1 column 10"},
      {"i_string_incomplete_surrogate_pair.json",
       "error: lone leading surrogate in hex escape at line 1 column 8"},
      {"i_string_incomplete_surrogates_escape_valid.json",
       "error: lone leading surrogate in hex escape at line 1 column 14"},
      {"i_string_invalid_lonely_surrogate.json",
       "error: unexpected end of hex escape at line 1 column 9"},
      {"i_string_invalid_surrogate.json", "error: unexpected end of hex escape at line 1 column 9"},
      {"i_string_invalid_utf-8.json", "invalid UTF-8"},
      {"i_string_inverted_surrogates_U+1D11E.json",
       "error: lone leading surrogate in hex escape at line 1 column 8"},
      {"i_string_iso_latin_1.json", "invalid UTF-8"},
      {"i_string_lone_second_surrogate.json",
       "error: lone leading surrogate in hex escape at line 1 column 8"},
      {"i_string_lone_utf8_continuation_byte.json", "invalid UTF-8"},
      {"i_string_not_in_unicode_range.json", "invalid UTF-8"},
      {"i_string_overlong_sequence_2_bytes.json", "invalid UTF-8"},
      {"i_string_overlong_sequence_6_bytes.json", "invalid UTF-8"},
      {"i_string_overlong_sequence_6_bytes_null.json", "invalid UTF-8"},
      {"i_string_truncated-utf-8.json", "invalid UTF-8"},
      {"i_string_utf16BE_no_BOM.json", "invalid UTF-8"},
      {"i_string_utf16LE_no_BOM.json", "invalid UTF-8"},
      {"i_structure_500_nested_arrays.json",
       "error: recursion limit exceeded at line 1 column 128"},
      {"i_structure_UTF-8_BOM_empty_object.json", "error: expected value at line 1 column 1"},
  };
  std::map<std::string, std::string> actual;
  for (const fs::directory_entry& entry : fs::directory_iterator(corpus_folder())) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("i_")) actual[name] = outcome(contents(entry.path()));
  }
  // Comparing whole maps catches both a pinned file that is gone and an i_ file with no pinned
  // outcome. The maps are keyed by name, so the order in which the folder is listed does not
  // matter.
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace revori::protocol
