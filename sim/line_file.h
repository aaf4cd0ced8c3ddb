// A file that kiv-sim appends whole lines to while it serves (the --record file and the log),
// without ever waiting for it: a FIFO nobody reads, a terminal stopped with Ctrl-S, a full disk
// or a file-size limit leave lines out instead of stopping the event loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/platform.h"

namespace revori::sim {

class LineFile {
 public:
  // Opens `path` for appending as kiv-sim's own file: created with mode 0600 when missing, never
  // through a symbolic link, and refused unless it is a regular file of the caller's own with no
  // other hard link, a FIFO of the caller's own, or a character device (a terminal, /dev/null).
  // The failure is the reason alone ("it is a symbolic link", "Permission denied"), and
  // `refused` tells a refusal by these rules from a failure of the system.
  static Result<LineFile> open(const std::string& path, bool& refused);

  // Standard error, as kiv-sim's log when no --log-file is given: a regular file is written as
  // it is; a pipe or terminal through a descriptor of its own that does not block, so that the
  // caller's own descriptor keeps its mode.
  static LineFile standard_error();

  // Nowhere: every line is taken and dropped.
  LineFile() = default;

  // Appends `line` (its line feed included) with one write that does not wait, whole or not at
  // all as far as a reader of the file can tell: what a regular file took of a line cut short
  // (a full disk, the file-size limit) is taken back, and the rest of a line that a pipe took
  // only part of is kept and sent before anything else, the lines meanwhile left out. The
  // failure is the reason the line was left out.
  Result<void> append(std::string_view line);

  int descriptor() const { return descriptor_.get(); }

 private:
  // What the descriptor leads to, which decides how a line is written to it.
  enum class Kind : std::uint8_t {
    kRegular,  // a line cut short is taken back
    kStream,   // a pipe or terminal: the rest of a line cut short is sent later
    kSocket,   // the same, written with send, which alone can be told not to wait
  };
  LineFile(platform::Descriptor descriptor, Kind kind)
      : descriptor_(std::move(descriptor)), kind_(kind) {}

  // Sends what is left of a line a pipe took part of. True when nothing is left.
  bool finish_pending();

  platform::Descriptor descriptor_;
  Kind kind_ = Kind::kStream;
  std::string pending_;
};

}  // namespace revori::sim
