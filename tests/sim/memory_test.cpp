// kiv-sim out of memory: an exchange that cannot be answered is closed and told, and serving
// goes on; nothing aborts.
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixture.h"

namespace revori::sim::testing {
namespace {

// Under an address-space limit a huge reply cannot be built: that client gets a closed
// connection, the record and the log say so, and every other request is served.
TEST(SimMemory, AnExchangeOutOfMemoryIsClosedAndServingGoesOn) {
#if defined(REVORI_SANITIZED)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
  if (kEmulated) GTEST_SKIP() << "the emulator reserves more address space than the limit";
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "prlimit is missing";
  TempDir dir;
  const std::string socket = dir.path() + "/kiv.sock";
  const std::string record = dir.path() + "/record.jsonl";
  SimStart start;
  start.program = "/usr/bin/prlimit";
  // 256 MiB of address space, and a reply of 1 GiB.
  Sim sim(dir.path(), socket,
          {"--as=268435456", KIV_SIM_PATH, "--socket", socket, "--log", "--record", record,
           "--fault", "huge=1073741824", "--fault-on", "get_tree"},
          start);
  ASSERT_TRUE(sim.ready()) << sim.err();
  const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir.path()};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(run(REVORI_PATH, {"get-tree"}, env),
              (Outcome{"", "Failed to parse response: EOF while parsing a value at line 1 column 0\n",
                       1}));
    EXPECT_EQ(run(REVORI_PATH, {"get-workspaces"}, env).status, 0);
  }
  EXPECT_EQ(run(REVORI_PATH, {"exit"}, env), (Outcome{"", "", 0}));
  EXPECT_EQ(sim.wait(), 0);

  std::ifstream file(record);
  std::vector<std::string> get_tree_lines;
  for (std::string line; std::getline(file, line);) {
    if (line.find("get_tree") != std::string::npos) get_tree_lines.push_back(line);
  }
  ASSERT_EQ(get_tree_lines.size(), 2u);
  for (const std::string& line : get_tree_lines) {
    EXPECT_TRUE(line.starts_with(R"({"fault":"huge=1073741824","reply":null,)")) << line;
  }
  const std::string err = sim.err();
  EXPECT_NE(err.find("{\"args\":{},\"command\":\"get_tree\"} => (out of memory: closed without a "
                     "reply)\n"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace revori::sim::testing
