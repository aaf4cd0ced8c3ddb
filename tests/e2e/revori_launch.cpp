/*
 * Turns argument words into a launch, directly or through an emulator, as REVORI_TEST_EMULATOR
 * decides at compile time.
 */
#include "revori_launch.h"

namespace revori::e2e {

testing::Launch revori(const std::vector<std::string>& argv) {
  testing::Launch launch;
#ifdef REVORI_TEST_EMULATOR
  launch.program = REVORI_TEST_EMULATOR;
  launch.argv = {REVORI_TEST_EMULATOR};
  if (!argv.empty()) launch.argv.insert(launch.argv.end(), {"-0", argv.front()});
  launch.argv.push_back(REVORI_BINARY);
  // Skips argument zero, already passed with -0.
  if (!argv.empty()) launch.argv.insert(launch.argv.end(), argv.begin() + 1, argv.end());
#else
  launch.program = REVORI_BINARY;
  launch.argv = argv;
#endif
  return launch;
}

}  // namespace revori::e2e
