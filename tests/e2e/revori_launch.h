// Running the real revori binary as a user would: chosen argument words (argument zero
// included), an environment holding only what a case sets, and the runner of every test folder
// (support/process.h) to capture what it prints and how it ends.
#pragma once

#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace revori::e2e {

using testing::Outcome;
using testing::Output;
using testing::run;
using testing::TempDir;

// The launch of the revori under test with `argv` (argument zero first; empty: no words at all)
// and an empty environment. In a cross build revori runs under qemu-user, whose option -0 sets
// the argument zero that revori sees; there a program always has one, so with `argv` empty
// revori gets its own path.
testing::Launch revori(const std::vector<std::string>& argv);

}  // namespace revori::e2e
