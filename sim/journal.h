// Where kiv-sim tells what happens while it serves: the --record file, one JSON line per
// exchange, and the log, the --log lines and notices. Neither ever makes the event loop wait: a
// line that cannot be written is left out, counted, and told once, and the count is told when
// lines are written again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/line_file.h"
#include "sim/record.h"

namespace revori::sim {

class Journal {
 public:
  // `log` takes the notices, and the exchanges too when `log_exchanges`.
  Journal(LineFile log, bool log_exchanges, std::optional<Record> record)
      : log_(std::move(log)), log_exchanges_(log_exchanges), record_(std::move(record)) {}

  // One exchange: what the record holds, and for the log `outcome` followed by `suffix` (what
  // became of the reply: the reply line sent, or what happened instead), after the request or,
  // when given, `shown_request` in its place.
  void exchange(const Exchange& exchange, std::string_view outcome, std::string_view suffix = {},
                std::optional<std::string_view> shown_request = std::nullopt);

  // A line for the log alone, without its line feed.
  void notice(std::string_view line);

  const LineFile& log() const { return log_; }

 private:
  void write_log(std::string_view line);  // with its line feed

  LineFile log_;
  bool log_exchanges_;
  std::optional<Record> record_;
  std::uint64_t log_left_out_ = 0;     // log lines not written since the last one that was
  std::uint64_t record_left_out_ = 0;  // exchanges not recorded since the last one that was
};

}  // namespace revori::sim
