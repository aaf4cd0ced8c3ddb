// The owned descriptor, the Unix-domain address, the write loop over a plain descriptor, and
// the error texts in words.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace revori::platform {
namespace {

// Whether `descriptor` is open in this process.
bool is_open_here(int descriptor) { return fcntl(descriptor, F_GETFD) != -1; }

// Each way a Descriptor lets go of its descriptor: exactly one owner closes it, exactly once.
TEST(Descriptor, ClosesWhatItOwnsExactlyOnce) {
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  const int raw = pipe_ends[0];
  Descriptor write_end(pipe_ends[1]);
  {
    Descriptor first(raw);
    Descriptor second(std::move(first));
    EXPECT_FALSE(first.is_open());
    EXPECT_EQ(second.get(), raw);
    Descriptor third;
    third = std::move(second);
    EXPECT_EQ(third.get(), raw);
    EXPECT_TRUE(is_open_here(raw));
  }
  EXPECT_FALSE(is_open_here(raw)) << "not closed when its owner went";

  // Assigning over an open descriptor closes the one it held; release hands it on unclosed.
  const int held = write_end.get();
  Descriptor other(dup(held));
  const int replaced = other.get();
  other = Descriptor(dup(held));
  EXPECT_FALSE(is_open_here(replaced)) << "the replaced descriptor stayed open";
  const int released = other.release();
  EXPECT_FALSE(other.is_open());
  EXPECT_TRUE(is_open_here(released));
  Descriptor(released).close();
  EXPECT_FALSE(is_open_here(released));
  write_end.close();
  write_end.close();
  EXPECT_FALSE(write_end.is_open());
  EXPECT_FALSE(is_open_here(held));
}

TEST(UnixAddress, HoldsThePathAndItsLength) {
  constexpr std::size_t kPathOffset = offsetof(sockaddr_un, sun_path);
  const struct {
    std::string path;
    socklen_t length;  // 0: refused
    std::string_view refusal;
  } cases[] = {
      {"/run/user/1000/kiv.sock", kPathOffset + 24, ""},
      {"k", kPathOffset + 2, ""},
      {"", kPathOffset, ""},
      {std::string(107, 'a'), kPathOffset + 108, ""},
      {std::string(108, 'a'), 0, "path must be shorter than SUN_LEN"},
      {std::string("a\0b", 3), 0, "paths must not contain interior null bytes"},
      {std::string("\0abstract", 9), 0, "paths must not contain interior null bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.path));
    const StreamResult<UnixAddress> address = unix_address(c.path);
    if (c.length == 0) {
      ASSERT_FALSE(address.ok());
      EXPECT_EQ(address.error().text(), c.refusal);
      continue;
    }
    ASSERT_TRUE(address.ok()) << address.error().text();
    EXPECT_EQ(address.value().address.sun_family, AF_UNIX);
    EXPECT_EQ(address.value().length, c.length);
    EXPECT_EQ(std::string(address.value().address.sun_path), c.path);
  }
}

// More than a pipe holds: the loop must go on after partial writes while a reader drains it.
TEST(WriteAllTo, DeliversEveryByteThroughAPipe) {
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  const Descriptor read_end(pipe_ends[0]);
  Descriptor write_end(pipe_ends[1]);
  std::string big(1 << 20, 'x');
  big.back() = 'y';
  std::string received;
  std::thread reader([&] {
    char buffer[65536];
    ssize_t count;
    while ((count = read(read_end.get(), buffer, sizeof buffer)) > 0) {
      received.append(buffer, static_cast<std::size_t>(count));
    }
  });
  EXPECT_TRUE(write_all_to(write_end.get(), big).ok());
  write_end.close();
  reader.join();
  EXPECT_EQ(received, big);
}

TEST(WriteAllTo, FailuresCarryTheirError) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous = {};
  sigaction(SIGPIPE, &ignore, &previous);
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  Descriptor(pipe_ends[0]).close();
  Descriptor write_end(pipe_ends[1]);
  const StreamResult<void> broken = write_all_to(write_end.get(), "x");
  write_end.close();
  sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().text(), "Broken pipe (os error 32)");

  const StreamResult<void> closed = write_all_to(pipe_ends[1], "x");
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().text(), "Bad file descriptor (os error 9)");

  // Nothing to write is done without a write, even to no descriptor at all.
  EXPECT_TRUE(write_all_to(-1, "").ok());

  const Descriptor full(open("/dev/full", O_WRONLY | O_CLOEXEC));
  if (full.is_open()) {
    const StreamResult<void> no_room = write_all_to(full.get(), "x");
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
