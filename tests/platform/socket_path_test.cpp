// Where revori looks for the control socket, and kiv-sim listens by default.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace revori::platform {
namespace {

TEST(SocketPath, OfEachRuntimeDirectory) {
  // An unset directory and one that is not UTF-8, including the lone lead byte \xC3, fall back to
  // /tmp. An empty one counts as set and gives a relative path. A trailing slash is not doubled,
  // while valid non-ASCII bytes pass unchanged.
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
    EXPECT_EQ(socket_path(c.runtime_dir), c.path)
        << ::testing::PrintToString(c.runtime_dir.value_or("(unset)"));
  }
}

}  // namespace
}  // namespace revori::platform
