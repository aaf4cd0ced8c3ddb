// The listening end of a Unix-domain socket, the way the tests stand in for a window manager.
#pragma once

#include <string>

#include "platform/platform.h"

namespace revori::testing {

// A close-on-exec AF_UNIX stream socket bound to `path` and listening, or with `listening`
// false only bound: the socket file that a server which stopped without removing it leaves
// behind, which refuses connections. Fails with the error of the step that failed.
platform::StreamResult<platform::Descriptor> bound_socket(const std::string& path,
                                                          bool listening = true);

}  // namespace revori::testing
