// revori: one request to the kiv window manager per run. See driver.h for the run's steps.
#include <cstdlib>
#include <span>

#include "driver.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // Without its standard descriptors, what a run writes could land in whatever file takes their
  // numbers, and there is nowhere to say so: it stops at once.
  if (!revori::platform::start_up()) std::abort();
  revori::finish(revori::run(std::span(argv, static_cast<std::size_t>(argc))));
}
