// The driver's pure steps, where the real binary cannot reach them: an invocation that lacks
// what the parser guarantees, and the socket path for every shape of XDG_RUNTIME_DIR.
#include "driver.h"

#include <gtest/gtest.h>

namespace revori {
namespace {

cli::Invocation invocation_of(
    std::optional<std::string_view> subcommand,
    std::initializer_list<
        std::pair<std::string_view, std::variant<std::string_view, std::uint64_t, float>>>
        values = {}) {
  cli::Invocation invocation;
  if (subcommand) invocation.set_subcommand(*subcommand);
  for (const auto& [id, value] : values) invocation.add(id, value);
  return invocation;
}

TEST(ExtractCommand, MissingPiecesAreReportedInOrder) {
  const struct {
    cli::Invocation invocation;
    std::string_view message;
  } cases[] = {
      {invocation_of(std::nullopt), "a subcommand is required but one was not provided"},
      {invocation_of("frobnicate"), "the subcommand 'frobnicate' wasn't recognized"},
      {invocation_of("Focus"), "the subcommand 'Focus' wasn't recognized"},
      {invocation_of("focus"), "the following required argument was not provided: direction"},
      {invocation_of("resize"), "the following required argument was not provided: direction"},
      {invocation_of("resize", {{"direction", std::string_view("up")}}),
       "the following required argument was not provided: amount"},
      {invocation_of("move-to-workspace"),
       "the following required argument was not provided: number"},
      {invocation_of("move-to-monitor"),
       "the following required argument was not provided: target"},
  };
  for (const auto& c : cases) {
    Fallible<protocol::ParsedCommand> command = extract_command(c.invocation);
    ASSERT_FALSE(command.ok()) << c.message;
    EXPECT_EQ(command.message(), c.message);
  }
}

TEST(ExtractCommand, TakesTheValuesTheCommandCarries) {
  Fallible<protocol::ParsedCommand> resize = extract_command(
      invocation_of("resize", {{"direction", std::string_view("left")}, {"amount", 0.25F}}));
  ASSERT_TRUE(resize.ok());
  EXPECT_EQ(resize.value().command, protocol::Command::kResize);
  EXPECT_EQ(resize.value().direction, "left");
  EXPECT_EQ(resize.value().amount, 0.25F);

  Fallible<protocol::ParsedCommand> workspace =
      extract_command(invocation_of("workspace", {{"number", std::uint64_t{7}}}));
  ASSERT_TRUE(workspace.ok());
  EXPECT_EQ(workspace.value().command, protocol::Command::kWorkspace);
  EXPECT_EQ(workspace.value().number, 7U);

  Fallible<protocol::ParsedCommand> monitor =
      extract_command(invocation_of("focus-monitor", {{"target", std::string_view("")}}));
  ASSERT_TRUE(monitor.ok());
  EXPECT_EQ(monitor.value().command, protocol::Command::kFocusMonitor);
  EXPECT_EQ(monitor.value().target, "");
}

TEST(SocketPath, OfEachRuntimeDirectory) {
  const struct {
    std::optional<std::string_view> runtime_dir;
    std::string_view path;
  } cases[] = {
      {std::nullopt, "/tmp/kiv.sock"},
      {"/run/user/\xFF", "/tmp/kiv.sock"},
      {"\xC3", "/tmp/kiv.sock"},
      {"", "kiv.sock"},
      {"/run/user/1000", "/run/user/1000/kiv.sock"},
      {"/run/user/1000/", "/run/user/1000/kiv.sock"},
      {"/", "/kiv.sock"},
      {"relative", "relative/kiv.sock"},
      {"/run/\xC3\xA9t\xC3\xA9", "/run/\xC3\xA9t\xC3\xA9/kiv.sock"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(socket_path_for(c.runtime_dir), c.path)
        << ::testing::PrintToString(c.runtime_dir.value_or("(unset)"));
  }
}

}  // namespace
}  // namespace revori
