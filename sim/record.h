// The --record file: every exchange appended as one line of JSON, so that a test can read back
// what a script sent and what it was answered.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "sim/fault.h"
#include "sim/line_file.h"

namespace revori::sim {

struct Exchange {
  std::chrono::system_clock::time_point time;  // when the reply went out, or would have
  std::string_view request;                    // as received, without its line feed
  std::optional<std::string_view> reply;       // the line sent, without its line feed; nothing
                                               // when none was sent (the silent and close faults,
                                               // a connection closed before a slow reply was due)
  Fault fault;                                 // the fault applied, kNone for none
  bool world_change = false;  // the request named one of kiv-sim's world changes (sim/world.h)
};

// One line of the record, line feed included:
// {"fault","reply","request","request_value","time","world_change"}, where "time" is UTC to the
// millisecond ("2026-12-16T09:30:00.250Z"), "fault" the fault's word ("slow=100") or null,
// "reply" null when none was sent, "request_value" the request read as JSON, or null when it is
// not one JSON value, and "world_change" true for a world change, false for a client's request. Each broken UTF-8 sequence of the request (each maximal subpart) becomes one U+FFFD.
std::string record_line(const Exchange& exchange);

class Record {
 public:
  // Opens `path` as kiv-sim's own file (LineFile::open). The failure reads "cannot write record
  // PATH: reason"; `refused` is set when the file was refused rather than failed to open.
  static Result<Record> open(const std::string& path, bool& refused);

  // Appends the exchange's line with one write that does not wait, so that it is in the file
  // (not in a buffer of ours) when this returns, whole or not at all (LineFile::append). The
  // failure reads "cannot write record PATH: reason"; a later line may succeed again.
  Result<void> append(const Exchange& exchange);

  const std::string& path() const { return path_; }

 private:
  Record(LineFile file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

  LineFile file_;
  std::string path_;
};

}  // namespace revori::sim
