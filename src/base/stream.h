// The two streams a run of revori writes to, descriptors 1 and 2: the command line's screens,
// the driver and the platform's printing name them alike.
#pragma once

#include <cstdint>

namespace revori {

// Standard output carries only help that was asked for and the data of a successful reply;
// every report goes to standard error.
enum class Stream : std::uint8_t { kStdout, kStderr };

}  // namespace revori
