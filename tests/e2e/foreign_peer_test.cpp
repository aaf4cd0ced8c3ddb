// Another local user can create kiv.sock in any directory that others may write to. revori must
// notice that the program listening there is not ours (nor root's) and send it nothing. Running
// a peer as another user needs root, which CI has; elsewhere the tests are skipped.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "peer.h"
#include "revori_launch.h"

namespace revori::e2e {
namespace {

// The user of `nobody` on Debian, whose group has the same number.
constexpr uid_t kOtherUser = 65534;

// A peer that listens at `path` as kOtherUser in a child process, accepts one connection, counts
// every byte the client sends until it closes, and answers nothing unless the request comes.
class ForeignPeer {
 public:
  explicit ForeignPeer(const std::string& path) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    int ready[2];
    int counted[2];
    if (pipe(ready) != 0 || pipe(counted) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      close(counted[0]);
      serve_as_other_user(address, ready[1], counted[1]);
    }
    close(ready[1]);
    close(counted[1]);
    ready_ = ready[0];
    counted_ = counted[0];
  }
  ~ForeignPeer() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (ready_ >= 0) close(ready_);
    if (counted_ >= 0) close(counted_);
  }

  // Whether the peer listens, within five seconds.
  bool listening() const { return read_line(ready_) == "listening"; }
  // The number of bytes the client sent, once the peer is done.
  std::string received() const { return read_line(counted_); }

 private:
  [[noreturn]] static void serve_as_other_user(const sockaddr_un& address, int ready, int counted) {
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    if (!testing::become_user(kOtherUser) ||
        bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0) {
      _exit(1);
    }
    (void)!write(ready, "listening\n", 10);
    pollfd waiting = {listener, POLLIN, 0};
    std::size_t total = 0;
    if (poll(&waiting, 1, 30000) == 1) {
      const int connection = accept(listener, nullptr, nullptr);
      char buffer[4096];
      pollfd reading = {connection, POLLIN, 0};
      while (poll(&reading, 1, 30000) == 1) {
        const ssize_t count = read(connection, buffer, sizeof buffer);
        if (count <= 0) break;
        total += static_cast<std::size_t>(count);
      }
    }
    const std::string line = std::to_string(total) + " bytes\n";
    (void)!write(counted, line.data(), line.size());
    _exit(0);
  }

  static std::string read_line(int descriptor) {
    std::string line;
    char c = 0;
    pollfd waiting = {descriptor, POLLIN, 0};
    while (line.size() < 64 && poll(&waiting, 1, 10000) == 1 && read(descriptor, &c, 1) == 1 &&
           c != '\n') {
      line += c;
    }
    return line;
  }

  pid_t child_ = -1;
  int ready_ = -1;
  int counted_ = -1;
};

// A directory that every user may write to and enter, as /tmp is.
std::string open_to_everyone(const TempDir& dir) {
  chmod(dir.path().c_str(), 01777);
  return dir.path();
}

TEST(ForeignPeer, ASocketOfAnotherUserGetsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  TempDir dir;
  open_to_everyone(dir);
  ForeignPeer peer(dir.socket());
  ASSERT_TRUE(peer.listening());

  testing::Launch launch = revori({"revori", "get-focused"});
  launch.env = {dir.runtime_dir_env()};
  EXPECT_EQ(run(launch), (Outcome{.out = "",
                                  .err = "Failed to connect to kiv (is it running?): the socket "
                                         "belongs to user 65534, not to you\n",
                                  .status = 1}));
  EXPECT_EQ(peer.received(), "0 bytes");
}

TEST(ForeignPeer, AWindowManagerRunAsRootServesEveryUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run revori as another user";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  TempDir dir;
  open_to_everyone(dir);
  Peer peer(dir.socket(), answer("{\"success\":true,\"data\":\"served\"}\n"));
  ASSERT_TRUE(peer.listening());
  chmod(dir.socket().c_str(), 0666);

  testing::Launch launch = revori({"revori", "close"});
  launch.runner = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  launch.env = {dir.runtime_dir_env()};
  EXPECT_EQ(run(launch), (Outcome{.out = "\"served\"\n", .err = "", .status = 0}));
  EXPECT_EQ(peer.received(), "{\"args\":{},\"command\":\"close\"}\n");
}

}  // namespace
}  // namespace revori::e2e
