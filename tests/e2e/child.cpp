#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include <gtest/gtest.h>

namespace revori::e2e {
namespace {

constexpr auto kRunLimit = std::chrono::seconds(20);

std::vector<char*> pointers_of(const std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (const std::string& word : words) pointers.push_back(const_cast<char*>(word.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// The file to execute and its argument words for running revori with `words` (argument zero
// first; empty: none at all). In a cross build revori runs under qemu-user, whose option -0
// sets the argument zero that revori sees; there a program always has one, so with `words`
// empty revori gets its own path.
std::pair<std::string, std::vector<std::string>> revori_execution(
    const std::vector<std::string>& words) {
#ifdef REVORI_TEST_EMULATOR
  std::vector<std::string> argv = {REVORI_TEST_EMULATOR};
  if (!words.empty()) argv.insert(argv.end(), {"-0", words.front()});
  argv.push_back(REVORI_BINARY);
  if (!words.empty()) argv.insert(argv.end(), words.begin() + 1, words.end());
  return {REVORI_TEST_EMULATOR, argv};
#else
  return {REVORI_BINARY, words};
#endif
}

void close_end(int& end) {
  if (end >= 0) close(end);
  end = -1;
}

// One standard descriptor of the child, as the test sees it.
struct Channel {
  int read_end = -1;   // captured output, read by the test
  int write_end = -1;  // the child's end; closed in the test once the child has it

  Channel(posix_spawn_file_actions_t& actions, int descriptor, Output mode) {
    if (mode == Output::kClosed) {
      posix_spawn_file_actions_addclose(&actions, descriptor);
      return;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    read_end = ends[0];
    write_end = ends[1];
    posix_spawn_file_actions_adddup2(&actions, write_end, descriptor);
    if (mode == Output::kReaderGone) close_end(read_end);
  }
  ~Channel() {
    close_end(read_end);
    close_end(write_end);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
};

// Reads both captured outputs until each reaches end of stream or the time is up.
bool drain(Channel& out, Channel& err, Outcome& outcome) {
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  Channel* channels[2] = {&out, &err};
  std::string* texts[2] = {&outcome.out, &outcome.err};
  char buffer[65536];
  while (out.read_end >= 0 || err.read_end >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entries[2] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
    if (poll(entries, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (entries[i].revents == 0) continue;
      const ssize_t count = read(channels[i]->read_end, buffer, sizeof buffer);
      if (count > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        close_end(channels[i]->read_end);
      }
    }
  }
  return true;
}

}  // namespace

void PrintTo(const Outcome& outcome, std::ostream* os) {
  const auto cut = [](const std::string& text) {
    if (text.size() <= 2000) return text;
    return text.substr(0, 2000) + "...(" + std::to_string(text.size()) + " bytes)";
  };
  *os << "{status " << outcome.status << ", out " << ::testing::PrintToString(cut(outcome.out))
      << ", err " << ::testing::PrintToString(cut(outcome.err)) << "}";
}

Outcome run(const Launch& launch) {
  Outcome outcome;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (!launch.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, launch.working_directory.c_str());
  }
  Channel out(actions, 1, launch.stdout_mode);
  Channel err(actions, 2, launch.stderr_mode);

  auto [program, words] = revori_execution(launch.argv);
  if (!launch.runner.empty()) {
    // The runner's own words, then the file it runs, then that file's arguments after argument
    // zero (which the runner sets itself).
    std::vector<std::string> revori_words = std::move(words);
    words = launch.runner;
    words.push_back(program);
    if (!revori_words.empty()) {
      words.insert(words.end(), revori_words.begin() + 1, revori_words.end());
    }
    program = launch.runner.front();
  }
  std::vector<char*> argv = pointers_of(words);
  std::vector<char*> env = pointers_of(launch.env);
  pid_t child = -1;
  const int spawned =
      posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close_end(out.write_end);
  close_end(err.write_end);
  if (spawned != 0) {
    outcome.err = "[spawn failed]";
    return outcome;
  }

  if (!drain(out, err, outcome)) kill(child, SIGKILL);
  int status = 0;
  rusage usage = {};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  outcome.max_resident_kib = usage.ru_maxrss;
  return outcome;
}

}  // namespace revori::e2e
