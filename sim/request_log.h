// What kiv-sim says on standard error while it serves: the --log lines, one per request, and
// notices such as a record that could no longer be written. (With --log-file, standard error is
// that file by then.)
#pragma once

#include <string>
#include <string_view>

namespace revori::sim {

// `text` made fit for one log line: each control byte as \xNN, and, past the characters that fit
// in 300 bytes, "... (N bytes)" with the whole length. A character is never cut in two; each
// broken UTF-8 sequence counts as one character, its bytes shown as they are.
std::string loggable(std::string_view text);

// Writes the request, " => " and the outcome (the reply sent, or what happened instead) as one
// line to standard error. A failed write is ignored: logging must never disturb serving.
void log_exchange(std::string_view request, std::string_view outcome);

// Writes `line` and a line feed to standard error, the same way: for what the server has to say
// while it runs.
void report(std::string_view line);

}  // namespace revori::sim
