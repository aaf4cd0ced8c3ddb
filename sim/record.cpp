#include "sim/record.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "base/utf8.h"
#include "protocol/protocol.h"

namespace revori::sim {

namespace {

std::string utc_text(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<milliseconds>(time.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(since_epoch / 1000);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(since_epoch % 1000));
  return text;
}

// The request as a JSON value for the record, or null: a test can then read its members
// without decoding the text a second time.
std::string request_value_text(std::string_view request) {
  auto parsed = protocol::parse(std::string(request));
  if (!parsed.ok()) return "null";
  return protocol::compact_text(parsed.value().root());
}

// At least the bytes of `value` as a JSON string: its quotes, and an escape for each byte that
// needs one (two bytes for a quote or a backslash, at most six for a control byte).
std::size_t string_text_bound(std::string_view value) {
  std::size_t bound = value.size() + 2;
  for (char c : value) {
    if (c == '"' || c == '\\') bound += 1;
    if (static_cast<unsigned char>(c) < 0x20) bound += 5;
  }
  return bound;
}

}  // namespace

// Written as text rather than through a document, so that a huge reply is copied once, into
// the line, and not into a document first. The members are in ascending order of their names,
// as the writers put them.
std::string record_line(const Exchange& exchange) {
  const std::string request = utf8::to_lossy(exchange.request);
  const std::string value = request_value_text(request);
  // Room for the whole line at once: the string writer asks for room for the worst case of the
  // piece it escapes (24 KiB), and a line that outgrew its buffer would be copied into one twice
  // the size, which for the huge fault's reply is hundreds of megabytes.
  constexpr std::size_t kWriterRoom = 32 << 10;
  std::string line;
  line.reserve(144 + kWriterRoom + string_text_bound(request) + value.size() +
               (exchange.reply ? string_text_bound(*exchange.reply) : 0));
  line += "{\"fault\":";
  if (exchange.fault.kind != FaultKind::kNone) {
    protocol::append_string_text(line, fault_word(exchange.fault));
  } else {
    line += "null";
  }
  line += ",\"reply\":";
  if (exchange.reply) {
    protocol::append_string_text(line, *exchange.reply);
  } else {
    line += "null";
  }
  line += ",\"request\":";
  protocol::append_string_text(line, request);
  line += ",\"request_value\":";
  line += value;
  line += ",\"time\":";
  protocol::append_string_text(line, utc_text(exchange.time));
  line += exchange.world_change ? ",\"world_change\":true}\n" : ",\"world_change\":false}\n";
  return line;
}

Result<Record> Record::open(const std::string& path, bool& refused) {
  Result<LineFile> opened = LineFile::open(path, refused);
  if (!opened.ok()) return Failure{"cannot write record " + path + ": " + opened.message()};
  return Record(std::move(opened).value(), path);
}

Result<void> Record::append(const Exchange& exchange) {
  Result<void> appended = file_.append(record_line(exchange));
  if (!appended.ok()) return Failure{"cannot write record " + path_ + ": " + appended.message()};
  return {};
}

}  // namespace revori::sim
