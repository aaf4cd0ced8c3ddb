// json_generate BYTES SEED FILE: writes the generated get_tree reply of at least BYTES bytes to
// FILE.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reply_generator.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s BYTES SEED FILE\n", argv[0]);
    return 2;
  }
  const std::size_t bytes = std::strtoull(argv[1], nullptr, 10);
  const std::uint64_t seed = std::strtoull(argv[2], nullptr, 10);
  const std::string reply = revori::bench::generate_reply(bytes, seed);
  std::FILE* file = std::fopen(argv[3], "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot open file %s: %s\n", argv[3], std::strerror(errno));
    return 1;
  }
  const bool written = std::fwrite(reply.data(), 1, reply.size(), file) == reply.size();
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "cannot write file %s: %s\n", argv[3], std::strerror(errno));
    return 1;
  }
  return 0;
}
