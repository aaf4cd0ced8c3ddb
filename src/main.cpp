// revori: one request to the kiv window manager per run. See driver.h for the run's steps.
#include <span>

#include "driver.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  revori::platform::start_up();
  revori::run(std::span(argv, static_cast<std::size_t>(argc)));
}
