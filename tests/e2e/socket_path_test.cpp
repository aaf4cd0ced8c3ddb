// Where revori looks for the control socket, seen from outside: a peer listens where the
// environment says, and revori must reach it there.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "peer.h"
#include "revori_launch.h"

namespace revori::e2e {
namespace {

const Outcome kServed = {.out = "\"served\"\n", .err = "", .status = 0};

// Runs `revori close` with only `env` set, in `working_directory`, against `peer`.
Outcome close_against(Peer& peer, std::vector<std::string> env,
                      const std::string& working_directory = {}) {
  testing::Launch launch = revori({"revori", "close"});
  launch.env = std::move(env);
  launch.working_directory = working_directory;
  Outcome outcome = run(launch);
  EXPECT_EQ(peer.received(), "{\"args\":{},\"command\":\"close\"}\n");
  return outcome;
}

PeerScript serving() { return answer("{\"success\":true,\"data\":\"served\"}\n"); }

// The same, against a peer listening at `socket`.
Outcome served_at(const std::string& socket, std::vector<std::string> env,
                  const std::string& working_directory = {}) {
  Peer peer(socket, serving());
  EXPECT_TRUE(peer.listening()) << socket;
  return close_against(peer, std::move(env), working_directory);
}

TEST(SocketPath, FollowsTheRuntimeDirectory) {
  TempDir dir;
  EXPECT_EQ(served_at(dir.socket(), {"XDG_RUNTIME_DIR=" + dir.path()}), kServed);
  EXPECT_EQ(served_at(dir.socket(), {"XDG_RUNTIME_DIR=" + dir.path() + "/"}), kServed);
  EXPECT_EQ(served_at(dir.path() + "//kiv.sock", {"XDG_RUNTIME_DIR=" + dir.path() + "//"}),
            kServed);
  // Empty: kiv.sock relative to the working directory.
  EXPECT_EQ(served_at(dir.socket(), {"XDG_RUNTIME_DIR="}, dir.path()), kServed);
}

TEST(SocketPath, LongestPathThatFitsAndOneByteMore) {
  TempDir dir;
  const auto runtime_dir_for = [&](std::size_t socket_length) {
    const std::string runtime_dir =
        dir.path_of_length(socket_length - std::string("/kiv.sock").size());
    mkdir(runtime_dir.c_str(), 0700);
    return runtime_dir;
  };
  const std::string fits = runtime_dir_for(107);
  ASSERT_EQ((fits + "/kiv.sock").size(), 107U);
  EXPECT_EQ(served_at(fits + "/kiv.sock", {"XDG_RUNTIME_DIR=" + fits}), kServed);

  testing::Launch launch = revori({"revori", "close"});
  launch.env = {"XDG_RUNTIME_DIR=" + runtime_dir_for(108)};
  EXPECT_EQ(run(launch),
            (Outcome{.out = "",
                     .err = "Failed to connect to kiv (is it running?): path must be shorter "
                            "than SUN_LEN\n",
                     .status = 1}));
}

// Both cases use the shared /tmp/kiv.sock, so they run only when nothing else is there, and
// one after the other in one test.
TEST(SocketPath, UnsetOrNotUtf8FallsBackToTmp) {
  const std::string fallback = "/tmp/kiv.sock";
  const std::vector<std::string> environments[] = {{}, {"XDG_RUNTIME_DIR=/tmp/\xFF"}};
  for (const auto& env : environments) {
    struct stat existing;
    if (lstat(fallback.c_str(), &existing) == 0) GTEST_SKIP() << fallback << " is in use";
    Peer peer(fallback, serving());
    if (!peer.listening()) GTEST_SKIP() << fallback << " was taken meanwhile";
    EXPECT_EQ(close_against(peer, env), kServed) << (env.empty() ? "unset" : env[0]);
  }
}

}  // namespace
}  // namespace revori::e2e
