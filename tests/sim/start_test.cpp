// Starting and stopping kiv-sim as harnesses do it, carelessly: many at once over a stale
// socket, with too few descriptors, with nowhere to print the process id, and harnesses that
// crash and leave kiv-sim behind.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "platform/platform.h"

namespace revori::sim::testing {
namespace {

bool socket_exists(const std::string& path) {
  struct stat file {};
  return ::lstat(path.c_str(), &file) == 0;
}

// Whether process `pid`, not necessarily our child, has ended (or is a zombie).
bool has_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const std::size_t close = text.rfind(')');
  return text.empty() || (close != std::string::npos && text.substr(close, 4) == ") Z ");
}

// Waits up to 30 s for `done`, checking every 10 ms.
template <class Done>
bool eventually(Done done) {
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// A socket file at `path` that nothing listens on, as a kiv-sim killed with SIGKILL leaves.
void make_stale_socket(const std::string& path) {
  platform::Descriptor socket(::socket(AF_UNIX, SOCK_STREAM, 0));
  const auto address = platform::unix_address(path).value();
  ASSERT_EQ(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address.address),
                   address.length),
            0);
}

// Of eight kiv-sim started together on a stale socket, one reports that it listens and the
// others that it does; the one left serves, and is the only one running.
TEST(SimStart, OneOfManyWinsAStaleSocket) {
  constexpr int kRounds = 15;
  constexpr int kStarts = 8;
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    const std::string socket = dir.path() + "/kiv.sock";
    make_stale_socket(socket);
    std::vector<std::unique_ptr<revori::testing::Process>> starts;
    for (int i = 0; i < kStarts; ++i) {
      starts.push_back(std::make_unique<revori::testing::Process>(
          revori::testing::command(KIV_SIM_PATH, {"--detach", "--socket", socket})));
    }
    int winners = 0;
    pid_t winner = 0;
    for (auto& start : starts) {
      const Outcome outcome = start->finish();
      if (outcome.status == 0) {
        ++winners;
        winner = std::stoi(outcome.out);
      } else {
        EXPECT_EQ(outcome, (Outcome{"", "kiv-sim: cannot listen on " + socket +
                                            ": another server is already listening there\n",
                                    1}))
            << "round " << round;
      }
    }
    ASSERT_EQ(winners, 1) << "round " << round;
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.path()};
    EXPECT_EQ(run(REVORI_PATH, {"exit"}, env), (Outcome{"", "", 0})) << "round " << round;
    EXPECT_TRUE(eventually([&] { return has_ended(winner); })) << "round " << round;
  }
}

// A kiv-sim that reports that it started serves: with too few descriptors for a client it fails
// at start instead, whatever the limit.
TEST(SimStart, EveryStartThatSucceedsServes) {
  if (kEmulated) GTEST_SKIP() << "the emulator needs descriptors of its own";
  // From 6, the three standard descriptors and the three the event loop needs: below that the
  // loader may not even find room to open the C++ library.
  for (int limit = 6; limit <= 14; ++limit) {
    TempDir dir;
    const std::string socket = dir.path() + "/kiv.sock";
    revori::testing::Launch launch =
        revori::testing::command(KIV_SIM_PATH, {"--detach", "--socket", socket});
    launch.descriptor_limit = limit;
    const Outcome started = revori::testing::run(launch);
    if (started.status != 0) {
      EXPECT_EQ(started.status, 1) << "limit " << limit;
      EXPECT_EQ(started.out, "") << "limit " << limit;
      EXPECT_TRUE(started.err.starts_with("kiv-sim: ") &&
                  started.err.find('\n') == started.err.size() - 1)
          << "limit " << limit << ": " << started.err;
      EXPECT_FALSE(socket_exists(socket)) << "limit " << limit;
      continue;
    }
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.path()};
    EXPECT_EQ(run(REVORI_PATH, {"get-workspaces"}, env, 10s).status, 0) << "limit " << limit;
    EXPECT_EQ(run(REVORI_PATH, {"exit"}, env, 10s), (Outcome{"", "", 0})) << "limit " << limit;
  }
}

// With every descriptor taken by a busy connection, a new client is told so at once, not left
// waiting.
TEST(SimStart, ANewClientIsToldWhenNoDescriptorIsLeft) {
  if (kEmulated) GTEST_SKIP() << "the emulator needs descriptors of its own";
  TempDir dir;
  const std::string socket = dir.path() + "/kiv.sock";
  // The fewest descriptors it starts with: room for exactly one client.
  std::unique_ptr<Sim> sim;
  for (int limit = 4; limit <= 16 && !(sim && sim->ready()); ++limit) {
    sim.reset();
    SimStart start;
    start.descriptor_limit = limit;
    sim = std::make_unique<Sim>(dir.path(), socket,
                                std::vector<std::string>{"--socket", socket, "--fault",
                                                         "slow=60000", "--fault-on", "workspace"},
                                start);
  }
  ASSERT_TRUE(sim && sim->ready());
  const std::string turned_away =
      "{\"error\":\"kiv-sim has no descriptor left for a new client, and every connection is "
      "busy\",\"success\":false}\n";
  // The busy client waits for its slow reply; until kiv-sim has read its request, it is only
  // idle, and let go for the next client instead: then try again.
  bool told = false;
  for (int attempt = 0; attempt < 50 && !told; ++attempt) {
    Client busy(socket);
    if (!busy.connected()) continue;
    if (!busy.send("{\"args\":{\"number\":3},\"command\":\"workspace\"}\n")) {
      // Turned away before it could send: the busy client of an earlier attempt still holds
      // the descriptor (its slow reply is not due yet), and this one was told so.
      told = busy.read_all(10s) == turned_away;
      continue;
    }
    told = round_trip(socket, "{\"command\":\"get_workspaces\"}\n", false, 10s) == turned_away;
  }
  EXPECT_TRUE(told);
  sim->signal(SIGTERM);
  EXPECT_EQ(sim->wait(10s), 0);
}

// When the process id cannot be printed, the caller is told why, and the kiv-sim in the
// background is stopped rather than left unknown.
TEST(SimStart, ADetachThatCannotPrintSaysWhy) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full here";
  TempDir dir;
  const std::string socket = dir.path() + "/kiv.sock";
  EXPECT_EQ(run("/bin/sh", {"-c", "exec \"$0\" --detach --socket \"$1\" >/dev/full", KIV_SIM_PATH,
                            socket}),
            (Outcome{"",
                     "kiv-sim: cannot print the process id of the kiv-sim in the background: No "
                     "space left on device; it was stopped\n",
                     1}));
  EXPECT_TRUE(eventually([&] { return !socket_exists(socket); }));
}

// A harness that crashed leaves its kiv-sim behind: it stops once its socket is removed or
// replaced, or once the process it was told to exit with has ended.
TEST(SimStart, StopsWhenItsSocketOrItsHarnessIsGone) {
  TempDir dir;
  const std::string socket = dir.path() + "/kiv.sock";
  {
    Sim sim(dir.path(), socket, {"--socket", socket});
    ASSERT_TRUE(sim.ready());
    ASSERT_EQ(::unlink(socket.c_str()), 0);
    EXPECT_EQ(sim.wait(30s), 0);
    EXPECT_EQ(sim.err(), "kiv-sim: listening on " + socket + "\nkiv-sim: the socket " + socket +
                             " was removed or replaced; stopping\n");
  }
  {
    Sim sim(dir.path(), socket, {"--socket", socket});
    ASSERT_TRUE(sim.ready());
    // Another server's socket in its place.
    const std::string aside = dir.path() + "/aside.sock";
    make_stale_socket(aside);
    ASSERT_EQ(::rename(aside.c_str(), socket.c_str()), 0);
    EXPECT_EQ(sim.wait(30s), 0);
    EXPECT_TRUE(socket_exists(socket)) << "it removed a socket that is not its own";
  }
  ::unlink(socket.c_str());
  {
    revori::testing::Process harness(revori::testing::command("/bin/sleep", {"600"}));
    const std::string pid = std::to_string(harness.pid());
    Sim sim(dir.path(), socket, {"--socket", socket, "--exit-with", pid});
    ASSERT_TRUE(sim.ready());
    harness.signal(SIGKILL);
    (void)harness.wait(10s);
    EXPECT_EQ(sim.wait(30s), 0);
    EXPECT_EQ(sim.err(), "kiv-sim: listening on " + socket + "\nkiv-sim: process " + pid +
                             " ended; stopping\n");
    EXPECT_FALSE(socket_exists(socket));
    // A process that has ended already is refused at start.
    EXPECT_EQ(run(KIV_SIM_PATH, {"--socket", socket, "--exit-with", pid}),
              (Outcome{"", "kiv-sim: cannot exit with process " + pid + ": No such process\n", 2}));
  }
}

}  // namespace
}  // namespace revori::sim::testing
