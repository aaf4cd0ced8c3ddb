/*
 * Writes exchanges and notices to the log and the record; a failed append raises a counter, which
 * is told and cleared once appending works again.
 */
#include "sim/journal.h"

#include "sim/request_log.h"

namespace revori::sim {

namespace {

std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

void Journal::exchange(const Exchange& exchange, std::string_view outcome, std::string_view suffix,
                       std::optional<std::string_view> shown_request) {
  if (log_exchanges_) {
    std::string line = exchange_log_line(shown_request.value_or(exchange.request), outcome);
    // The suffix goes in before the line's last character, its line feed.
    line.insert(line.size() - 1, suffix);
    write_log(line);
  }
  if (!record_) return;
  Result<void> appended = record_->append(exchange);
  if (!appended.ok()) {
    // Only the first failure in a row gives a notice: after three, the next success tells of 3
    // exchanges left out.
    if (record_left_out_++ == 0) {
      notice("kiv-sim: " + appended.message() +
             "; exchanges are left out until it can be written again");
    }
    return;
  }
  if (record_left_out_ > 0) {
    notice("kiv-sim: record " + record_->path() + " written again, after leaving out " +
           counted(record_left_out_, "exchange", "exchanges"));
    record_left_out_ = 0;
  }
}

void Journal::notice(std::string_view line) { write_log(std::string(line) + '\n'); }

void Journal::write_log(std::string_view line) {
  // The count goes ahead of the new line; if it cannot be written either, that line joins the
  // count and is dropped.
  if (log_left_out_ > 0) {
    const std::string told = "kiv-sim: the log could not be written: " +
                             counted(log_left_out_, "line was", "lines were") + " left out\n";
    if (!log_.append(told).ok()) {
      ++log_left_out_;
      return;
    }
    log_left_out_ = 0;
  }
  if (!log_.append(line).ok()) ++log_left_out_;
}

}  // namespace revori::sim
