// The write loop over a plain descriptor, and the error texts in words.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace revori::platform {
namespace {

// More than a pipe holds: the loop must go on after partial writes while a reader drains it.
TEST(WriteAllTo, DeliversEveryByteThroughAPipe) {
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  std::string big(1 << 20, 'x');
  big.back() = 'y';
  std::string received;
  std::thread reader([&] {
    char buffer[65536];
    ssize_t count;
    while ((count = read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
      received.append(buffer, static_cast<std::size_t>(count));
    }
  });
  EXPECT_TRUE(write_all_to(pipe_ends[1], big).ok());
  close(pipe_ends[1]);
  reader.join();
  close(pipe_ends[0]);
  EXPECT_EQ(received, big);
}

TEST(WriteAllTo, FailuresCarryTheirError) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous = {};
  sigaction(SIGPIPE, &ignore, &previous);
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  close(pipe_ends[0]);
  const StreamResult<void> broken = write_all_to(pipe_ends[1], "x");
  close(pipe_ends[1]);
  sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().text(), "Broken pipe (os error 32)");

  const StreamResult<void> closed = write_all_to(pipe_ends[1], "x");
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().text(), "Bad file descriptor (os error 9)");

  // Nothing to write is done without a write, even to no descriptor at all.
  EXPECT_TRUE(write_all_to(-1, "").ok());

  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full >= 0) {
    const StreamResult<void> no_room = write_all_to(full, "x");
    close(full);
    ASSERT_FALSE(no_room.ok());
    EXPECT_EQ(no_room.error().text(), "No space left on device (os error 28)");
  }
}

TEST(ErrorDescription, IsTheStreamErrorTextInWordsOnly) {
  for (int number : {ENOENT, ENOSPC, EACCES, 9999}) {
    const std::string text = StreamError::os(number).text();
    EXPECT_EQ(error_description(number) + " (os error " + std::to_string(number) + ")", text);
  }
  EXPECT_EQ(error_description(ENOENT), "No such file or directory");
}

}  // namespace
}  // namespace revori::platform
