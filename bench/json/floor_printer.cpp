// The floor under every printer: the same exchange, then the reply line written to standard
// output unchanged. No printer that parses can be faster than this.
#include <cstdio>

#include "exchange.h"

int main(int argc, char** argv) {
  revori::bench::ReplyBuffer reply;
  if (auto error = revori::bench::fetch_reply(revori::bench::socket_path(argc, argv), 0, reply)) {
    std::fprintf(stderr, "Failed to read response: %s\n", error->c_str());
    return 1;
  }
  return revori::bench::write_stdout(reply.view()) ? 0 : 101;
}
