// The text of kiv-sim's --log lines: one per request, shown so that nothing in a request can
// reach the terminal as anything but visible text.
#pragma once

#include <string>
#include <string_view>

namespace revori::sim {

// `text` made fit for one log line: each byte that is not part of printable UTF-8 text (C0 and
// C1 controls, DEL, and the bytes of each broken UTF-8 sequence) as \xNN, and, past the
// characters that fit in 300 bytes, "... (N bytes)" with the whole length. A character is never
// cut in two; each broken UTF-8 sequence counts as one character.
std::string loggable(std::string_view text);

// The log line of one exchange, line feed included: the request, " => " and the outcome (the
// reply sent, or what happened instead).
std::string exchange_log_line(std::string_view request, std::string_view outcome);

}  // namespace revori::sim
