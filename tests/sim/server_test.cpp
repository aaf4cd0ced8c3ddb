// kiv-sim as a process: its socket's life, its command line, and a server that no client can
// stop or stall.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "fixture.h"
#include "protocol/protocol.h"
#include "sim/options.h"
#include "sim/server.h"
#include "support/unix_socket.h"

namespace revori::sim::testing {
namespace {

constexpr std::string_view kFocused =
    R"({"data":{"app_id":"terminal","floating":false,"id":1,"monitor":"DP-1",)"
    R"("rect":{"height":1440,"width":1280,"x":0,"y":0},"title":"Terminal","workspace":1},)"
    R"("success":true})"
    "\n";
constexpr std::string_view kGetFocused = R"({"args":{},"command":"get_focused"})";

std::string line(std::string_view request) { return std::string(request) + "\n"; }

struct Fixture : ::testing::Test {
  TempDir dir;
  std::string socket = dir.path() + "/kiv.sock";
};

using SimLifecycle = Fixture;

TEST_F(SimLifecycle, ServesOwnerOnlyAndRemovesItsSocketOnExit) {
  Sim sim(dir.path(), socket);
  ASSERT_TRUE(sim.ready());
  struct stat info {};
  ASSERT_EQ(::lstat(socket.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(round_trip(socket, line(R"({"args":{},"command":"exit"})")), "{\"success\":true}\n");
  // The socket is gone before the reply arrives, so that a script can start the next one at once.
  EXPECT_NE(::access(socket.c_str(), F_OK), 0);
  TempDir other;
  Sim next(other.path(), socket, {"--socket", socket});
  EXPECT_TRUE(next.ready());
  EXPECT_EQ(sim.wait(), 0);
  EXPECT_EQ(sim.err(), "kiv-sim: listening on " + socket + "\n");
}

TEST_F(SimLifecycle, StopsOnSignalsAndRemovesItsSocket) {
  for (int number : {SIGINT, SIGTERM}) {
    Sim sim(dir.path(), socket);
    ASSERT_TRUE(sim.ready());
    sim.signal(number);
    EXPECT_EQ(sim.wait(), 0) << number;
    EXPECT_NE(::access(socket.c_str(), F_OK), 0) << number;
  }
}

// Whether the process sleeps in the kernel on a FIFO: waiting for its other end to be opened, or
// for bytes to read (the kernel function it sleeps in names a pipe or the partner it waits for).
bool sleeps_on_a_fifo(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/wchan");
  std::string function;
  std::getline(file, function);
  return function.find("pipe") != std::string::npos ||
         function.find("partner") != std::string::npos ||
         function.find("fifo") != std::string::npos;
}

// Before it listens kiv-sim has nothing to undo: a stop signal ends it at once, even while it
// waits for the other end of a layout FIFO or reads a file that does not end. (A record or log
// FIFO is never waited for.)
TEST_F(SimLifecycle, StopsOnSignalsBeforeItListens) {
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    bool fed;  // the FIFO is opened and given the start of a layout, and then nothing more
  };
  const Case kCases[] = {
      {"a layout FIFO nobody opens", {"--layout", fifo}, false},
      {"a layout that does not end", {"--layout", fifo}, true},
  };
  for (const Case& test : kCases) {
    for (int number : {SIGINT, SIGTERM}) {
      SimStart started;
      started.until_listening = false;
      Sim sim(dir.path(), socket, test.args, started);
      int writer = -1;
      // A writer's open that does not wait succeeds once kiv-sim is opening the reading end.
      for (int i = 0; test.fed && writer < 0 && i < 5000; ++i) {
        writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) std::this_thread::sleep_for(2ms);
      }
      if (test.fed) {
        ASSERT_GE(writer, 0) << test.name;
        ASSERT_EQ(::write(writer, "{\"monitors\":[", 13), 13) << test.name;
      }
      for (int i = 0; i < 5000 && !sleeps_on_a_fifo(sim.pid()); ++i) {
        std::this_thread::sleep_for(2ms);
      }
      EXPECT_TRUE(sleeps_on_a_fifo(sim.pid())) << test.name;
      sim.signal(number);
      EXPECT_EQ(sim.wait(10s), Ending::by_signal(number)) << test.name << ", signal " << number;
      if (writer >= 0) ::close(writer);
      EXPECT_EQ(sim.err(), "") << test.name;
      EXPECT_NE(::access(socket.c_str(), F_OK), 0) << test.name;
    }
  }
}

TEST_F(SimLifecycle, RefusesALiveServerAndReplacesAStaleSocket) {
  {
    Sim first(dir.path(), socket);
    ASSERT_TRUE(first.ready());
    Outcome second = run(KIV_SIM_PATH, {"--socket", socket});
    EXPECT_EQ(second, (Outcome{"",
                               "kiv-sim: cannot listen on " + socket +
                                   ": another server is already listening there\n",
                               1}));
    // The first one goes on serving.
    EXPECT_EQ(round_trip(socket, line(kGetFocused)), kFocused);
  }
  // A socket file nobody listens on, as a crashed server leaves behind.
  {
    const auto stale = revori::testing::bound_socket(socket, /*listening=*/false);
    ASSERT_TRUE(stale.ok()) << stale.error().text();
  }
  Sim sim(dir.path(), socket);
  EXPECT_TRUE(sim.ready());
  EXPECT_EQ(round_trip(socket, line(kGetFocused)), kFocused);
}

TEST_F(SimLifecycle, NeverReplacesWhatIsNotASocket) {
  std::string target = dir.path() + "/target";
  std::ofstream(target) << "keep me";
  struct Setup {
    std::string name;
    bool symlink;
  };
  for (const Setup& setup : {Setup{"a regular file", false}, Setup{"a symbolic link", true}}) {
    ::unlink(socket.c_str());
    if (setup.symlink) {
      ASSERT_EQ(::symlink(target.c_str(), socket.c_str()), 0);
    } else {
      std::ofstream(socket) << "keep me";
    }
    Outcome outcome = run(KIV_SIM_PATH, {"--socket", socket});
    EXPECT_EQ(
        outcome,
        (Outcome{"", "kiv-sim: cannot listen on " + socket + ": the file there is not a socket\n",
                 1}))
        << setup.name;
    struct stat info {};
    ASSERT_EQ(::lstat(socket.c_str(), &info), 0) << setup.name;
    EXPECT_EQ(S_ISLNK(info.st_mode), setup.symlink) << setup.name;
  }
  std::ifstream kept(target);
  std::string content;
  std::getline(kept, content);
  EXPECT_EQ(content, "keep me");
}

TEST_F(SimLifecycle, FindsTheSocketWhereRevoriLooks) {
  // XDG_RUNTIME_DIR is set to the directory by the fixture's Sim.
  Sim sim(dir.path(), socket);
  ASSERT_TRUE(sim.ready());
  EXPECT_EQ(round_trip(socket, line(kGetFocused)), kFocused);
}

// The wire name of every command of revori's table, in its order, separated by commas.
std::string every_wire_name() {
  std::string names;
  for (const cli::SubcommandDef& subcommand : cli::build_cli().subcommands) {
    names += (names.empty() ? "" : ", ") + protocol::wire_name(subcommand.name);
  }
  return names;
}

TEST(SimCommandLine, BadOptionsEndWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const Case kCases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"socket"}, "unknown option 'socket'"},
      {{"--socket"}, "option '--socket' needs a value"},
      {{"--windows", "101"}, "invalid window count '101': expected 0 to 100"},
      {{"--windows=-1"}, "invalid window count '-1': expected 0 to 100"},
      {{"--fault", "slow"},
       "invalid fault 'slow': expected silent, close, garbage, slow=MS or huge=BYTES"},
      {{"--fault=huge=1k"},
       "invalid fault 'huge=1k': expected silent, close, garbage, slow=MS or huge=BYTES"},
      {{"--idle-timeout", "0"}, "invalid idle timeout '0': expected 1 to 3600000 milliseconds"},
      {{"--fault", "close", "--fault-on", "get-tree"},
       "invalid command 'get-tree' for --fault-on: expected one of " + every_wire_name()},
      {{"--fault-on", "get_tree"}, "option '--fault-on' needs --fault"},
      {{"--fault-after", "1", "--log"}, "option '--fault-after' needs --fault"},
      {{"--fault=close", "--fault-after", "-1"},
       "invalid request count '-1' for --fault-after"},
      {{"--fault=close", "--fault-after=18446744073709551616"},
       "invalid request count '18446744073709551616' for --fault-after"},
      {{"--log=yes"}, "unknown option '--log=yes'"},
      {{"--log-file"}, "option '--log-file' needs a value"},
      {{"--layout", "a.json", "--windows", "4"},
       "options '--windows' and '--layout' cannot be combined"},
  };
  for (const Case& test : kCases) {
    EXPECT_EQ(
        run(KIV_SIM_PATH, test.args),
        (Outcome{"", "kiv-sim: " + test.reason + "\nTry 'kiv-sim --help' for more information.\n",
                 2}))
        << test.args[0];
  }
  EXPECT_EQ(run(KIV_SIM_PATH, {"--windows", "2", "-h"}),
            (Outcome{std::string(help_text()), "", 0}));
}

using SimServing = Fixture;

// Every reply is checked; a lost or wrong one fails the test.
TEST_F(SimServing, EightConcurrentClientsAreAllAnswered) {
  Sim sim(dir.path(), socket);
  ASSERT_TRUE(sim.ready());
  constexpr int kClients = 8;
  constexpr int kRequests = 2000;
  std::atomic<int> answered = 0;
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] {
      for (int i = 0; i < kRequests; ++i) {
        if (round_trip(socket, line(kGetFocused)) != kFocused) return;
        ++answered;
      }
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(answered, kClients * kRequests);
}

TEST_F(SimServing, SilentClientsDelayNobodyAndAreDroppedWhenIdle) {
  {
    // Were the server waiting on either of them, the exchange would outlast its limit.
    Sim sim(dir.path(), socket, {"--idle-timeout", "60000"});
    ASSERT_TRUE(sim.ready());
    Client silent(socket);
    Client unfinished(socket);
    ASSERT_TRUE(unfinished.send(R"({"args":{},"comm)"));
    EXPECT_EQ(round_trip(socket, line(kGetFocused), false, 30s), kFocused);
  }
  Sim sim(dir.path(), socket, {"--idle-timeout", "300"});
  ASSERT_TRUE(sim.ready());
  Client silent(socket);
  Client unfinished(socket);
  ASSERT_TRUE(unfinished.send(R"({"args":{},"comm)"));
  // Both are told why before they are dropped.
  const std::string timed_out = "{\"error\":\"no request within 300 ms\",\"success\":false}\n";
  EXPECT_EQ(silent.read_all(30s), timed_out);
  EXPECT_EQ(unfinished.read_all(30s), timed_out);
}

// More silent clients than kiv-sim has descriptors: it stops accepting while it has none left,
// drops the idle ones, and comes back to serve the client queued behind them.
TEST_F(SimServing, OutlastsAFloodOfSilentClients) {
  SimStart limited;
  limited.descriptor_limit = 24;
  Sim sim(dir.path(), socket, {"--idle-timeout", "100"}, limited);
  ASSERT_TRUE(sim.ready());
  std::vector<std::unique_ptr<Client>> silent;
  for (int i = 0; i < 40; ++i) silent.push_back(std::make_unique<Client>(socket));
  EXPECT_EQ(round_trip(socket, line(kGetFocused), false, 10s), kFocused);
}

// Idle clients must not lock others out: out of descriptors, kiv-sim drops the connection idle
// longest for each new one, and a request is answered at once, long before the idle timeout
// would free anything.
TEST_F(SimServing, IdleClientsGiveWayToNewOnes) {
  constexpr int kLimit = 64;
  SimStart limited;
  limited.descriptor_limit = kLimit;
  Sim sim(dir.path(), socket, {"--idle-timeout", "60000"}, limited);
  ASSERT_TRUE(sim.ready());
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 3 * kLimit; ++i) {
    idle.push_back(std::make_unique<Client>(socket));
    ASSERT_TRUE(idle.back()->connected()) << i;
    // Idle too, half-way through its request; sent before the later ones push it out.
    if (i == 1) {
      ASSERT_TRUE(idle[1]->send(R"({"args":{},"comm)"));
    }
  }
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(round_trip(socket, line(kGetFocused), false, 30s), kFocused) << round;
  }
  // The first ones were dropped to make room, and told why.
  const std::string dropped =
      "{\"error\":\"dropped for a new client: kiv-sim has no descriptor left, and this "
      "connection had been idle longest\",\"success\":false}\n";
  EXPECT_EQ(idle[0]->read_all(30s), dropped);
  EXPECT_EQ(idle[1]->read_all(30s), dropped);
}

// kiv-sim's peak memory so far, in bytes (VmHWM), or 0 when it cannot be read.
std::size_t peak_memory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string field; std::getline(status, field);) {
    if (field.starts_with("VmHWM:")) return std::stoul(field.substr(6)) * 1024;  // in kB
  }
  return 0;
}

// Whether this build has AddressSanitizer (g++ says so in a macro, clang in a feature).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Clients keeping a request of almost 1 MiB unfinished cannot take kiv-sim's memory past the
// budget for them all: beyond it, the connection holding the most is told why and dropped, and
// revori is still served.
TEST_F(SimServing, UnfinishedRequestsStayWithinTheirBudget) {
  Sim sim(dir.path(), socket, {"--idle-timeout", "3600000"});
  ASSERT_TRUE(sim.ready());
  constexpr std::size_t kClients = 300;  // 300 MiB held, were there no budget
  const std::string almost_full(kMaxRequestBytes - 100, ' ');
  std::vector<std::unique_ptr<Client>> clients;
  for (std::size_t i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<Client>(socket));
    ASSERT_TRUE(clients.back()->connected()) << i;
    // Cut short when kiv-sim drops the connection on the way.
    (void)clients.back()->send(almost_full);
  }
  EXPECT_EQ(run(REVORI_PATH, {"reload"}, {"XDG_RUNTIME_DIR=" + dir.path()}), (Outcome{"", "", 0}));
  // What an allocator keeps beyond the bytes it hands out, and kiv-sim's own, fit in the margin;
  // sanitizers keep freed memory for a while on purpose, and an emulator has its own.
  if (!kSanitized && !kEmulated) {
    EXPECT_LT(peak_memory(sim.pid()), kMaxUnfinishedBytes + (16 << 20));
  }

  // Once kiv-sim stops, every connection has ended: the dropped ones after their reply.
  sim.signal(SIGTERM);
  EXPECT_EQ(sim.wait(), 0);
  const std::string dropped =
      "{\"error\":\"dropped: kiv-sim holds more than 67108864 bytes of unfinished requests, and "
      "this connection held the most\",\"success\":false}\n";
  std::size_t told = 0;
  for (std::size_t i = 0; i < kClients; ++i) {
    std::optional<std::string> reply = clients[i]->read_all(30s);
    if (reply == dropped) {
      ++told;
    } else {
      EXPECT_EQ(reply, "") << "client " << i;
    }
  }
  EXPECT_GE(told, kClients - kMaxUnfinishedBytes / kMaxRequestBytes);
}

TEST_F(SimServing, BadRequestsGetErrorReplies) {
  Sim sim(dir.path(), socket);
  ASSERT_TRUE(sim.ready());
  const std::string too_long =
      "{\"error\":\"request too long: the limit is 1048576 bytes\",\"success\":false}\n";
  // The longest line served: the request padded with spaces to exactly 1 MiB.
  std::string longest = R"({"args":{},"command":"get_focused"})";
  longest.resize(1 << 20, ' ');
  struct Case {
    std::string name;
    std::string sent;
    bool shut_down;
    std::string reply;
  };
  const Case kCases[] = {
      {"garbage", "\x01\x02garbage\n", false,
       "{\"error\":\"invalid request: expected value at line 1 column 1\",\"success\":false}\n"},
      {"not UTF-8", "{\"\xc3\x28\":1}\n", false,
       "{\"error\":\"invalid request: not valid UTF-8\",\"success\":false}\n"},
      {"an empty line", "\n", false,
       "{\"error\":\"invalid request: EOF while parsing a value at line 1 column "
       "0\",\"success\":false}\n"},
      {"truncated, then the sending side shut", R"({"args":{},"command":"clo)", true,
       "{\"error\":\"invalid request: EOF while parsing a string at line 1 column "
       "25\",\"success\":false}\n"},
      {"complete without a line feed", std::string(kGetFocused), true, std::string(kFocused)},
      {"only the first line counts", line(kGetFocused) + "{\"args\":{},\"command\":\"exit\"}\n",
       false, std::string(kFocused)},
      {"the longest line", longest + "\n", false, std::string(kFocused)},
      {"one byte over, with its line feed", longest + " \n", false, too_long},
      {"over 1 MiB without a line feed", std::string((1 << 20) + 1, ' '), false, too_long},
  };
  for (const Case& test : kCases) {
    EXPECT_EQ(round_trip(socket, test.sent, test.shut_down), test.reply) << test.name;
  }
  EXPECT_EQ(round_trip(socket, line(kGetFocused)), kFocused);
}

TEST_F(SimServing, ClientsThatVanishMidRequestDisturbNothing) {
  Sim sim(dir.path(), socket);
  ASSERT_TRUE(sim.ready());
  for (int i = 0; i < 20; ++i) {
    Client client(socket);
    ASSERT_TRUE(client.send(R"({"args":{},"command":"get_)"));
    client.close();
    // One that never reads its (large) reply.
    Client deaf(socket);
    ASSERT_TRUE(deaf.send(line(R"({"args":{},"command":"get_tree"})")));
  }
  EXPECT_EQ(round_trip(socket, line(kGetFocused)), kFocused);
}

TEST_F(SimServing, FaultsMisbehaveAsAsked) {
  struct Case {
    std::string fault;
    std::optional<std::string> reply;  // nothing: no end of stream within the limit
  };
  // Larger than the socket's buffer, so that it goes out in many writes.
  std::string huge = "{\"data\":\"" + std::string(3'000'000, 'x') + "\",\"success\":true}\n";
  const Case kCases[] = {
      {"silent", std::nullopt},
      {"close", ""},
      {"garbage", "kiv-sim: this reply is not JSON\n"},
      {"slow=100", "{\"success\":true}\n"},
      {"huge=3000000", huge},
  };
  for (const Case& test : kCases) {
    Sim sim(dir.path(), socket, {"--fault", test.fault});
    ASSERT_TRUE(sim.ready()) << test.fault;
    auto start = std::chrono::steady_clock::now();
    // Only the silent fault outlasts the limit.
    auto limit = test.reply ? 10s : 1s;
    EXPECT_EQ(round_trip(socket, line(R"({"args":{},"command":"reload"})"), false, limit),
              test.reply)
        << test.fault;
    if (test.fault == "slow=100") {
      EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
    }
  }
}

// --fault-on and --fault-after choose the requests that get the fault; the others are answered
// as usual, and a request that names no command never gets it.
TEST_F(SimServing, FaultsOnChosenRequestsOnly) {
  const std::string garbage = "kiv-sim: this reply is not JSON\n";
  const std::string success = "{\"success\":true}\n";
  const std::string reload = line(R"({"args":{},"command":"reload"})");
  const std::string get_focused = line(kGetFocused);
  const std::string workspace_99 = line(R"({"args":{"number":99},"command":"workspace"})");
  const std::string refused =
      "{\"error\":\"invalid workspace 99: expected a number from 1 to 10\",\"success\":false}\n";
  struct Exchange {
    std::string request;
    std::string reply;
  };
  struct Case {
    std::vector<std::string> args;
    std::vector<Exchange> exchanges;
  };
  const Case kCases[] = {
      {{"--fault", "garbage", "--fault-on", "get_focused"},
       {{reload, success},
        {get_focused, garbage},
        {line("hello"),
         "{\"error\":\"invalid request: expected value at line 1 column 1\",\"success\":false}\n"},
        {get_focused, garbage}}},
      {{"--fault", "close", "--fault-after", "2"},
       {{reload, success}, {get_focused, std::string(kFocused)}, {reload, ""}, {reload, ""}}},
      // Only the chosen requests are counted, refused ones too.
      {{"--fault-on", "workspace", "--fault-on", "get_focused", "--fault-after", "1", "--fault",
        "garbage"},
       {{workspace_99, refused},
        {reload, success},
        {reload, success},
        {get_focused, garbage},
        {workspace_99, garbage},
        {reload, success}}},
  };
  for (const Case& test : kCases) {
    Sim sim(dir.path(), socket, test.args);
    ASSERT_TRUE(sim.ready()) << test.args[1];
    for (std::size_t i = 0; i < test.exchanges.size(); ++i) {
      EXPECT_EQ(round_trip(socket, test.exchanges[i].request), test.exchanges[i].reply)
          << test.args[1] << ", request " << i + 1;
    }
  }
}

TEST_F(SimServing, LogShowsEachRequestAndReply) {
  Sim sim(dir.path(), socket, {"--log"});
  ASSERT_TRUE(sim.ready());
  ASSERT_TRUE(
      round_trip(socket, line(R"({"args":{"number":42},"command":"workspace"})")).has_value());
  ASSERT_TRUE(round_trip(socket, "bad\tline\n").has_value());
  ASSERT_TRUE(round_trip(socket, line(R"({"args":{},"command":"exit"})")).has_value());
  ASSERT_EQ(sim.wait(), 0);
  EXPECT_EQ(
      sim.err(),
      "kiv-sim: listening on " + socket + "\n" +
          R"({"args":{"number":42},"command":"workspace"} => )"
          R"({"error":"invalid workspace 42: expected a number from 1 to 10","success":false})"
          "\n"
          R"(bad\x09line => {"error":"invalid request: expected value at line 1 column 1","success":false})"
          "\n"
          R"({"args":{},"command":"exit"} => {"success":true})"
          "\n");
}

}  // namespace
}  // namespace revori::sim::testing
