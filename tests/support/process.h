// Running a program as a child process, the way every test folder starts revori, kiv-sim and
// the shells: chosen argument words, environment, standard descriptors, user and limits; what
// it prints and how it ends come back as one Outcome. Every wait is bounded: a child that
// outlives its time is killed, which its Outcome shows.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace revori::testing {

using namespace std::chrono_literals;

// How a process ended: the status it exited with, or the signal that ended it. An int converts
// to the exit status, so that expectations read `.status = 1` and `EXPECT_EQ(wait(), 0)`.
struct Ending {
  int exit_status = -1;    // -1 when a signal ended it
  int signal = 0;          // the signal that ended it; 0 when it exited
  bool timed_out = false;  // killed by the runner when its time was up

  Ending() = default;
  Ending(int status) : exit_status(status) {}  // implicit on purpose, see above
  static Ending by_signal(int number) {
    Ending ending;
    ending.signal = number;
    return ending;
  }

  friend bool operator==(const Ending&, const Ending&) = default;
};
// For the test framework's failure messages: "exit 1", "signal 15", "killed after its time".
void PrintTo(const Ending& ending, std::ostream* os);

struct Outcome {
  std::string out;
  std::string err;
  Ending status;
  long max_resident_kib = 0;  // the process's peak memory; not compared

  friend bool operator==(const Outcome& a, const Outcome& b) {
    return a.out == b.out && a.err == b.err && a.status == b.status;
  }
};
// Shows the triple; long texts are cut to keep reports readable.
void PrintTo(const Outcome& outcome, std::ostream* os);

// Where one of the child's standard outputs leads.
enum class Output {
  kCaptured,    // a pipe read by the test into the Outcome
  kDiscarded,   // /dev/null
  kClosed,      // not open when the program starts
  kReaderGone,  // a pipe whose reading end is already closed
  kFile,        // Launch::stderr_file, made or emptied (standard error only)
};

struct Launch {
  std::string program;               // the file to execute
  std::vector<std::string> argv;     // argument words, argument zero included; empty: none at all
  std::vector<std::string> env;      // "NAME=value" entries
  bool inherit_environment = false;  // true: `env` adds to and overrides the test's own
  std::string working_directory;     // empty: the test's own
  // A program that runs this one, with its own words before the program's path (prlimit,
  // setpriv); the program's argument zero is then the runner's to set, and dropped.
  std::vector<std::string> runner;
  // Runs as this user and the group of the same number, without supplementary groups (the test
  // must be root); status 126 when that cannot be done.
  std::optional<uid_t> user;
  int descriptor_limit = 0;  // above 0: the most descriptors it may open
  Output stdout_mode = Output::kCaptured;
  Output stderr_mode = Output::kCaptured;
  std::string stderr_file;                // for Output::kFile
  std::chrono::milliseconds limit = 30s;  // from the start, for finish() to take
};

// `program` with `args`, argument zero its path, in the test's own environment extended by
// `env`. Standard input is always /dev/null.
Launch command(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {});

// A started child. Destroying it kills it if it still runs and waits for it.
class Process {
 public:
  explicit Process(const Launch& launch);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // -1 once it has been waited for (or when it could not be started).
  pid_t pid() const { return pid_; }
  // Reads both captured outputs until they end, then waits for the process to end, all within
  // the launch's limit from the start; after that it is killed.
  Outcome finish();
  // Whether it has ended, without waiting.
  bool ended();
  // Waits up to `limit` for it to end, then kills it; at once when it has ended already.
  Ending wait(std::chrono::milliseconds limit);
  void signal(int number);

 private:
  void reap(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  platform::Descriptor out_;  // reading ends of the captured outputs
  platform::Descriptor err_;
  std::chrono::steady_clock::time_point deadline_;
  Ending ending_;
  long max_resident_kib_ = 0;
};

// Runs the launch to its end.
Outcome run(const Launch& launch);
// run(command(program, args, env)) within `limit`.
Outcome run(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env = {}, std::chrono::milliseconds limit = 30s);

// Waits up to `limit` for `pid`, a child the test forked itself to run its own code, then kills
// it.
Ending wait_for(pid_t pid, std::chrono::milliseconds limit);

// In a child process about to do the work of `user`: takes on that user and the group of the
// same number, without supplementary groups. false when that cannot be done.
bool become_user(uid_t user);

}  // namespace revori::testing
