#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "socket_fixture.h"
#include "support/temp_dir.h"

namespace revori::platform {
namespace {

using revori::testing::TempDir;
using testing::bound_socket;
using testing::lowest_free_descriptor;

// The error text of a failed connect, or "connected".
std::string connect_outcome(std::string_view path) {
  StreamResult<Connection> connection = connect_unix(path);
  return connection.ok() ? "connected" : connection.error().text();
}

TEST(Connect, ReachesAListenerAtTheLongestPathThatFits) {
  TempDir dir;
  const std::string path = dir.path_of_length(107);
  const int listener = bound_socket(path);
  ASSERT_GE(listener, 0);
  EXPECT_EQ(connect_outcome(path), "connected");
  close(listener);
}

TEST(Connect, FailuresCloseTheSocketAndCarryTheirText) {
  TempDir dir;
  const std::string refusing = dir.path() + "/bound-not-listening";
  const int bound = bound_socket(refusing, /*listening=*/false);
  ASSERT_GE(bound, 0);
  const std::string plain_file = dir.path() + "/file";
  close(open(plain_file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));

  const struct {
    std::string path;
    std::string_view text;
  } cases[] = {
      {dir.path_of_length(108), "path must be shorter than SUN_LEN"},
      {dir.path_of_length(300), "path must be shorter than SUN_LEN"},
      {std::string("a\0b", 3), "paths must not contain interior null bytes"},
      {std::string("\0abstract", 9), "paths must not contain interior null bytes"},
      {dir.path() + "/nobody", "No such file or directory (os error 2)"},
      {refusing, "Connection refused (os error 111)"},
      {plain_file, "Connection refused (os error 111)"},
      {"", "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    const int free_before = lowest_free_descriptor();
    EXPECT_EQ(connect_outcome(c.path), c.text) << c.path;
    EXPECT_EQ(lowest_free_descriptor(), free_before) << "socket left open for " << c.path;
  }
  close(bound);
}

class WriteAll : public ::testing::Test {
 protected:
  void SetUp() override {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ours_ = Connection(pair[0]);
    peer_ = pair[1];
  }
  void TearDown() override {
    if (peer_ >= 0) close(peer_);
  }
  Connection ours_{-1};
  int peer_ = -1;
};

TEST_F(WriteAll, DeliversEveryByteInOrder) {
  std::string big(150000, 'x');
  big.back() = 'y';
  EXPECT_TRUE(write_all(ours_, big).ok());
  EXPECT_TRUE(write_all(ours_, "\n").ok());
  std::string received;
  char buffer[65536];
  while (received.size() < big.size() + 1) {
    const ssize_t count = read(peer_, buffer, sizeof buffer);
    ASSERT_GT(count, 0);
    received.append(buffer, static_cast<std::size_t>(count));
  }
  EXPECT_EQ(received, big + "\n");
}

TEST_F(WriteAll, VanishedPeerIsBrokenPipeNotASignal) {
  // With SIGPIPE at its default action, only MSG_NOSIGNAL keeps this process alive.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  struct sigaction previous = {};
  sigaction(SIGPIPE, &default_action, &previous);
  close(peer_);
  peer_ = -1;
  const StreamResult<void> written = write_all(ours_, "{\"command\":\"close\"}");
  sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().text(), "Broken pipe (os error 32)");
}

TEST_F(WriteAll, NothingToWriteSucceedsWithoutASend) {
  close(peer_);
  peer_ = -1;
  EXPECT_TRUE(write_all(ours_, "").ok());
}

}  // namespace
}  // namespace revori::platform
