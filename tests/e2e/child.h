// Runs the real revori binary as a user would: chosen argument words (argument zero included),
// an environment holding only what a case sets, chosen standard descriptors, and a working
// directory; captures what it prints and how it ends.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace revori::e2e {

enum class Output {
  kCaptured,    // a pipe read by the test
  kClosed,      // not open when the process starts
  kReaderGone,  // a pipe whose reading end is already closed
};

struct Launch {
  std::vector<std::string> argv = {"revori"};
  std::vector<std::string> env;   // "NAME=value" entries; nothing else is set
  std::string working_directory;  // empty: the test's own
  // A program that runs revori, with its own arguments before revori's path (for example
  // setpriv, to run it as another user); empty: revori is run itself.
  std::vector<std::string> runner;
  Output stdout_mode = Output::kCaptured;
  Output stderr_mode = Output::kCaptured;
};

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or 1000 + the signal that ended the process
  long max_resident_kib = 0;

  bool operator==(const Outcome& other) const {
    return out == other.out && err == other.err && status == other.status;
  }
};
// Shows the triple when an expectation fails; long texts are cut to keep reports readable.
void PrintTo(const Outcome& outcome, std::ostream* os);

// Runs revori to its end, reading both captured outputs as they come; a run that takes more
// than 20 seconds is killed.
Outcome run(const Launch& launch);

}  // namespace revori::e2e
