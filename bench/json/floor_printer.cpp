// The floor under revori get-tree: the same exchange, then the reply line written to standard
// output unchanged. Nothing that parses the reply can be faster than this.
#include <cstdio>

#include "exchange.h"

int main(int argc, char** argv) {
  revori::bench::ReplyBuffer reply;
  if (auto error = revori::bench::fetch_reply(revori::bench::socket_path(argc, argv), reply)) {
    std::fprintf(stderr, "Failed to read response: %s\n", error->c_str());
    return 1;
  }
  return revori::bench::write_stdout(reply.view()) ? 0 : 101;
}
