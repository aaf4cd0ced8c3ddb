/*
 * Starts a child with fork and execve, collects what it prints and turns its wait status into an
 * Ending. The Process constructor settles words, environment and channels before the fork, and the
 * child only puts them in place. finish() drains both pipes and then reaps, while wait() and
 * ended() reap without reading. Once the child is reaped, pid_ becomes -1 and ending_ holds the
 * result, so later calls neither wait for nor signal a number the system may have reused.
 */
#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string_view>
#include <thread>

extern char** environ;

namespace revori::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as no limit. Fractions are cut off, so with
// 0.4 ms left this gives 0 and the caller's loop polls again until the deadline passes.
int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

Ending ending_of(int status) {
  if (WIFEXITED(status)) return Ending(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return Ending::by_signal(WTERMSIG(status));
  return Ending();
}

// Waits for `pid` until `deadline`, then kills it; polled, since a wait cannot be bounded.
Ending reap_until(pid_t pid, Clock::time_point deadline, long* max_resident_kib) {
  int status = 0;
  rusage usage = {};
  while (true) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    // An error other than an interruption, such as `pid` not being a child of this process, gives
    // the default Ending with exit_status -1.
    if (done < 0 && errno != EINTR) return Ending();
    if (Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // This wait may block, since SIGKILL cannot be caught or ignored. It also collects the
      // child, which would otherwise stay a zombie.
      while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
      }
      Ending ending = ending_of(status);
      // Set on top of the real ending, so a killed child has signal 9 and timed_out, and does not
      // compare equal to Ending::by_signal(9).
      ending.timed_out = true;
      return ending;
    }
    std::this_thread::sleep_for(1ms);
  }
  if (max_resident_kib != nullptr) *max_resident_kib = usage.ru_maxrss;
  return ending_of(status);
}

// The pointers borrow from `words`, which must outlive them unchanged. The closing null is what
// execve needs to find the end; empty `words` give just that null.
std::vector<char*> pointers_of(const std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (const std::string& word : words) pointers.push_back(const_cast<char*>(word.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// The environment entries the program starts with.
std::vector<std::string> environment_of(const Launch& launch) {
  if (!launch.inherit_environment) return launch.env;
  const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool overridden = false;
    // Only names are compared: a set "LANG=C" drops an inherited "LANG=de_DE", but leaves
    // "LANGUAGE=de". An entry without '=' counts as all name.
    for (const std::string& set : launch.env) overridden |= name_of(set) == name_of(*entry);
    if (!overridden) entries.emplace_back(*entry);
  }
  entries.insert(entries.end(), launch.env.begin(), launch.env.end());
  return entries;
}

// One standard output of the child, prepared before the fork.
struct Channel {
  platform::Descriptor read_end;   // what the test reads, for kCaptured
  platform::Descriptor child_end;  // what becomes the child's descriptor; none: closed there

  Channel(Output mode, const std::string& file) {
    int ends[2] = {-1, -1};
    switch (mode) {
      case Output::kCaptured:
      case Output::kReaderGone:
        // Close-on-exec keeps these ends out of other programs the test starts. A stray copy of
        // the writing end would hold back the end of the stream.
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        read_end = platform::Descriptor(ends[0]);
        child_end = platform::Descriptor(ends[1]);
        // With no reader left, the child's writes raise SIGPIPE, or fail with EPIPE if it ignores
        // that signal.
        if (mode == Output::kReaderGone) read_end.close();
        return;
      case Output::kDiscarded:
        child_end = platform::Descriptor(open("/dev/null", O_WRONLY | O_CLOEXEC));
        return;
      case Output::kClosed:
        return;
      case Output::kFile:
        child_end = platform::Descriptor(
            open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        return;
    }
  }
};

// In the child, between fork and exec, where only async-signal-safe calls may run: makes
// `from` the descriptor `to` (kept open across exec), or closes `to` when `from` is -1.
void place(int from, int to) {
  if (from < 0) {
    close(to);
  } else if (from == to) {
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
    // cleared by hand. In the other branch dup2 makes a copy without the flag.
    fcntl(to, F_SETFD, 0);
  } else {
    dup2(from, to);
  }
}

}  // namespace

void PrintTo(const Ending& ending, std::ostream* os) {
  // Tested first, because a child killed for its time normally carries a signal too.
  if (ending.timed_out) {
    *os << "killed after its time";
  } else if (ending.signal != 0) {
    *os << "signal " << ending.signal;
  } else {
    *os << "exit " << ending.exit_status;
  }
}

void PrintTo(const Outcome& outcome, std::ostream* os) {
  // A text of 2500 bytes shows its first 2000, then "...(2500 bytes)".
  const auto cut = [](const std::string& text) {
    if (text.size() <= 2000) return text;
    return text.substr(0, 2000) + "...(" + std::to_string(text.size()) + " bytes)";
  };
  *os << "{status " << ::testing::PrintToString(outcome.status) << ", out "
      << ::testing::PrintToString(cut(outcome.out)) << ", err "
      << ::testing::PrintToString(cut(outcome.err)) << "}";
}

Launch command(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env) {
  Launch launch;
  launch.program = program;
  launch.argv = {program};
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.env = env;
  launch.inherit_environment = true;
  return launch;
}

// The deadline counts from before the setup, so preparing and forking use up part of the limit.
Process::Process(const Launch& launch) : deadline_(Clock::now() + launch.limit) {
  // Everything the child needs is made here: after a fork in a process with threads, the child
  // may not allocate.
  std::string program = launch.program;
  std::vector<std::string> words = launch.argv;
  // With runner {"/r", "-q"}, program "/p" and argv {"/p", "a"}, the words become "/r" "-q" "/p"
  // "a" and "/r" is executed. execve does no PATH search, so the runner's first word must be a
  // path.
  if (!launch.runner.empty()) {
    std::vector<std::string> program_words = std::move(words);
    words = launch.runner;
    words.push_back(program);
    // Without this check, begin() + 1 would step past the end of an empty argv.
    if (!program_words.empty()) {
      words.insert(words.end(), program_words.begin() + 1, program_words.end());
    }
    program = launch.runner.front();
  }
  const std::vector<std::string> environment = environment_of(launch);
  std::vector<char*> argv = pointers_of(words);
  std::vector<char*> envp = pointers_of(environment);
  const platform::Descriptor input(open("/dev/null", O_RDONLY | O_CLOEXEC));
  Channel out(launch.stdout_mode, launch.stderr_file);
  Channel err(launch.stderr_mode, launch.stderr_file);
  const auto most = static_cast<rlim_t>(launch.descriptor_limit);
  const rlimit descriptors = {most, most};

  pid_ = fork();
  if (pid_ == 0) {
    place(input.get(), 0);
    place(out.child_end.get(), 1);
    place(err.child_end.get(), 2);
    // Done before execve, so a relative program path is looked up from the new directory, and
    // before the change of user, so it is entered with the test's own rights.
    if (!launch.working_directory.empty() && chdir(launch.working_directory.c_str()) != 0) {
      _exit(127);
    }
    if (launch.descriptor_limit > 0) setrlimit(RLIMIT_NOFILE, &descriptors);
    // Comes after the limit, since raising a hard limit may need the privileges given up here.
    // _exit leaves without running exit handlers or flushing buffers inherited from the test.
    if (launch.user && !become_user(*launch.user)) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The child's ends close with the channels, before anything is read: the reading ends see
  // the end of the stream once the child has closed its copies.
  if (pid_ > 0) {
    out_ = std::move(out.read_end);
    err_ = std::move(err.read_end);
  }
}

Process::~Process() {
  out_.close();
  err_.close();
  // The guard matters: kill with -1 would signal every process the test is allowed to reach.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

Outcome Process::finish() {
  Outcome outcome;
  platform::Descriptor* ends[2] = {&out_, &err_};
  std::string* texts[2] = {&outcome.out, &outcome.err};
  char buffer[65536];
  // Both pipes are read in turn as data arrives; draining one first could leave the child blocked
  // on the other, full one. A descendant that keeps a writing end open holds this loop until the
  // deadline, even after the child has ended.
  while ((out_.is_open() || err_.is_open()) && Clock::now() < deadline_) {
    pollfd entries[2] = {{out_.get(), POLLIN, 0}, {err_.get(), POLLIN, 0}};
    if (poll(entries, 2, milliseconds_until(deadline_)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors and leaves their revents 0. Any other event, a bare hangup
      // included, leads to a read, which then reports the end.
      if (entries[i].revents == 0) continue;
      const ssize_t count = read(ends[i]->get(), buffer, sizeof buffer);
      if (count > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        ends[i]->close();
      }
    }
  }
  out_.close();
  err_.close();
  // The child is looked at once before the deadline is checked, so one that has already ended
  // keeps its own status even if reading used up the time.
  reap(deadline_);
  outcome.status = ending_;
  outcome.max_resident_kib = max_resident_kib_;
  return outcome;
}

bool Process::ended() {
  if (pid_ <= 0) return true;
  int status = 0;
  rusage usage = {};
  if (wait4(pid_, &status, WNOHANG, &usage) != pid_) return false;
  // The system hands out a status only once, so it is kept here for a later finish() or wait().
  ending_ = ending_of(status);
  max_resident_kib_ = usage.ru_maxrss;
  pid_ = -1;
  return true;
}

// This limit is separate from the launch's. Nothing is read meanwhile, so a child that fills a
// captured pipe blocks and is killed when the limit is up.
Ending Process::wait(std::chrono::milliseconds limit) {
  reap(Clock::now() + limit);
  return ending_;
}

void Process::signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

void Process::reap(Clock::time_point deadline) {
  if (pid_ <= 0) return;
  ending_ = reap_until(pid_, deadline, &max_resident_kib_);
  pid_ = -1;
}

Outcome run(const Launch& launch) { return Process(launch).finish(); }

Outcome run(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, std::chrono::milliseconds limit) {
  Launch launch = command(program, args, env);
  launch.limit = limit;
  return run(launch);
}

Ending wait_for(pid_t pid, std::chrono::milliseconds limit) {
  return reap_until(pid, Clock::now() + limit, nullptr);
}

// setuid comes last, because afterwards the process lacks the privilege to change its groups.
bool become_user(uid_t user) {
  return setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(user)) == 0 && setuid(user) == 0;
}

}  // namespace revori::testing
