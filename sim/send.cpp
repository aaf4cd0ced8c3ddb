/*
 * Makes one exchange over a fresh connection: the request goes out with its line feed, one line
 * comes back, and that line is parsed as a JSON object. Each step returns its own Failure at once,
 * so the later steps can take the earlier values without checking again. A readable reply then
 * ends as text to print or as the error it carries.
 */
#include "sim/send.h"

#include <variant>

#include "platform/platform.h"
#include "protocol/protocol.h"

namespace revori::sim {

namespace {

// Gathers the indented text: the data of a world change's reply is a few bytes.
class TextBuffer final : public protocol::TextSink {
 public:
  bool write(std::string_view block) override {
    text_ += block;
    return true;
  }
  // Moves the text out, so call it once, after the last write.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace

Result<std::string> send_to_kiv_sim(std::string_view path, std::string_view request) {
  auto connected = platform::connect_unix(path);
  if (!connected.ok()) {
    return Failure{"cannot reach kiv-sim at " + std::string(path) +
                   " (is it running?): " + connected.error().text()};
  }
  platform::Connection& connection = connected.value();
  auto sent = platform::write_all(connection, std::string(request) + '\n');
  if (!sent.ok()) return Failure{"cannot send the request: " + sent.error().text()};

  std::string line;
  platform::LineReader reader(connection);
  if (const auto read = reader.read_line(line); !read.ok()) {
    return Failure{"cannot read the reply: " + read.error().text()};
  }
  auto parsed = protocol::parse(std::move(line));
  if (!parsed.ok()) {
    // The parse error is a variant; any alternative other than ReadError is reported as out of
    // memory.
    const auto* error = std::get_if<protocol::ReadError>(&parsed.error());
    return Failure{"cannot read the reply: " +
                   (error != nullptr ? error->text()
                                     : platform::StreamError::out_of_memory().text())};
  }
  const protocol::Value reply = parsed.value().root();
  const std::optional<protocol::Value> success = reply.find("success");
  // Missing, non-boolean and false all count as refused, so {"data":1} ends in "unknown error"
  // below. The kind is checked before as_boolean() is called.
  if (!success || success->kind() != protocol::Kind::kBoolean || !success->as_boolean()) {
    const std::optional<protocol::Value> error = reply.find("error");
    if (error && error->kind() == protocol::Kind::kString) {
      return Failure{std::string(error->as_string())};
    }
    return Failure{"unknown error"};
  }
  const std::optional<protocol::Value> data = reply.find("data");
  // Absent and null data both succeed with an empty string, without even a line feed.
  if (!data || data->is_null()) return std::string();
  TextBuffer text;
  if (protocol::write_indented(*data, text) != protocol::WriteOutcome::kWritten) {
    return Failure{"cannot print the reply: " + platform::StreamError::out_of_memory().text()};
  }
  return text.take() + '\n';
}

}  // namespace revori::sim
