// Running kiv-sim and revori as child processes, and talking to kiv-sim's socket directly.
// Every wait is bounded: a child that outlives its time is killed and the test fails.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace revori::sim::testing {

using namespace std::chrono_literals;

// Whether kiv-sim runs under an emulator, as a cross build's tests run it: its process is then
// the emulator's, with descriptors and memory of its own beside kiv-sim's.
#ifdef REVORI_TEST_EMULATOR
inline constexpr bool kEmulated = true;
#else
inline constexpr bool kEmulated = false;
#endif

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, 128 + the signal that ended it, or -1 when killed

  friend bool operator==(const Outcome&, const Outcome&) = default;
  // For the test framework's failure messages.
  friend void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << "{out: \"" << outcome.out << "\", err: \"" << outcome.err
         << "\", status: " << outcome.status << "}";
  }
};

// What revori prints for `reply`, a reply text of kiv-sim's.
Outcome printed(const std::string& reply);

// The request revori sends for the words after its name, built by revori's own driver.
std::string request_text(const std::vector<std::string>& args);

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs `program` with `args` and the environment extended by `env` ("NAME=value"), standard
// input on /dev/null, and collects its output. Killed after `limit`. With a `user`, the program
// runs as that user and the group of the same number, without supplementary groups (the test
// must be root); status 126 when that cannot be done.
Outcome run(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env = {}, std::chrono::milliseconds limit = 30s,
            std::optional<uid_t> user = std::nullopt);

// How kiv-sim is started, beyond its arguments.
struct Launch {
  int descriptor_limit = 0;      // above 0: the most descriptors it may open
  std::optional<uid_t> user;     // as for run()
  std::string program = KIV_SIM_PATH;
  bool until_listening = true;   // false: return once it is started, for one that never listens
};

// kiv-sim running in the background, standard error collected in a file.
class Sim {
 public:
  // Starts kiv-sim with `args` and XDG_RUNTIME_DIR set to `runtime_dir`, and waits until
  // `socket` accepts connections or the process has ended (unless told not to wait).
  Sim(const std::string& runtime_dir, const std::string& socket,
      const std::vector<std::string>& args = {}, const Launch& launch = {});
  // Sends SIGTERM if it still runs and waits for it.
  ~Sim();
  Sim(const Sim&) = delete;
  Sim& operator=(const Sim&) = delete;

  bool ready() const { return ready_; }
  pid_t pid() const { return pid_; }  // -1 once it has been waited for
  // Waits for the process to end; the status as in Outcome.
  int wait(std::chrono::milliseconds limit = 30s);
  void signal(int number);
  // What it wrote on standard error so far.
  std::string err() const;

 private:
  pid_t pid_ = -1;
  int early_status_ = -1;
  std::string err_file_;
  bool ready_ = false;
};

// A connected socket, for clients that misbehave. Closed when destroyed.
class Client {
 public:
  explicit Client(const std::string& socket);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  bool connected() const { return descriptor_ >= 0; }
  bool send(const std::string& bytes);
  void shut_down_sending();
  // Reads until end of stream; nothing when it does not come within `limit`.
  std::optional<std::string> read_all(std::chrono::milliseconds limit);
  void close();

 private:
  int descriptor_ = -1;
};

// Connects to `socket`, sends `bytes` (then shuts the sending side down when asked), and reads
// until end of stream. Nothing when it could not connect or the reply did not end in `limit`.
std::optional<std::string> round_trip(const std::string& socket, const std::string& bytes,
                                      bool shut_down_sending = false,
                                      std::chrono::milliseconds limit = 30s);

// The same from a child process run as `user` (as for run()), for a client that revori, which
// talks only to its own user's window manager or root's, would not be.
std::optional<std::string> round_trip_as(uid_t user, const std::string& socket,
                                         const std::string& bytes);

}  // namespace revori::sim::testing
