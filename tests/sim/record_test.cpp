// The --record file: each line in-process, then kiv-sim writing it, failing to open it, and
// running out of room for it and finding room again.
#include "sim/record.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "fixture.h"
#include "protocol/protocol.h"

namespace revori::sim {
namespace {

using namespace std::chrono_literals;
using testing::Outcome;
using testing::round_trip;
using testing::Sim;
using testing::TempDir;

// Checks the record that kiv-sim keeps of its exchanges, first by formatting single exchanges
// in-process and then by running the program against real files. The process tests start a
// simulator on a socket in a temporary directory, drive it with revori or a raw client, and
// compare the whole file and the error output with exact text. Times from a running process vary,
// so they are masked before comparison. The later tests make opening or writing the record fail,
// and check that failure to open stops the start, while failure to write leaves clients served.
TEST(SimRecord, OneLinePerExchange) {
  // 2026-12-16 09:30:00.250 UTC
  const std::chrono::system_clock::time_point time{1797413400250ms};
  struct Case {
    std::string name;
    Exchange exchange;
    std::string line;
  };
  // The request is kept twice: as text, with broken UTF-8 replaced, and parsed as request_value,
  // which is null when the text is not JSON. In the broken sequences case \xff becomes one
  // replacement character and the unfinished \xe2\x82 becomes one more, not two, while the
  // complete three-byte character after the bracket is kept. Cases that leave out the last member
  // of the exchange expect world_change to be false.
  const Case kCases[] = {
      {"answered",
       {time, R"({"args":{},"command":"reload"})", R"({"success":true})", {}},
       R"({"fault":null,"reply":"{\"success\":true}",)"
       R"("request":"{\"args\":{},\"command\":\"reload\"}",)"
       R"("request_value":{"args":{},"command":"reload"},"time":"2026-12-16T09:30:00.250Z","world_change":false})"
       "\n"},
      {"no reply under a fault",
       {time, "{}", std::nullopt, {FaultKind::kSilent, 0}},
       R"({"fault":"silent","reply":null,"request":"{}","request_value":{},)"
       R"("time":"2026-12-16T09:30:00.250Z","world_change":false})"
       "\n"},
      {"the fault with its value",
       {time + 1ms, "x", "y", {FaultKind::kSlow, 100}},
       R"({"fault":"slow=100","reply":"y","request":"x","request_value":null,)"
       R"("time":"2026-12-16T09:30:00.251Z","world_change":false})"
       "\n"},
      {"control characters escaped, each broken UTF-8 sequence replaced",
       {time, "a\tb\xff\xe2\x82(\xe2\x82\xac", "", {}},
       "{\"fault\":null,\"reply\":\"\",\"request\":\"a\\tb\xEF\xBF\xBD\xEF\xBF\xBD(\xe2\x82\xac\","
       "\"request_value\":null,\"time\":\"2026-12-16T09:30:00.250Z\",\"world_change\":false}\n"},
      {"a request in JSON with white space and a broken sequence, as its value",
       {time, "{ \"command\" : \"x\xff\" }", "r", {}},
       "{\"fault\":null,\"reply\":\"r\",\"request\":\"{ \\\"command\\\" : \\\"x\xEF\xBF\xBD\\\" }\","
       "\"request_value\":{\"command\":\"x\xEF\xBF\xBD\"},\"time\":\"2026-12-16T09:30:00.250Z\",\"world_change\":false}\n"},
      {"a world change",
       {time, R"({"args":{"id":1},"command":"sim_close_window"})", R"({"success":true})", {}, true},
       R"({"fault":null,"reply":"{\"success\":true}",)"
       R"("request":"{\"args\":{\"id\":1},\"command\":\"sim_close_window\"}",)"
       R"("request_value":{"args":{"id":1},"command":"sim_close_window"},)"
       R"("time":"2026-12-16T09:30:00.250Z","world_change":true})"
       "\n"},
      {"an empty request, at the epoch",
       {std::chrono::system_clock::time_point{}, "", "r", {}},
       R"({"fault":null,"reply":"r","request":"","request_value":null,)"
       R"("time":"1970-01-01T00:00:00.000Z","world_change":false})"
       "\n"},
  };
  for (const Case& test : kCases) EXPECT_EQ(record_line(test.exchange), test.line) << test.name;
}

// Stream buffer iterators take every byte, white space and line feeds included, so the comparison
// also covers line ends. A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string line(std::string_view request) { return std::string(request) + "\n"; }

// Every exchange of a session, faults and refusals included, appended to what the file held.
TEST(SimRecord, KivSimAppendsEveryExchange) {
  TempDir dir;
  const std::string socket = dir.path() + "/kiv.sock";
  const std::string file = dir.path() + "/record.jsonl";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // kiv-sim opens the file. Finding it again at the top shows that the record is appended to, not
  // truncated.
  std::ofstream(file) << "from an earlier run\n";
  {
    // The fault is tied to get_tree alone, so the other requests of this session get their usual
    // replies and are recorded with a null fault.
    Sim sim(dir.path(), socket, {"--record", file, "--fault", "close", "--fault-on", "get_tree"});
    ASSERT_TRUE(sim.ready());
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.path()};
    // Both commands end with status 1 for different reasons: workspace 42 is refused with an error
    // reply, while get-tree has its connection closed with no reply. The record tells them apart
    // by its reply and fault members.
    EXPECT_EQ(testing::run(REVORI_PATH, {"workspace", "42"}, env).status, 1);
    EXPECT_EQ(testing::run(REVORI_PATH, {"get-tree"}, env).status, 1);
    EXPECT_EQ(testing::round_trip(socket, "\x01 not JSON\n"),
              "{\"error\":\"invalid request: expected value at line 1 column 1\","
              "\"success\":false}\n");
    // What the client has seen is on file by then, the reply to exit included.
    EXPECT_EQ(testing::run(REVORI_PATH, {"exit"}, env), (Outcome{"", "", 0}));
    // The file is read before waiting for the process, so a line written only after the exit reply
    // went out could be missed here. The pattern also checks the form of the time: one written
    // differently would not be masked, and the comparison would fail.
    EXPECT_EQ(std::regex_replace(read_file(file),
                                 std::regex(R"("time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z")"),
                                 R"("time":"T")"),
              "from an earlier run\n"
              R"({"fault":null,)"
              R"("reply":"{\"error\":\"invalid workspace 42: expected a number from 1 to 10\",\"success\":false}",)"
              R"("request":"{\"args\":{\"number\":42},\"command\":\"workspace\"}",)"
              R"("request_value":{"args":{"number":42},"command":"workspace"},"time":"T","world_change":false})"
              "\n"
              R"({"fault":"close","reply":null,)"
              R"("request":"{\"args\":{},\"command\":\"get_tree\"}",)"
              R"("request_value":{"args":{},"command":"get_tree"},"time":"T","world_change":false})"
              "\n"
              R"({"fault":null,)"
              R"("reply":"{\"error\":\"invalid request: expected value at line 1 column 1\",\"success\":false}",)"
              R"("request":"\u0001 not JSON","request_value":null,"time":"T","world_change":false})"
              "\n"
              R"({"fault":null,"reply":"{\"success\":true}",)"
              R"("request":"{\"args\":{},\"command\":\"exit\"}",)"
              R"("request_value":{"args":{},"command":"exit"},"time":"T","world_change":false})"
              "\n");
    EXPECT_EQ(sim.wait(), 0);
  }
}

// A slow reply that never goes out (kiv-sim stopped first) is recorded and logged as none, not as
// the reply it would have been.
TEST(SimRecord, AReplyNeverSentIsRecordedAsNone) {
  TempDir dir;
  const std::string socket = dir.path() + "/kiv.sock";
  const std::string file = dir.path() + "/record.jsonl";
  // The delay is 600,000 ms, ten minutes, so the reply cannot fall due while the test runs. Only
  // workspace requests are held back, which leaves get_workspaces and exit free to be answered at
  // once.
  Sim sim(dir.path(), socket,
          {"--record", file, "--log", "--fault", "slow=600000", "--fault-on", "workspace"});
  ASSERT_TRUE(sim.ready());
  testing::Client waiting(socket);
  ASSERT_TRUE(waiting.connected());
  const std::string request = R"({"args":{"number":3},"command":"workspace"})";
  ASSERT_TRUE(waiting.send(line(request)));
  // The model carries the request out at once; its reply waits.
  const std::string shown = R"({"focused":true,"monitor":"DP-1","number":3,)";
  bool carried_out = false;
  // Each turn is a full exchange on a connection of its own, so the loop paces itself without
  // sleeping. A turn that gets no reply counts as an empty text and is simply tried again.
  for (int i = 0; i < 3000 && !carried_out; ++i) {
    carried_out = round_trip(socket, line(R"({"command":"get_workspaces"})"))
                      .value_or("")
                      .find(shown) != std::string::npos;
  }
  // Without this check the exit request could overtake the held one, and the test would then say
  // nothing about a reply that was pending.
  ASSERT_TRUE(carried_out);
  EXPECT_EQ(round_trip(socket, line(R"({"command":"exit"})")), "{\"success\":true}\n");
  EXPECT_EQ(sim.wait(), 0);
  // The waiting client sees its connection end without a single byte of the held reply.
  EXPECT_EQ(waiting.read_all(10s), "");

  std::ifstream lines(file);
  std::string last;
  // The number of polling exchanges differs from run to run, so only the last line is compared. It
  // belongs to the held request, although exit arrived later: its line is written once it is
  // settled that no reply will go out.
  for (std::string each; std::getline(lines, each);) last = each;
  EXPECT_EQ(std::regex_replace(last, std::regex(R"("time":"[^"]*")"), R"("time":"T")"),
            R"({"fault":"slow=600000","reply":null,)"
            R"("request":"{\"args\":{\"number\":3},\"command\":\"workspace\"}",)"
            R"("request_value":{"args":{"number":3},"command":"workspace"},"time":"T","world_change":false})");
  // The log is compared by its end only, for the same reason: the polls before it vary in number.
  const std::string err = sim.err();
  EXPECT_TRUE(err.ends_with(request + " => (slow fault: kiv-sim stopped before the reply was due)\n"))
      << err;
}

TEST(SimRecord, AFileThatCannotBeOpenedStopsKivSimAtStart) {
  TempDir dir;
  const std::string socket = dir.path() + "/kiv.sock";
  struct Case {
    std::string file;
    std::string reason;
  };
  // One path lies in a directory that does not exist, the other is itself a directory, so opening
  // fails with two different system errors, and each must show in the message.
  const Case kCases[] = {
      {dir.path() + "/missing/record.jsonl", "No such file or directory"},
      {dir.path(), "Is a directory"},
  };
  for (const Case& test : kCases) {
    EXPECT_EQ(testing::run(KIV_SIM_PATH, {"--socket", socket, "--record", test.file}),
              (Outcome{"", "kiv-sim: cannot write record " + test.file + ": " + test.reason + "\n",
                       1}))
        << test.file;
    // Nothing may be left at the socket path, or a client could take the failed start for a
    // running server.
    EXPECT_NE(::access(socket.c_str(), F_OK), 0) << "a socket was made for " << test.file;
  }
}

// A full disk is reported once, and the clients never notice.
TEST(SimRecord, AWriteThatFailsIsReportedOnceAndServingGoesOn) {
  // On Linux this device can be opened for writing, but each write to it fails for lack of space.
  // That gets kiv-sim past its start and makes the failure happen while it serves.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full here";
  TempDir dir;
  const std::string socket = dir.path() + "/kiv.sock";
  Sim sim(dir.path(), socket, {"--record", "/dev/full"});
  ASSERT_TRUE(sim.ready());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(testing::round_trip(socket, line(R"({"command":"reload"})")),
              "{\"success\":true}\n");
  }
  EXPECT_EQ(testing::round_trip(socket, line(R"({"command":"exit"})")), "{\"success\":true}\n");
  EXPECT_EQ(sim.wait(), 0);
  // Four exchanges fail to be recorded, three reloads and the exit, yet the exact comparison
  // allows one message. No message about writing again follows, since the device never has room.
  EXPECT_EQ(sim.err(), "kiv-sim: listening on " + socket +
                           "\n"
                           "kiv-sim: cannot write record /dev/full: No space left on device; "
                           "exchanges are left out until it can be written again\n");
}

// The lines of the file, each checked to be one JSON object; the request of each.
std::vector<std::string> requests_in(const std::string& text) {
  std::vector<std::string> requests;
  std::size_t start = 0;
  // At the top of each turn, start is the first byte after the last line feed found. An empty text
  // gives an empty list.
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    auto parsed = protocol::parse(text.substr(start, end - start));
    if (!parsed.ok() || !parsed.value().root().find("request")) {
      // A bad line becomes an entry of its own instead of being skipped, so the caller's
      // comparison fails and prints the offending text.
      requests.push_back("(not a line of the record: " + text.substr(start, end - start) + ")");
      continue;
    }
    requests.push_back(std::string(parsed.value().root().find("request")->as_string()));
  }
  // Bytes after the last line feed are a torn line. For a text of one whole line and half of
  // another, the result has two entries, the second marked as cut short.
  if (start != text.size()) requests.push_back("(cut short: " + text.substr(start) + ")");
  return requests;
}

// A disk that fills up never tears the record: a line that does not fit is left out whole, which
// is said once, and recording goes on with whole lines once there is room again.
TEST(SimRecord, AFullDiskLeavesOutWholeLines) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small tmpfs";
  TempDir dir;
  const std::string disk = dir.path() + "/disk";
  ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  // Destructors run in reverse order, so the simulator declared below ends first, then the disk is
  // detached, and last the temporary directory goes. This also holds when an assertion returns
  // early.
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk};
  // Room that comes back later.
  const std::string spare = disk + "/spare";
  // The spare file takes 64 of the 256 KiB, leaving 192 KiB for the record until it is deleted.
  std::ofstream(spare) << std::string(64 << 10, 'x');
  const std::string file = disk + "/record.jsonl";
  const std::string socket = dir.path() + "/kiv.sock";
  Sim sim(dir.path(), socket, {"--record", file});
  ASSERT_TRUE(sim.ready());

  // Forty requests of 9,000 bytes are more than the disk holds.
  std::vector<std::string> sent;
  // A record line holds its request twice, so it takes a little over 18,000 bytes, and about ten
  // lines fit in 192 KiB. The padding letter changes with each request, so that neighbouring lines
  // can be told apart.
  for (int i = 0; i < 40; ++i) {
    sent.push_back(R"({"args":{"padding":")" + std::string(9000, 'a' + i % 26) +
                   R"("},"command":"reload"})");
    ASSERT_EQ(round_trip(socket, line(sent.back())), "{\"success\":true}\n") << i;
  }
  const std::vector<std::string> full = requests_in(read_file(file));
  // At least one line must have fitted and at least one must have been left out, or the checks
  // below would prove nothing about a full disk.
  ASSERT_GT(full.size(), 0u);
  ASSERT_LT(full.size(), sent.size());
  // What was kept must be an unbroken run from the first request on, with no torn line at its end.
  EXPECT_EQ(full, std::vector<std::string>(sent.begin(), sent.begin() + full.size()));

  ASSERT_EQ(::unlink(spare.c_str()), 0);
  for (const std::string request :
       {R"({"args":{},"command":"reload"})", R"({"args":{},"command":"exit"})"}) {
    ASSERT_EQ(round_trip(socket, line(request)), "{\"success\":true}\n") << request;
    sent.push_back(request);
  }
  EXPECT_EQ(sim.wait(), 0);
  std::vector<std::string> expected = full;
  // Only the two requests sent after the space came back are added. Those left out in between are
  // counted but not written later.
  expected.insert(expected.end(), sent.end() - 2, sent.end());
  EXPECT_EQ(requests_in(read_file(file)), expected);
  // With ten lines kept, for example, the second message must report 30 exchanges left out.
  EXPECT_EQ(sim.err(), "kiv-sim: listening on " + socket +
                           "\n"
                           "kiv-sim: cannot write record " + file +
                           ": No space left on device; exchanges are left out until it can be "
                           "written again\n"
                           "kiv-sim: record " + file + " written again, after leaving out " +
                           std::to_string(40 - full.size()) + " exchanges\n");
}

}  // namespace
}  // namespace revori::sim
