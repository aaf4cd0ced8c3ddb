// The simdjson peer of `revori get-tree`: the same exchange, then simdjson's DOM parser, then
// the data member printed indented with sorted keys. simdjson keeps object members in text
// order, so each object's keys are collected and sorted before it is printed; a repeated key
// is printed once, with its last value, as revori does.
#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string_view>
#include <vector>

#include "exchange.h"
#include "indented_output.h"

namespace {

using revori::bench::IndentedOutput;
using simdjson::dom::element;
using simdjson::dom::element_type;

struct Member {
  std::string_view key;
  std::size_t order;
  element value;
};

class Printer {
 public:
  explicit Printer(IndentedOutput& out) : out_(out) {}

  void print(element value, std::size_t depth) {
    switch (value.type()) {
      case element_type::ARRAY: {
        const simdjson::dom::array array = value.get_array().value_unsafe();
        if (array.begin() == array.end()) {
          out_.raw("[]");
          return;
        }
        out_.raw('[');
        bool first = true;
        for (element item : array) {
          if (!first) out_.raw(',');
          first = false;
          out_.line(depth + 1);
          print(item, depth + 1);
        }
        out_.line(depth);
        out_.raw(']');
        return;
      }
      case element_type::OBJECT:
        print_object(value.get_object().value_unsafe(), depth);
        return;
      case element_type::INT64: {
        const std::int64_t number = value.get_int64().value_unsafe();
        if (number < 0) {
          out_.negative_integer(number);
        } else {
          out_.unsigned_integer(static_cast<std::uint64_t>(number));
        }
        return;
      }
      case element_type::UINT64:
        out_.unsigned_integer(value.get_uint64().value_unsafe());
        return;
      case element_type::DOUBLE:
        out_.real(value.get_double().value_unsafe());
        return;
      case element_type::STRING:
        out_.string(value.get_string().value_unsafe());
        return;
      case element_type::BOOL:
        out_.raw(value.get_bool().value_unsafe() ? std::string_view("true")
                                                 : std::string_view("false"));
        return;
      case element_type::NULL_VALUE:
        out_.raw("null");
        return;
    }
  }

 private:
  void print_object(simdjson::dom::object object, std::size_t depth) {
    // One member list per depth, reused, so that collecting allocates only while the tree
    // deepens.
    if (members_.size() <= depth) members_.resize(depth + 1);
    std::vector<Member>& members = members_[depth];
    members.clear();
    for (simdjson::dom::key_value_pair field : object) {
      members.push_back({field.key, members.size(), field.value});
    }
    if (members.empty()) {
      out_.raw("{}");
      return;
    }
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
      return a.key != b.key ? a.key < b.key : a.order < b.order;
    });
    out_.raw('{');
    bool first = true;
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
      if (!first) out_.raw(',');
      first = false;
      out_.line(depth + 1);
      out_.string(members[i].key);
      out_.raw(": ");
      print(members[i].value, depth + 1);
    }
    out_.line(depth);
    out_.raw('}');
  }

  IndentedOutput& out_;
  std::deque<std::vector<Member>> members_;  // growing keeps the outer levels' lists in place
};

}  // namespace

int main(int argc, char** argv) {
  revori::bench::ReplyBuffer reply;
  if (auto error = revori::bench::fetch_reply(revori::bench::socket_path(argc, argv),
                                              simdjson::SIMDJSON_PADDING, reply)) {
    std::fprintf(stderr, "Failed to read response: %s\n", error->c_str());
    return 1;
  }
  simdjson::dom::parser parser;
  element root;
  // revori opens at most 127 arrays and objects; the depth also bounds the indentation.
  if (auto error = parser.allocate(reply.size(), revori::bench::detail::kMaxDepth)) {
    std::fprintf(stderr, "Failed to parse response: %s\n", simdjson::error_message(error));
    return 1;
  }
  if (auto error = parser.parse(reply.data(), reply.size(), false).get(root)) {
    std::fprintf(stderr, "Failed to parse response: %s\n", simdjson::error_message(error));
    return 1;
  }
  bool success = false;
  if (root["success"].get(success) != simdjson::SUCCESS || !success) {
    std::fprintf(stderr, "Error: Unknown error\n");
    return 1;
  }
  element data;
  if (root["data"].get(data) != simdjson::SUCCESS || data.is_null()) return 0;
  IndentedOutput out;
  Printer(out).print(data, 0);
  out.raw('\n');
  return out.flush() ? 0 : 101;
}
