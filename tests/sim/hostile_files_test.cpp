// kiv-sim's record and log files as a careless harness or another user may leave them: a FIFO
// that nobody reads, a terminal or pipe that takes nothing, a file-size limit, another user's
// symbolic link or file. None of them may stop kiv-sim from serving or from stopping, or make
// it write where it was not meant to.
#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "fixture.h"
#include "protocol/protocol.h"

namespace revori::sim::testing {
namespace {

std::string contents_of(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

bool is_there(const std::string& path) {
  struct stat file {};
  return ::lstat(path.c_str(), &file) == 0;
}

// A get_tree reply is a few kilobytes: a hundred of them fill any pipe.
constexpr int kExchanges = 100;
const std::string kGetTree = "{\"command\":\"get_tree\"}\n";

// Serves every request of a hundred clients, then ends on SIGTERM at once, removing its socket.
void expect_serves_then_stops(const TempDir& dir, const std::string& socket,
                              const std::vector<std::string>& args, const SimStart& start,
                              const std::string& name) {
  {
    Sim sim(dir.path(), socket, args, start);
    ASSERT_TRUE(sim.ready()) << name << ": " << sim.err();
    for (int i = 0; i < kExchanges; ++i) {
      const std::optional<std::string> reply = round_trip(socket, kGetTree, false, 10s);
      ASSERT_TRUE(reply && reply->starts_with("{\"data\":")) << name << ", exchange " << i;
    }
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(10s), 0) << name;
  }
  EXPECT_FALSE(is_there(socket)) << name;
}

// Every client is answered while the record, the log file or standard error is a FIFO held
// open by a reader that never reads, and SIGTERM still ends kiv-sim at once, removing its socket.
TEST(SimFiles, AReaderThatNeverReadsStopsNeitherServingNorStopping) {
  struct Case {
    std::string name;
    std::vector<std::string> options;  // FIFO stands for the FIFO's path
    bool standard_error_on_fifo = false;
    bool held_open = true;  // false: nothing opens the FIFO at all
  };
  const Case kCases[] = {
      {"--record", {"--record", "FIFO"}},
      {"--log-file", {"--log-file", "FIFO"}},
      {"--log on standard error", {"--log"}, true},
      {"--record, a FIFO nobody opens", {"--record", "FIFO"}, false, false},
      {"--log-file, a FIFO nobody opens", {"--log-file", "FIFO"}, false, false},
  };
  for (const Case& test : kCases) {
    TempDir dir;
    const std::string fifo = dir.path() + "/fifo";
    const std::string socket = dir.path() + "/kiv.sock";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading and writing, it counts as a reader and never blocks this open.
    const int never_read = test.held_open ? ::open(fifo.c_str(), O_RDWR | O_CLOEXEC) : -1;
    ASSERT_TRUE(never_read >= 0 || !test.held_open);
    std::vector<std::string> args = {"--socket", socket};
    for (const std::string& option : test.options) args.push_back(option == "FIFO" ? fifo : option);
    SimStart start;
    if (test.standard_error_on_fifo) {
      args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" 2>'" + fifo + "'", KIV_SIM_PATH});
      start.program = "/bin/sh";
    }
    expect_serves_then_stops(dir, socket, args, start, test.name);
    if (never_read >= 0) ::close(never_read);
  }
}

// The same with --log on a terminal whose output the user stopped with Ctrl-S.
TEST(SimFiles, ATerminalStoppedWithCtrlSStopsNeitherServingNorStopping) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const std::string name = ::ptsname(terminal);
  {
    // Ctrl-S stops output where IXON is set, as it is on a user's terminal.
    const int side = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(side, 0);
    termios settings{};
    ASSERT_EQ(::tcgetattr(side, &settings), 0);
    settings.c_iflag |= IXON;
    ASSERT_EQ(::tcsetattr(side, TCSANOW, &settings), 0);
    ASSERT_EQ(::write(terminal, "\x13", 1), 1);
    ::close(side);
  }
  TempDir dir;
  const std::string socket = dir.path() + "/kiv.sock";
  SimStart start;
  start.program = "/bin/sh";
  expect_serves_then_stops(
      dir, socket,
      {"-c", "exec \"$0\" \"$@\" 2>'" + name + "'", KIV_SIM_PATH, "--socket", socket, "--log"},
      start, "--log on a stopped terminal");
  ::close(terminal);
}

// The lines of a record or log file that hold a whole line each: what a reader may rely on.
std::vector<std::string> whole_lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start != text.size()) lines.push_back("(cut short: " + text.substr(start) + ")");
  return lines;
}

// Past a file-size limit, lines are left out whole and kiv-sim serves on: no SIGXFSZ.
TEST(SimFiles, AFileSizeLimitLeavesLinesOut) {
  if (kEmulated) GTEST_SKIP() << "the emulator's own writes meet the limit too";
  constexpr int kLimit = 10000;
  for (const std::string option : {"--record", "--log-file"}) {
    TempDir dir;
    const std::string file = dir.path() + "/file";
    const std::string socket = dir.path() + "/kiv.sock";
    SimStart start;
    start.program = "/usr/bin/prlimit";
    if (::access(start.program.c_str(), X_OK) != 0) GTEST_SKIP() << "prlimit is missing";
    {
      Sim sim(dir.path(), socket,
              {"--fsize=" + std::to_string(kLimit), KIV_SIM_PATH, "--socket", socket, option, file},
              start);
      ASSERT_TRUE(sim.ready()) << option << ": " << sim.err();
      for (int i = 0; i < 30; ++i) {
        const std::optional<std::string> reply = round_trip(socket, kGetTree, false, 10s);
        ASSERT_TRUE(reply && reply->starts_with("{\"data\":")) << option << ", exchange " << i;
      }
      // A signal rather than "exit", whose short line might still fit.
      sim.signal(SIGTERM);
      EXPECT_EQ(sim.wait(10s), 0) << option;
      if (option == "--record") {
        EXPECT_EQ(sim.err(), "kiv-sim: listening on " + socket + "\nkiv-sim: cannot write record " +
                                 file + ": File too large; exchanges are left out until it can "
                                        "be written again\n");
      }
    }
    const std::string written = contents_of(file);
    EXPECT_LE(written.size(), static_cast<std::size_t>(kLimit)) << option;
    const std::vector<std::string> lines = whole_lines_of(written);
    ASSERT_GT(lines.size(), 1u) << option;
    for (const std::string& line : lines) {
      if (option == "--record") {
        EXPECT_TRUE(protocol::parse(line).ok()) << option << ": " << line;
      } else {
        EXPECT_TRUE(line.starts_with("kiv-sim: ") || line.starts_with("{\"command\"")) << line;
      }
    }
  }
}

// The files kiv-sim writes are its own: new ones only its user can read, and nothing is written
// through a symbolic link or into a file that another user owns or can reach through a hard link.
TEST(SimFiles, WritesOnlyItsOwnFiles) {
  TempDir dir;
  // A directory such as /tmp: everyone may add files, only their owners remove them.
  const std::string shared = dir.path() + "/shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string precious = dir.path() + "/precious.rc";
  std::ofstream(precious) << "alias ls='ls --color'\n";
  const std::string link = shared + "/record.jsonl";
  ASSERT_EQ(::symlink(precious.c_str(), link.c_str()), 0);
  const bool root = ::geteuid() == 0;
  constexpr uid_t kOther = 65534;

  struct Case {
    std::string name;
    std::string path;
    std::string reason;
  };
  std::vector<Case> cases = {{"a symbolic link", link, "it is a symbolic link; name the file itself"}};
  if (root) {
    const std::string foreign = shared + "/foreign.jsonl";
    std::ofstream(foreign) << "";
    ASSERT_EQ(::chmod(foreign.c_str(), 0666), 0);
    ASSERT_EQ(::chown(foreign.c_str(), kOther, kOther), 0);
    const std::string fifo = shared + "/fifo.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(::chown(fifo.c_str(), kOther, kOther), 0);
    const std::string hard_link = shared + "/hard.jsonl";
    ASSERT_EQ(::link(precious.c_str(), hard_link.c_str()), 0);
    cases.push_back({"another user's file", foreign, "it belongs to user 65534, not to you"});
    cases.push_back({"another user's FIFO", fifo, "it is a FIFO of user 65534, not yours"});
    cases.push_back({"a hard link to a file of ours", hard_link, "it has other hard links"});
  }
  const std::string socket = dir.path() + "/kiv.sock";
  for (const Case& test : cases) {
    for (const auto& [option, what] : {std::pair{"--record", "record"}, {"--log-file", "log"}}) {
      EXPECT_EQ(run(KIV_SIM_PATH, {"--socket", socket, option, test.path}),
                (Outcome{"", "kiv-sim: cannot write " + std::string(what) + " " + test.path + ": " +
                                 test.reason + "\n",
                         2}))
          << test.name << ", " << option;
      EXPECT_FALSE(is_there(socket)) << test.name;
    }
  }
  EXPECT_EQ(contents_of(precious), "alias ls='ls --color'\n");
  if (!root) std::cout << "skipped: another user's files, which only root can make\n";

  // A new file is created for its owner alone, whatever the umask lets through.
  const std::string fresh = dir.path() + "/fresh.jsonl";
  {
    Sim sim(dir.path(), socket, {"--socket", socket, "--record", fresh});
    ASSERT_TRUE(sim.ready()) << sim.err();
  }
  struct stat made {};
  ASSERT_EQ(::stat(fresh.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0600u);
}

}  // namespace
}  // namespace revori::sim::testing
