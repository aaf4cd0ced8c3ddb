// The exit statuses of revori, which scripts rely on; kiv-sim and the tools use the same ones.
#pragma once

namespace revori {

enum class ExitStatus : int {
  kSuccess = 0,     // the window manager reported success, or help was asked for
  kFailure = 1,     // the exchange failed, or the window manager refused the request
  kUsage = 2,       // the command line was wrong (help shown because nothing was given too)
  kInternal = 101,  // an internal failure, such as standard output gone away
};

constexpr int to_int(ExitStatus status) { return static_cast<int>(status); }

}  // namespace revori
