// kiv-sim running in the background, clients that talk to its socket directly, and what revori
// sends and prints, for the kiv-sim tests. Programs run through the runner of every test folder
// (support/process.h); every wait is bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace revori::sim::testing {

using namespace std::chrono_literals;
using revori::testing::Ending;
using revori::testing::Outcome;
using revori::testing::run;
using revori::testing::TempDir;

// Whether kiv-sim runs under an emulator, as a cross build's tests run it: its process is then
// the emulator's, with descriptors and memory of its own beside kiv-sim's.
#ifdef REVORI_TEST_EMULATOR
inline constexpr bool kEmulated = true;
#else
inline constexpr bool kEmulated = false;
#endif

// What revori prints for `reply`, a reply text of kiv-sim's.
Outcome printed(const std::string& reply);

// The request revori sends for the words after its name, built by revori's own driver.
std::string request_text(const std::vector<std::string>& args);

// How kiv-sim is started, beyond its arguments.
struct SimStart {
  int descriptor_limit = 0;   // above 0: the most descriptors it may open
  std::optional<uid_t> user;  // as revori::testing::Launch's
  std::string program = KIV_SIM_PATH;
  bool until_listening = true;  // false: return once it is started, for one that never listens
};

// kiv-sim running in the background, standard error collected in a file.
class Sim {
 public:
  // Starts kiv-sim with `args` and XDG_RUNTIME_DIR set to `runtime_dir`, and waits until
  // `socket` accepts connections or the process has ended (unless told not to wait).
  Sim(const std::string& runtime_dir, const std::string& socket,
      const std::vector<std::string>& args = {}, const SimStart& start = {});
  // Sends SIGTERM if it still runs and waits for it.
  ~Sim();
  Sim(const Sim&) = delete;
  Sim& operator=(const Sim&) = delete;

  bool ready() const { return ready_; }
  pid_t pid() const { return process_.pid(); }  // -1 once it has been waited for
  // Waits for the process to end.
  Ending wait(std::chrono::milliseconds limit = 30s) { return process_.wait(limit); }
  void signal(int number) { process_.signal(number); }
  // What it wrote on standard error so far.
  std::string err() const;

 private:
  std::string err_file_;
  revori::testing::Process process_;
  bool ready_ = false;
};

// A connected socket, for clients that misbehave. Closed when destroyed.
class Client {
 public:
  explicit Client(const std::string& socket);
  bool connected() const { return descriptor_.is_open(); }
  bool send(const std::string& bytes);
  void shut_down_sending();
  // Reads until end of stream; nothing when it does not come within `limit`.
  std::optional<std::string> read_all(std::chrono::milliseconds limit);
  void close() { descriptor_.close(); }

 private:
  platform::Descriptor descriptor_;
};

// Connects to `socket`, sends `bytes` (then shuts the sending side down when asked), and reads
// until end of stream. Nothing when it could not connect or the reply did not end in `limit`.
std::optional<std::string> round_trip(const std::string& socket, const std::string& bytes,
                                      bool shut_down_sending = false,
                                      std::chrono::milliseconds limit = 30s);

// The same from a child process run as `user` (as revori::testing::Launch's), for a client that
// revori, which talks only to its own user's window manager or root's, would not be.
std::optional<std::string> round_trip_as(uid_t user, const std::string& socket,
                                         const std::string& bytes);

}  // namespace revori::sim::testing
