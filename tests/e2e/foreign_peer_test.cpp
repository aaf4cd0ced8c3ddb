// Another local user can create kiv.sock in any directory that others may write to. revori must
// notice that the program listening there is not ours (nor root's) and send it nothing. Running
// a peer as another user needs root, which CI has; elsewhere the tests are skipped.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "peer.h"
#include "platform/platform.h"
#include "revori_launch.h"
#include "support/program_copy.h"
#include "support/unix_socket.h"

namespace revori::e2e {
namespace {

// The user of `nobody` on Debian, whose group has the same number.
constexpr uid_t kOtherUser = 65534;

// A peer that listens at `path` as kOtherUser in a child process, accepts one connection, counts
// every byte the client sends until it closes, and answers nothing unless the request comes.
class ForeignPeer {
 public:
  explicit ForeignPeer(const std::string& path) {
    int ready[2];
    int counted[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    ready_ = platform::Descriptor(ready[0]);
    const platform::Descriptor ready_for_child(ready[1]);
    if (pipe2(counted, O_CLOEXEC) != 0) return;
    counted_ = platform::Descriptor(counted[0]);
    const platform::Descriptor counted_for_child(counted[1]);
    child_ = fork();
    if (child_ == 0) {
      ready_.close();
      counted_.close();
      serve_as_other_user(path, ready_for_child.get(), counted_for_child.get());
    }
  }
  ~ForeignPeer() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }

  // Whether the peer listens, within five seconds.
  bool listening() const { return read_line(ready_.get()) == "listening"; }
  // The number of bytes the client sent, once the peer is done.
  std::string received() const { return read_line(counted_.get()); }

 private:
  [[noreturn]] static void serve_as_other_user(const std::string& path, int ready, int counted) {
    if (!testing::become_user(kOtherUser)) _exit(1);
    const auto listener = testing::bound_socket(path);
    if (!listener.ok()) _exit(1);
    (void)!write(ready, "listening\n", 10);
    pollfd waiting = {listener.value().get(), POLLIN, 0};
    std::size_t total = 0;
    if (poll(&waiting, 1, 30000) == 1) {
      const platform::Descriptor connection(accept(listener.value().get(), nullptr, nullptr));
      char buffer[4096];
      pollfd reading = {connection.get(), POLLIN, 0};
      while (poll(&reading, 1, 30000) == 1) {
        const ssize_t count = read(connection.get(), buffer, sizeof buffer);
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
  platform::Descriptor ready_;
  platform::Descriptor counted_;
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
#ifdef REVORI_TEST_EMULATOR
  if (const auto why = testing::why_others_cannot_run(REVORI_TEST_EMULATOR)) {
    GTEST_SKIP() << "user " << kOtherUser << " could not run revori's emulator: " << *why;
  }
#endif
  TempDir dir;
  open_to_everyone(dir);
  // The build tree may be out of the other user's reach; a copy in the open directory is not.
  const Result<std::string> program =
      testing::copy_for_every_user(REVORI_PATH, REVORI_BINARY, dir.path() + "/bin");
  ASSERT_TRUE(program.ok()) << program.message();
  Peer peer(dir.socket(), answer("{\"success\":true,\"data\":\"served\"}\n"));
  ASSERT_TRUE(peer.listening());
  chmod(dir.socket().c_str(), 0666);

  testing::Launch launch;
  launch.program = program.value();
  launch.argv = {program.value(), "close"};
  launch.runner = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  launch.env = {dir.runtime_dir_env()};
  EXPECT_EQ(run(launch), (Outcome{.out = "\"served\"\n", .err = "", .status = 0}));
  EXPECT_EQ(peer.received(), "{\"args\":{},\"command\":\"close\"}\n");
}

}  // namespace
}  // namespace revori::e2e
