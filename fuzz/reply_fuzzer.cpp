// Fuzzes the driver's handling of a reply: any text that the exchange could hand over (valid
// UTF-8 that the reader accepts) goes through the driver's own step, handle_response, and the
// data it would print through the indented writer into memory.
//
// Whatever the value, the ending must be one the documents allow: success with nothing on
// standard error and, when there is data, the reply's own non-null "data", whose indented text
// reads back as JSON and is never shorter than its compact text; or a refusal with status 1 and one
// report for standard error, "Error: " and the reply's "error" string or "Unknown error". Which of
// the two it is, the driver decides; the tests of the driver hold the cases.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "driver.h"
#include "property.h"
#include "protocol/protocol.h"

namespace {

using revori::protocol::Kind;
using revori::protocol::Value;

class MemorySink : public revori::protocol::TextSink {
 public:
  bool write(std::string_view block) override {
    text += block;
    return true;
  }
  std::string text;
};

void check_success(const revori::Ending& ending, Value reply, std::string_view input) {
  require(ending.stream == revori::Stream::kStdout && ending.text.empty() &&
              ending.if_unprinted == revori::IfUnprinted::kInternalFailure,
          "success that prints more than its data, or may lose it quietly", input);
  const auto success = reply.find("success");
  require(success && success->kind() == Kind::kBoolean && success->as_boolean(),
          "success without \"success\": true", input);
  if (!ending.data) {
    const auto member = reply.find("data");
    require(!member || member->is_null(), "the data left out", input);
    return;
  }
  require(!ending.data->is_null() && *ending.data == *reply.find("data"),
          "the data is not the reply's non-null member", input);
  // The reader may round a double one step away from the writer's shortest text (doc/testing.md),
  // so the printed text is asked to read back, not to read back as the very same value.
  MemorySink sink;
  require(revori::protocol::write_indented(*ending.data, sink) ==
                  revori::protocol::WriteOutcome::kWritten &&
              revori::protocol::parse(sink.text).ok() &&
              sink.text.size() >= revori::protocol::compact_text(*ending.data).size(),
          "the data is not printed whole, as JSON", input);
}

void check_refusal(const revori::Ending& ending, Value reply, std::string_view input) {
  require(ending.stream == revori::Stream::kStderr && !ending.data &&
              ending.if_unprinted == revori::IfUnprinted::kInternalFailure,
          "a refusal that prints data, or may lose its report quietly", input);
  const auto error = reply.find("error");
  const bool reason_sent = error && error->kind() == Kind::kString &&
                           ending.text == "Error: " + std::string(error->as_string()) + "\n";
  require(reason_sent || ending.text == "Error: Unknown error\n", "the wrong report", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!revori::utf8::is_valid(input)) return -1;
  auto parsed = revori::protocol::parse(std::string(input));
  if (!parsed.ok()) return 0;
  auto reply = revori::protocol::parse(std::string(input));

  const revori::Ending ending = revori::handle_response(std::move(reply).value());
  switch (ending.status) {
    case revori::ExitStatus::kSuccess:
      check_success(ending, parsed.value().root(), input);
      break;
    case revori::ExitStatus::kFailure:
      check_refusal(ending, parsed.value().root(), input);
      break;
    default:
      require(false, "a status other than success or refusal", input);
  }
  return 0;
}
