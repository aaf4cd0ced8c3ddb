// Programs for a test to run as another user. The build tree may lie in a directory that only
// its owner can enter (a checkout under a private home directory), and then no other user can
// run what was built there, whatever the program's own mode; a copy elsewhere they can.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace revori::testing {

// Copies `program`, the path a test runs, into `directory` (made when missing) and returns the
// copy's path; both are left open for every user to enter, read and run. In a cross build
// `program` is a launcher script that runs `binary` under the emulator: `binary` is copied too,
// as NAME.bin beside the launcher's copy, which runs that copy instead. Elsewhere `program` and
// `binary` are the same file. Fails with a message naming what could not be copied.
Result<std::string> copy_for_every_user(const std::string& program, const std::string& binary,
                                        const std::string& directory);

// Why other users cannot run the program at `path`: the first directory on the way that they
// may not enter, or the file itself when they may not run it. Nothing when they can.
std::optional<std::string> why_others_cannot_run(const std::string& path);

}  // namespace revori::testing
