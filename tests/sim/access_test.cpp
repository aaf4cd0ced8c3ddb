// Who kiv-sim serves: its own user and root, whatever the socket's mode lets connect, and the
// warning for a socket in a directory that other users can write to. Clients of other users
// need a test run as root (as CI runs); elsewhere those tests say so and skip.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fixture.h"
#include "protocol/protocol.h"
#include "sim/request.h"
#include "support/program_copy.h"

namespace revori::sim::testing {
namespace {

using revori::testing::copy_for_every_user;
using revori::testing::why_others_cannot_run;

constexpr uid_t kNobody = 65534;
constexpr uid_t kStranger = 65533;  // a user of its own, in no group

// The programs copied where every user can run them: the build tree may be out of their reach.
struct Programs {
  explicit Programs(const std::string& directory)
      : kiv_sim(copy_for_every_user(KIV_SIM_PATH, KIV_SIM_BINARY, directory)),
        revori(copy_for_every_user(REVORI_PATH, REVORI_BINARY, directory)) {}
  bool ok() const { return kiv_sim.ok() && revori.ok(); }
  std::string failure() const { return kiv_sim.ok() ? revori.message() : kiv_sim.message(); }

  Result<std::string> kiv_sim;
  Result<std::string> revori;
};

// `program` run as `user`, within ten seconds.
Outcome run_as(uid_t user, const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env) {
  revori::testing::Launch launch = revori::testing::command(program, args, env);
  launch.user = user;
  launch.limit = 10s;
  return run(launch);
}

// kiv-sim run by root and by nobody, its socket opened to everyone by the test: clients of other
// users are refused and change nothing, while its own user and root are served on. revori is
// the client where it would talk to that kiv-sim (it talks only to its own user's window manager
// or root's); elsewhere a plain connection from a process of that user stands in.
TEST(SimAccess, ServesItsOwnUserAndRootOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run kiv-sim and clients as other users";
#ifdef REVORI_TEST_EMULATOR
  if (const auto why = why_others_cannot_run(REVORI_TEST_EMULATOR)) {
    GTEST_SKIP() << "other users could not run kiv-sim's and revori's emulator: " << *why;
  }
#endif
  struct Client {
    uid_t user;
    std::vector<std::string> args;  // revori's words
    bool allowed;
  };
  struct Case {
    uid_t server;
    std::vector<Client> clients;
  };
  const Case kCases[] = {
      {0,
       {{kNobody, {"close"}, false},
        {kNobody, {"workspace", "3"}, false},
        {kNobody, {"exit"}, false},
        {0, {"get-tree"}, true},
        {0, {"focus", "right"}, true}}},
      {kNobody,
       {{kStranger, {"move-to-workspace", "2"}, false},
        {kStranger, {"get-focused"}, false},
        {kNobody, {"get-focused"}, true},
        {0, {"resize", "right"}, true},
        {kStranger, {"exit"}, false},
        {kNobody, {"get-tree"}, true}}},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE("kiv-sim run by uid " + std::to_string(test.server));
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    const Programs programs(dir.path() + "/bin");
    ASSERT_TRUE(programs.ok()) << programs.failure();
    const std::string runtime = dir.path() + "/runtime";
    std::filesystem::create_directory(runtime);
    ASSERT_EQ(::chown(runtime.c_str(), test.server, test.server), 0);
    ASSERT_EQ(::chmod(runtime.c_str(), 0700), 0);
    const std::string socket = runtime + "/kiv.sock";
    Sim sim(runtime, socket, {}, {.user = test.server, .program = programs.kiv_sim.value()});
    ASSERT_TRUE(sim.ready());
    // Let everyone reach and connect to the socket: only kiv-sim's own check stands.
    ASSERT_EQ(::chmod(runtime.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0666), 0);

    // A refused request must leave the model as it was: the mirror sees only the served ones.
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime};
    Model mirror(4);
    for (const Client& client : test.clients) {
      std::string words;
      for (const std::string& arg : client.args) words += " " + arg;
      SCOPED_TRACE("uid " + std::to_string(client.user) + ":" + words);
      const std::string request = request_text(client.args);
      const std::string reply =
          client.allowed ? handle_request(mirror, request).text
                         : "{\"error\":\"not allowed: kiv-sim serves its own user (uid " +
                               std::to_string(test.server) + ") and root only, not uid " +
                               std::to_string(client.user) + "\",\"success\":false}";
      if (client.user == test.server || test.server == 0) {
        EXPECT_EQ(run_as(client.user, programs.revori.value(), client.args, env),
                  printed(reply));
      } else {
        EXPECT_EQ(round_trip_as(client.user, socket, request + "\n"), reply + "\n");
      }
    }
    EXPECT_EQ(run_as(test.server, programs.revori.value(), {"exit"}, env),
              (Outcome{"", "", 0}));
    EXPECT_EQ(sim.wait(), 0);
    EXPECT_EQ(sim.err(), "kiv-sim: listening on " + socket + "\n");
  }
}

// A socket where other users could take its name works, with a warning naming the risk.
TEST(SimAccess, WarnsOfASocketInADirectoryOthersCanWrite) {
  struct Case {
    std::string name;
    mode_t mode;
    std::optional<uid_t> owner;  // another user's directory: needs root to make
    bool warned;
  };
  const Case kCases[] = {
      {"owner only", 0700, std::nullopt, false},
      {"readable by all", 0755, std::nullopt, false},
      {"writable by all", 0777, std::nullopt, true},
      {"writable by all, sticky", 01777, std::nullopt, true},
      {"writable by the group", 0770, std::nullopt, true},
      {"another user's", 0755, kNobody, true},
  };
  for (const Case& test : kCases) {
    if (test.owner && ::geteuid() != 0) {
      std::printf("skipped '%s': needs root\n", test.name.c_str());
      continue;
    }
    TempDir dir;
    const std::string directory = dir.path() + "/shared";
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(directory.c_str(), test.mode), 0);
    if (test.owner) {
      ASSERT_EQ(::chown(directory.c_str(), *test.owner, *test.owner), 0);
    }
    const std::string socket = directory + "/kiv.sock";
    Sim sim(dir.path(), socket, {"--socket", socket});
    ASSERT_TRUE(sim.ready()) << test.name;
    EXPECT_EQ(round_trip(socket, "{\"command\":\"reload\"}\n"), "{\"success\":true}\n")
        << test.name;
    const std::string warning =
        "kiv-sim: warning: other users can write to " + directory + ", the directory of " +
        socket +
        ": one of them could put a socket of their own there before kiv-sim starts or after it "
        "stops, and take the requests meant for kiv-sim\n";
    EXPECT_EQ(sim.err(), (test.warned ? warning : "") + "kiv-sim: listening on " + socket + "\n")
        << test.name;
  }
}

}  // namespace
}  // namespace revori::sim::testing
