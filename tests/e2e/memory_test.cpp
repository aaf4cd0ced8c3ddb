// A reply too large for the memory revori may use: the line has no length limit, so only memory
// ends it, and running out must end the run as a reported failure of the step it happened in,
// never as a crash. revori runs under an address-space limit (prlimit --as).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "peer.h"
#include "revori_launch.h"

namespace revori::e2e {
namespace {

constexpr const char* kPrlimit = "/usr/bin/prlimit";
constexpr long kMebibyte = 1024 * 1024;

struct Case {
  std::string_view name;
  PeerScript script;
  long limit_mib;
  Outcome expected;
};

PeerScript endless_line() {
  PeerScript script;
  script.pieces = {std::string(64 * 1024, 'x')};
  script.endless = true;
  return script;
}

TEST(Memory, RunningOutIsAReportedFailureOfItsStep) {
#if defined(REVORI_SANITIZED) || defined(REVORI_TEST_EMULATOR)
  GTEST_SKIP() << "the sanitizers' shadow memory and the emulator's guest space need more "
                  "address space than the limit leaves";
#endif
  if (access(kPrlimit, X_OK) != 0) GTEST_SKIP() << "needs " << kPrlimit;

  // Each limit lies well inside the range where that step, and no earlier one, runs out (found
  // by trying limits 3 MiB apart). The line grows fourfold from 8 KiB; the document reserves an
  // entry for every eight bytes of text and holds about four times the text of an array of
  // zeros; the indented text of one long string grows in one block.
  std::string zeros = "{\"success\":true,\"data\":[0";
  for (int i = 1; i < 4000000; ++i) zeros += ",0";
  zeros += "]}\n";
  const std::string long_text(20000000, 'w');
  const std::string long_string = "{\"success\":true,\"data\":\"" + long_text + "\"}\n";
  const std::string long_refusal = "{\"success\":false,\"error\":\"" + long_text + "\"}\n";

  const Case cases[] = {
      // The line fits up to 32 MiB, then its next room of 128 MiB does not.
      {"a line that never ends",
       endless_line(),
       64,
       {.out = "",
        .err = "Failed to read response: Cannot allocate memory (os error 12)\n",
        .status = 1}},
      // An 8 MB line fits in 14 MiB; the document of its four million numbers needs 107.
      {"a document larger than memory",
       answer(zeros),
       64,
       {.out = "",
        .err = "Failed to parse response: Cannot allocate memory (os error 12)\n",
        .status = 1}},
      // Line and document of a 20 MB string fit in 53 MiB; its printed text needs 101.
      {"a printed text larger than memory",
       answer(long_string),
       76,
       {.out = "",
        .err = "revori: internal failure in thread 'main' while printing to stdout:\n"
               "failed printing to stdout: Cannot allocate memory (os error 12)\n"
               "note: for a backtrace, run it under gdb with a breakpoint on _exit: "
               "gdb -ex 'break _exit' -ex run -ex bt --args revori ...\n",
        .status = 101}},
      // The same, refused: its report copies the text, which needs 110.
      {"a refusal whose report is larger than memory",
       answer(long_refusal),
       76,
       {.out = "",
        .err = "revori: internal failure in thread 'main' while printing to stderr:\n"
               "failed printing to stderr: Cannot allocate memory (os error 12)\n"
               "note: for a backtrace, run it under gdb with a breakpoint on _exit: "
               "gdb -ex 'break _exit' -ex run -ex bt --args revori ...\n",
        .status = 101}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Peer peer(dir.socket(), c.script);
    ASSERT_TRUE(peer.listening());
    testing::Launch launch = revori({"revori", "get-tree"});
    launch.env = {dir.runtime_dir_env()};
    launch.runner = {kPrlimit, "--as=" + std::to_string(c.limit_mib * kMebibyte)};
    EXPECT_EQ(run(launch), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace revori::e2e
