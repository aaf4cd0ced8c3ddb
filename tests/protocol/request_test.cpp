/*
 * Pins the text of a request byte for byte: the wire name made from a subcommand, and the envelope
 * that request_text puts around it. Both tests are tables, so key order, escapes and number forms
 * are all part of what must not change. The envelope rows go through a small local helper, and
 * several use hyphenated subcommands, so a change to the hyphen rule shows up in both tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include "protocol/protocol.h"

namespace revori::protocol {
namespace {

// An omitted list becomes an empty one, which is written as "args":{} and not left out. The braced
// list lives only as long as the calling expression, so the text is built here and returned as a
// string of its own.
std::string request(std::string_view subcommand,
                    std::initializer_list<RequestArgument> arguments = {}) {
  return request_text(subcommand, arguments);
}

// The row "-a--b-" has hyphens at both ends and a doubled one: each is replaced by itself, nothing
// is trimmed or merged, and six characters stay six.
TEST(WireName, SwapsEveryHyphenForAnUnderscore) {
  const struct {
    std::string_view subcommand;
    std::string_view wire;
  } cases[] = {
      {"close", "close"},
      {"move-to-workspace", "move_to_workspace"},
      {"get-monitors", "get_monitors"},
      {"-a--b-", "_a__b_"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(wire_name(c.subcommand), c.wire) << c.subcommand;
}

TEST(RequestText, WritesTheEnvelopeWithTheArgumentsByKind) {
  struct Case {
    std::string text;
    std::string_view expected;
  };
  const float infinity = std::numeric_limits<float>::infinity();
  // Keys sort by unsigned byte: "\xc3\xa9" starts with 0xC3 and so follows "z", 0x7A; comparing
  // signed chars would turn them round.
  const Case cases[] = {
      {request("close"), "{\"args\":{},\"command\":\"close\"}"},
      {request("get-tree"), "{\"args\":{},\"command\":\"get_tree\"}"},
      {request("focus", {{"direction", "left"}}),
       "{\"args\":{\"direction\":\"left\"},\"command\":\"focus\"}"},
      {request("swap", {{"direction", ""}}),
       "{\"args\":{\"direction\":\"\"},\"command\":\"swap\"}"},
      {request("focus", {{"direction", "a\"b\\c\n\x01\xc3\xa9/"}}),
       "{\"args\":{\"direction\":\"a\\\"b\\\\c\\n\\u0001\xc3\xa9/\"},\"command\":\"focus\"}"},
      // Members come out in key order whatever the order of the arguments; an id given twice
      // keeps its last value.
      {request("x", {{"b", "2"}, {"a", "1"}, {"c", "3"}}),
       "{\"args\":{\"a\":\"1\",\"b\":\"2\",\"c\":\"3\"},\"command\":\"x\"}"},
      {request("x", {{"b", "first"}, {"a", "1"}, {"b", "last"}}),
       "{\"args\":{\"a\":\"1\",\"b\":\"last\"},\"command\":\"x\"}"},
      {request("x", {{"\xc3\xa9", "2"}, {"z", "1"}}),
       "{\"args\":{\"z\":\"1\",\"\xc3\xa9\":\"2\"},\"command\":\"x\"}"},
      {request("resize", {{"direction", "left"}, {"amount", 0.05F}}),
       "{\"args\":{\"amount\":0.05000000074505806,\"direction\":\"left\"},\"command\":\"resize\"}"},
      {request("resize", {{"direction", "up"}, {"amount", 0.1F}}),
       "{\"args\":{\"amount\":0.10000000149011612,\"direction\":\"up\"},\"command\":\"resize\"}"},
      {request("resize", {{"direction", "up"}, {"amount", 0.5F}}),
       "{\"args\":{\"amount\":0.5,\"direction\":\"up\"},\"command\":\"resize\"}"},
      {request("resize", {{"direction", "left"}, {"amount", 1.0F}}),
       "{\"args\":{\"amount\":1.0,\"direction\":\"left\"},\"command\":\"resize\"}"},
      {request("resize", {{"direction", "left"}, {"amount", 1e-7F}}),
       "{\"args\":{\"amount\":1.0000000116860974e-7,\"direction\":\"left\"},\"command\":"
       "\"resize\"}"},
      {request("resize", {{"direction", "left"}, {"amount", -0.1F}}),
       "{\"args\":{\"amount\":-0.10000000149011612,\"direction\":\"left\"},\"command\":"
       "\"resize\"}"},
      {request("resize", {{"direction", "left"}, {"amount", infinity}}),
       "{\"args\":{\"amount\":null,\"direction\":\"left\"},\"command\":\"resize\"}"},
      {request("resize", {{"direction", "left"}, {"amount", -infinity}}),
       "{\"args\":{\"amount\":null,\"direction\":\"left\"},\"command\":\"resize\"}"},
      {request("resize",
               {{"direction", "left"}, {"amount", std::numeric_limits<float>::quiet_NaN()}}),
       "{\"args\":{\"amount\":null,\"direction\":\"left\"},\"command\":\"resize\"}"},
      {request("workspace", {{"number", std::uint64_t{3}}}),
       "{\"args\":{\"number\":3},\"command\":\"workspace\"}"},
      {request("workspace", {{"number", std::uint64_t{0}}}),
       "{\"args\":{\"number\":0},\"command\":\"workspace\"}"},
      {request("move-to-workspace", {{"number", std::numeric_limits<std::uint64_t>::max()}}),
       "{\"args\":{\"number\":18446744073709551615},\"command\":\"move_to_workspace\"}"},
      {request("move-to-monitor", {{"target", "next"}}),
       "{\"args\":{\"target\":\"next\"},\"command\":\"move_to_monitor\"}"},
      {request("focus-monitor", {{"target", "HDMI-A-1"}}),
       "{\"args\":{\"target\":\"HDMI-A-1\"},\"command\":\"focus_monitor\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace revori::protocol
