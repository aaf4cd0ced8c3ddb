/*
 * Checks value trees made by Builder calls and trees read from JSON text by parse. A Document
 * holds each tree, and its root() gives a Value that the tests walk, compare with == or print with
 * compact_text. Both ways must give objects sorted by key with one member per key. The last test
 * turns to lifetime: Values across a move, and trees too deep for recursion.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "protocol/protocol.h"

namespace revori::protocol {
namespace {

// A failed read is recorded as a test failure but does not stop the caller, which gets a default
// Document whose root is null.
Document parsed(const std::string& text) {
  auto result = parse(text);
  EXPECT_TRUE(result.ok()) << text;
  return result.ok() ? std::move(result.value()) : Document();
}

TEST(Builder, BuildsEveryKindAndSortsObjectsWhenTheyEnd) {
  Builder builder;
  builder.begin_object();
  builder.key("command");
  builder.string("reload");
  builder.key("args");
  builder.begin_object();
  builder.end_object();
  builder.key("numbers");
  builder.begin_array();
  builder.integer(-5);
  builder.integer(7);
  builder.negative_integer(std::numeric_limits<std::int64_t>::min());
  builder.unsigned_integer(std::numeric_limits<std::uint64_t>::max());
  builder.number(1.0);
  // JSON has no literal for infinity, so it is expected back as null.
  builder.number(std::numeric_limits<double>::infinity());
  builder.end_array();
  builder.key("flags");
  builder.begin_array();
  builder.boolean(true);
  builder.boolean(false);
  builder.null();
  builder.end_array();
  // A repeated key replaces the earlier member, so the empty object given first is gone from the
  // text.
  builder.key("args");
  builder.string("replaced");
  builder.end_object();
  Document document = builder.finish();
  EXPECT_EQ(compact_text(document.root()),
            "{\"args\":\"replaced\",\"command\":\"reload\",\"flags\":[true,false,null],"
            "\"numbers\":[-5,7,-9223372036854775808,18446744073709551615,1.0,null]}");

  // The Builder starts afresh after finish().
  builder.string("again");
  EXPECT_EQ(compact_text(builder.finish().root()), "\"again\"");
}

TEST(Value, ReadsKindsAndContents) {
  Document document = parsed(
      "{\"s\":\"t\\u0000x\",\"u\":18446744073709551615,\"n\":-3,\"d\":0.5,\"b\":true,\"z\":null,"
      "\"a\":[1,[2]],\"o\":{}}");
  Value root = document.root();
  ASSERT_EQ(root.kind(), Kind::kObject);
  ASSERT_EQ(root.size(), 8U);
  std::string keys;
  for (std::size_t i = 0; i < root.size(); ++i) keys += root.key(i);
  EXPECT_EQ(keys, "abdnosuz");

  // The escape decodes to a NUL inside the string, so the expected value needs its length of 3;
  // without it, it would end after the t.
  EXPECT_EQ(root.find("s")->as_string(), std::string("t\0x", 3));
  EXPECT_EQ(root.find("u")->as_unsigned(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(root.find("n")->as_negative(), -3);
  EXPECT_EQ(root.find("d")->as_double(), 0.5);
  EXPECT_TRUE(root.find("b")->as_boolean());
  EXPECT_TRUE(root.find("z")->is_null());
  Value array = *root.find("a");
  ASSERT_EQ(array.size(), 2U);
  EXPECT_EQ(array.element(0).as_unsigned(), 1U);
  EXPECT_EQ(array.element(1).element(0).as_unsigned(), 2U);
  EXPECT_EQ(root.find("o")->size(), 0U);
  // A string gives 0 here although it holds three bytes.
  EXPECT_EQ(root.find("s")->size(), 0U);

  EXPECT_EQ(root.find("x"), std::nullopt);
  EXPECT_EQ(root.find(""), std::nullopt);
  EXPECT_EQ(root.find("S"), std::nullopt);
  EXPECT_EQ(array.find("a"), std::nullopt);
  EXPECT_EQ(root.find("s")->find("s"), std::nullopt);
}

// The keys arrive in number order but sort as bytes, k10 before k2, so lookup cannot rely on the
// order of insertion.
TEST(Value, FindsEveryKeyOfALargeObject) {
  auto key = [](int i) { return std::string("k").append(std::to_string(i)); };
  std::string text = "{";
  for (int i = 0; i < 300; ++i) {
    if (i > 0) text += ',';
    text.append("\"").append(key(i)).append("\":").append(std::to_string(i));
  }
  Document document = parsed(text + "}");
  for (int i = 0; i < 300; ++i) {
    std::optional<Value> found = document.root().find(key(i));
    ASSERT_TRUE(found.has_value()) << i;
    EXPECT_EQ(found->as_unsigned(), static_cast<std::uint64_t>(i));
  }
  EXPECT_EQ(document.root().find("k300"), std::nullopt);
}

// The form of a number counts: 1 is unsigned and 1.0 a double, so they differ, while 1.0 and 1e0
// are both doubles and equal.
TEST(Value, ComparesDeeplyWithDistinctNumberForms) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"{\"a\":[1,{\"b\":null}],\"c\":\"x\"}", "{\"c\":\"x\",\"a\":[1,{\"b\":null}]}", true},
      {"{\"a\":1,\"a\":2}", "{\"a\":2}", true},
      {"1", "1.0", false},
      {"-1", "-1.0", false},
      {"1", "1", true},
      {"1.0", "1e0", true},
      {"[1,2]", "[1,2,3]", false},
      {"[1,[2]]", "[1,[3]]", false},
      {"{\"a\":1}", "{\"b\":1}", false},
      {"\"a\"", "\"a\\u0000\"", false},
      {"true", "false", false},
      {"null", "null", true},
      {"[]", "{}", false},
  };
  for (const Case& c : cases) {
    Document a = parsed(c.a);
    Document b = parsed(c.b);
    EXPECT_EQ(a.root() == b.root(), c.equal) << c.a << " vs " << c.b;
  }
  EXPECT_TRUE(Document().root() == parsed("null").root());
}

TEST(Document, KeepsValuesValidAcrossMovesAndDestroysDeepTreesWithoutRecursion) {
  Document document = parsed("{\"k\":[\"v\"]}");
  // Taken before the move and read after it, so a move must hand over the tree without
  // invalidating Values into it.
  Value inner = document.root().find("k")->element(0);
  Document moved = std::move(document);
  EXPECT_EQ(inner.as_string(), "v");
  EXPECT_TRUE(document.root().is_null());  // NOLINT(bugprone-use-after-move): moved-from is null

  // The reader opens at most 127 containers at once, so trees this deep have to come from a
  // Builder. Comparing or freeing them with one call per level would exhaust an ordinary stack.
  constexpr int kDepth = 1000000;
  Builder builder;
  for (int i = 0; i < kDepth; ++i) builder.begin_array();
  for (int i = 0; i < kDepth; ++i) builder.end_array();
  Document deep = builder.finish();
  Builder other;
  for (int i = 0; i < kDepth; ++i) other.begin_array();
  for (int i = 0; i < kDepth; ++i) other.end_array();
  EXPECT_TRUE(deep.root() == other.finish().root());
}

}  // namespace
}  // namespace revori::protocol
