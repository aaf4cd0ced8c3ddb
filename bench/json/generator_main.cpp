// json_generate BYTES SEED FILE [fixed|shuffled]: writes the generated get_tree reply of at least
// BYTES bytes to FILE, with each kind of object's keys in one order (the default) or each
// object's keys in an order of its own.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reply_generator.h"

int main(int argc, char** argv) {
  const std::string order = argc == 5 ? argv[4] : "fixed";
  if ((argc != 4 && argc != 5) || (order != "fixed" && order != "shuffled")) {
    std::fprintf(stderr, "usage: %s BYTES SEED FILE [fixed|shuffled]\n", argv[0]);
    return 2;
  }
  const std::size_t bytes = std::strtoull(argv[1], nullptr, 10);
  const std::uint64_t seed = std::strtoull(argv[2], nullptr, 10);
  const std::string reply = revori::bench::generate_reply(
      bytes, seed,
      order == "shuffled" ? revori::bench::Order::kShuffled : revori::bench::Order::kFixed);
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
