/*
 * Checks connect_unix and write_all against real Unix sockets. The connect tests bind sockets in a
 * temporary directory and compare the error text and, for failures, the lowest free descriptor
 * before and after. The write tests use a fresh connected pair from the fixture, where the test
 * itself reads or closes the peer's end.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/temp_dir.h"
#include "support/unix_socket.h"

namespace revori::platform {
namespace {

using revori::testing::bound_socket;
using revori::testing::TempDir;

// The lowest free descriptor number: unchanged across a call that closes all it opens.
int lowest_free_descriptor() { return Descriptor(dup(0)).get(); }

// The error text of a failed connect, or "connected".
std::string connect_outcome(std::string_view path) {
  StreamResult<Connection> connection = connect_unix(path);
  return connection.ok() ? "connected" : connection.error().text();
}

TEST(Connect, ReachesAListenerAtTheLongestPathThatFits) {
  TempDir dir;
  // With its terminating null, a path of 107 bytes exactly fills the 108 bytes of sun_path on
  // Linux.
  const std::string path = dir.path_of_length(107);
  const auto listener = bound_socket(path);
  ASSERT_TRUE(listener.ok()) << listener.error().text();
  EXPECT_EQ(connect_outcome(path), "connected");
}

TEST(Connect, FailuresCloseTheSocketAndCarryTheirText) {
  TempDir dir;
  const std::string refusing = dir.path() + "/bound-not-listening";
  const auto bound = bound_socket(refusing, /*listening=*/false);
  ASSERT_TRUE(bound.ok()) << bound.error().text();
  const std::string plain_file = dir.path() + "/file";
  // The temporary Descriptor closes at the end of this statement, leaving only the file for the
  // connect to fail on.
  ASSERT_TRUE(Descriptor(open(plain_file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)).is_open());

  // The explicit lengths 3 and 9 keep the null bytes, at which a plain literal would be cut short.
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
    // dup returns the lowest free number, so a socket left open by the failed connect would take
    // it and push the second probe higher.
    const int free_before = lowest_free_descriptor();
    EXPECT_EQ(connect_outcome(c.path), c.text) << c.path;
    EXPECT_EQ(lowest_free_descriptor(), free_before) << "socket left open for " << c.path;
  }
}

class WriteAll : public ::testing::Test {
 protected:
  void SetUp() override {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ours_ = Connection(pair[0]);
    peer_ = Descriptor(pair[1]);
  }
  Connection ours_;
  Descriptor peer_;
};

TEST_F(WriteAll, DeliversEveryByteInOrder) {
  // Both writes finish before the first read, so the socket must buffer all 150001 bytes; a size
  // beyond its capacity would block the test forever. The differing last byte shows that the tail
  // arrives in its place.
  std::string big(150000, 'x');
  big.back() = 'y';
  EXPECT_TRUE(write_all(ours_, big).ok());
  EXPECT_TRUE(write_all(ours_, "\n").ok());
  std::string received;
  char buffer[65536];
  // A stream read may return any part of the data; with this buffer at least three reads are
  // needed.
  while (received.size() < big.size() + 1) {
    const ssize_t count = read(peer_.get(), buffer, sizeof buffer);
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
  peer_.close();
  const StreamResult<void> written = write_all(ours_, "{\"command\":\"close\"}");
  // Restored before the assertions, since a failing ASSERT returns from the test at once.
  sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().text(), "Broken pipe (os error 32)");
}

TEST_F(WriteAll, NothingToWriteSucceedsWithoutASend) {
  // With the peer gone a real send would fail, so success shows that none was made.
  peer_.close();
  EXPECT_TRUE(write_all(ours_, "").ok());
}

}  // namespace
}  // namespace revori::platform
