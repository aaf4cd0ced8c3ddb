// Fuzzes the driver's handling of a reply: any text that the exchange could hand over (valid
// UTF-8 that the reader accepts) goes through the decision on "success", "error" and "data", and
// the data through the indented writer into a sink that discards it, as printing would.
//
// The decision must be the documented one whatever the value: success exactly when "success" is
// the boolean true, the data only on success and never null, and otherwise one line for standard
// error made of "Error: " and the "error" string or "Unknown error".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "driver.h"
#include "property.h"
#include "protocol/protocol.h"

namespace {

using revori::protocol::Kind;
using revori::protocol::Value;

class DiscardingSink : public revori::protocol::TextSink {
 public:
  bool write(std::string_view block) override {
    bytes_ += block.size();
    return true;
  }
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!revori::utf8::is_valid(input)) return -1;
  auto parsed = revori::protocol::parse(std::string(input));
  if (!parsed.ok()) return 0;
  const Value reply = parsed.value().root();

  const auto outcome = revori::response_outcome(reply);
  const auto success = reply.find("success");
  if (success && success->kind() == Kind::kBoolean && success->as_boolean()) {
    require(outcome.status == revori::ExitStatus::kSuccess && outcome.error_line.empty(),
            "success not reported", input);
    const auto data_member = reply.find("data");
    if (data_member && !data_member->is_null()) {
      require(outcome.data && *outcome.data == *data_member, "the data is not the member", input);
      DiscardingSink sink;
      // The indented text is the compact text and its layout: never shorter.
      require(revori::protocol::write_indented(*outcome.data, sink) ==
                      revori::protocol::WriteOutcome::kWritten &&
                  sink.bytes() >= revori::protocol::compact_text(*outcome.data).size(),
              "the data is not written whole", input);
    } else {
      require(!outcome.data, "data printed for an absent or null member", input);
    }
    return 0;
  }

  const auto error = reply.find("error");
  const std::string reason = error && error->kind() == Kind::kString
                                 ? std::string(error->as_string())
                                 : std::string("Unknown error");
  require(outcome.status == revori::ExitStatus::kFailure && !outcome.data,
          "a failure reported as success", input);
  require(outcome.error_line == "Error: " + reason + "\n", "the wrong error line", input);
  return 0;
}
