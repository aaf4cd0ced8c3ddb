// The RapidJSON peer of `revori get-tree`: the same exchange, then RapidJSON's DOM parser, then
// the data member printed indented with sorted keys. The parse is in situ (strings decoded into
// the reply buffer, as revori's reader does) and validates UTF-8, as revori's reading does.
// RapidJSON keeps object members in text order, so each object's keys are collected and sorted
// before it is printed; a repeated key is printed once, with its last value.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string_view>
#include <vector>

#include "exchange.h"
#include "indented_output.h"

namespace {

using rapidjson::Value;
using revori::bench::IndentedOutput;

struct Member {
  std::string_view key;
  const Value* value;  // members are in text order, so the address orders repeated keys
};

class Printer {
 public:
  explicit Printer(IndentedOutput& out) : out_(out) {}

  void print(const Value& value, std::size_t depth) {
    switch (value.GetType()) {
      case rapidjson::kArrayType: {
        if (value.Empty()) {
          out_.raw("[]");
          return;
        }
        out_.raw('[');
        bool first = true;
        for (const Value& item : value.GetArray()) {
          if (!first) out_.raw(',');
          first = false;
          out_.line(depth + 1);
          print(item, depth + 1);
        }
        out_.line(depth);
        out_.raw(']');
        return;
      }
      case rapidjson::kObjectType:
        print_object(value, depth);
        return;
      case rapidjson::kNumberType:
        if (value.IsUint64()) {
          out_.unsigned_integer(value.GetUint64());
        } else if (value.IsInt64()) {
          out_.negative_integer(value.GetInt64());
        } else {
          out_.real(value.GetDouble());
        }
        return;
      case rapidjson::kStringType:
        out_.string(std::string_view(value.GetString(), value.GetStringLength()));
        return;
      case rapidjson::kTrueType:
        out_.raw("true");
        return;
      case rapidjson::kFalseType:
        out_.raw("false");
        return;
      case rapidjson::kNullType:
        out_.raw("null");
        return;
    }
  }

 private:
  void print_object(const Value& object, std::size_t depth) {
    if (object.ObjectEmpty()) {
      out_.raw("{}");
      return;
    }
    // One member list per depth, reused, so that collecting allocates only while the tree
    // deepens.
    if (members_.size() <= depth) members_.resize(depth + 1);
    std::vector<Member>& members = members_[depth];
    members.clear();
    for (auto field = object.MemberBegin(); field != object.MemberEnd(); ++field) {
      members.push_back({std::string_view(field->name.GetString(), field->name.GetStringLength()),
                         &field->value});
    }
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
      return a.key != b.key ? a.key < b.key : a.value < b.value;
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
      print(*members[i].value, depth + 1);
    }
    out_.line(depth);
    out_.raw('}');
  }

  IndentedOutput& out_;
  std::deque<std::vector<Member>> members_;  // growing keeps the outer levels' lists in place
};

// The last member named `key`, or null; the envelope has only a few members to look through.
const Value* member(const Value& object, std::string_view key) {
  const Value* found = nullptr;
  for (const auto& field : object.GetObject()) {
    if (std::string_view(field.name.GetString(), field.name.GetStringLength()) == key) {
      found = &field.value;
    }
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  revori::bench::ReplyBuffer reply;
  // One zero byte after the line ends RapidJSON's in-situ stream.
  if (auto error = revori::bench::fetch_reply(revori::bench::socket_path(argc, argv), 1, reply)) {
    std::fprintf(stderr, "Failed to read response: %s\n", error->c_str());
    return 1;
  }
  rapidjson::Document document;
  constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseValidateEncodingFlag;
  document.ParseInsitu<kFlags>(reply.data());
  if (document.HasParseError()) {
    std::fprintf(stderr, "Failed to parse response: %s at offset %zu\n",
                 rapidjson::GetParseError_En(document.GetParseError()), document.GetErrorOffset());
    return 1;
  }
  if (!document.IsObject()) {
    std::fprintf(stderr, "Error: Unknown error\n");
    return 1;
  }
  const Value* success = member(document, "success");
  if (success == nullptr || !success->IsTrue()) {
    std::fprintf(stderr, "Error: Unknown error\n");
    return 1;
  }
  const Value* data = member(document, "data");
  if (data == nullptr || data->IsNull()) return 0;
  IndentedOutput out;
  Printer(out).print(*data, 0);
  out.raw('\n');
  return out.flush() ? 0 : 101;
}
