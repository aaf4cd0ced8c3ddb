#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace revori::platform {
namespace {

// A reader over one end of a socket pair; the test plays the peer on the other end. Everything
// the peer sends fits in the socket's buffer, so the test needs no second thread.
class LineReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { reconnect(); }
  void reconnect() {
    close_peer();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ours_ = Connection(pair[0]);
    peer_ = Descriptor(pair[1]);
  }

  void peer_sends(std::string_view bytes) {
    ASSERT_EQ(send(peer_.get(), bytes.data(), bytes.size(), 0),
              static_cast<ssize_t>(bytes.size()));
  }
  void close_peer() { peer_.close(); }
  // Each read_line result, as "<count>:<line>" or "error:<text>:<line>", until a read yields
  // nothing or fails.
  std::vector<std::string> read_all_lines(std::string line = {}) {
    LineReader reader(ours_);
    std::vector<std::string> outcomes;
    for (int guard = 0; guard < 10; ++guard) {
      StreamResult<std::size_t> read = reader.read_line(line);
      if (!read.ok()) {
        outcomes.push_back("error:" + read.error().text() + ":" + line);
        break;
      }
      outcomes.push_back(std::to_string(read.value()) + ":" + line);
      if (read.value() == 0) break;
      line.clear();
    }
    return outcomes;
  }

  Connection ours_;
  Descriptor peer_;
};

using Lines = std::vector<std::string>;

TEST_F(LineReaderTest, SplitsLinesAndEndsAtEndOfStream) {
  const struct {
    std::string_view sent;
    Lines outcomes;
  } cases[] = {
      {"", {"0:"}},
      {"{\"success\":true}\n", {"17:{\"success\":true}\n", "0:"}},
      {"one\ntwo\n\nlast without feed",
       {"4:one\n", "4:two\n", "1:\n", "17:last without feed", "0:"}},
  };
  for (const auto& c : cases) {
    reconnect();
    peer_sends(c.sent);
    close_peer();
    EXPECT_EQ(read_all_lines(), c.outcomes) << c.sent;
  }
}

TEST_F(LineReaderTest, AssemblesALineLongerThanTheBuffer) {
  // A two-byte character straddles the first 8192-byte receive.
  std::string line(8191, 'a');
  line += "\xC3\xA9";
  line += std::string(12000, 'b');
  line += '\n';
  peer_sends(line + "next");
  close_peer();
  EXPECT_EQ(read_all_lines(), (Lines{std::to_string(line.size()) + ":" + line, "4:next", "0:"}));
}

TEST_F(LineReaderTest, InvalidUtf8FailsAndRestoresTheLine) {
  peer_sends("{\"error\":\"\xFF\"}\n");
  close_peer();
  EXPECT_EQ(read_all_lines("kept"), (Lines{"error:stream did not contain valid UTF-8:kept"}));
}

TEST_F(LineReaderTest, JudgesOnlyTheBytesOfThisRead) {
  peer_sends("fine\n");
  close_peer();
  EXPECT_EQ(read_all_lines("\xFF"), (Lines{"5:\xFF"
                                           "fine\n",
                                           "0:"}));
}

TEST_F(LineReaderTest, ReceiveFailureIsReportedBeforeTheUtf8Check) {
  // A peer that closes with our bytes unread resets the connection after its last bytes.
  ASSERT_TRUE(write_all(ours_, "request\n").ok());
  peer_sends("\xFF");
  close_peer();
  EXPECT_EQ(read_all_lines(), (Lines{"error:Connection reset by peer (os error 104):"}));
}

}  // namespace
}  // namespace revori::platform
