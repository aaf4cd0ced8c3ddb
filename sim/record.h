// The --record file: every exchange appended as one line of JSON, so that a test can read back
// what a script sent and what it was answered.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "sim/fault.h"

namespace revori::sim {

struct Exchange {
  std::chrono::system_clock::time_point time;  // when the reply went out, or would have
  std::string_view request;                    // as received, without its line feed
  std::optional<std::string_view> reply;       // the line sent, without its line feed; nothing
                                               // when none was sent (the silent and close faults)
  Fault fault;                                 // the fault applied, kNone for none
};

// One line of the record, line feed included: {"fault","reply","request","time"}, where "time"
// is UTC to the millisecond ("2026-12-16T09:30:00.250Z"), "fault" the fault's word ("slow=100")
// or null, and "reply" null when none was sent. Each broken UTF-8 sequence of the request (each
// maximal subpart) becomes one U+FFFD.
std::string record_line(const Exchange& exchange);

class Record {
 public:
  // Opens `path` for appending, creating it (mode 0644 less the umask) when missing. The failure
  // reads "cannot write record PATH: reason".
  static Result<Record> open(const std::string& path);

  Record(Record&& other) noexcept;
  Record& operator=(Record&&) = delete;
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ~Record();

  // Appends the exchange's line with one write, so that it is in the file (not in a buffer of
  // ours) when this returns, whole or not at all. A write that takes only part of the line (the
  // disk is full) is taken back by truncating the file to its length before it, unless something
  // else has been appended since. The failure reads "cannot write record PATH: reason", with "No
  // space left on device" for a part written; a later line may succeed again.
  Result<void> append(const Exchange& exchange);

  const std::string& path() const { return path_; }

 private:
  Record(int descriptor, std::string path) : descriptor_(descriptor), path_(std::move(path)) {}

  int descriptor_;
  std::string path_;
};

}  // namespace revori::sim
