// kiv-sim --detach as scripts and test harnesses start it: the launching command returns as
// soon as kiv-sim listens, however its output is captured, with the process id alone on
// standard output; the server in the background holds none of its caller's descriptors but a
// terminal, and logs where it is told to.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"

namespace revori::sim::testing {
namespace {

// Each form starts kiv-sim with `--detach --socket "$SOCK"` and extra options "$@" the way a
// harness does, and prints what the harness got back. A descriptor besides the three standard
// ones is handed down where the harness can, a pipe the harness or a capture would wait on.
struct Form {
  std::string name;
  std::string script;  // bash; ends with status 77 when a tool it needs is missing
  // What it prints when kiv-sim listens, PID standing for the process id; then, when the
  // socket cannot be made, ERROR standing for kiv-sim's one-line message without its line feed.
  std::string listening;
  std::string failed;
};

const Form kForms[] = {
    {"$(...) of both streams",
     R"(pid=$("$KIV_SIM" --detach --socket "$SOCK" "$@" 2>&1 9>&1)
        printf '%s|%s' "$?" "$pid")",
     "0|PID", "1|ERROR"},
    {"a pipe of both streams",
     R"("$KIV_SIM" --detach --socket "$SOCK" "$@" 2>&1 9>&1 | cat
        printf '|%s' "${PIPESTATUS[0]}")",
     "PID\n|0", "ERROR\n|1"},
    {"Python, subprocess.run with capture_output",
     R"(command -v python3 >/dev/null || exit 77
        exec python3 - "$@" <<'EOF'
import json, os, subprocess, sys
extra_read, extra_write = os.pipe()
r = subprocess.run([os.environ["KIV_SIM"], "--detach", "--socket", os.environ["SOCK"]] + sys.argv[1:],
                   capture_output=True, pass_fds=(extra_write,), timeout=60)
print(json.dumps([r.returncode, r.stdout.decode(), r.stderr.decode()]), end="")
EOF)",
     R"([0, "PID\n", ""])", R"([1, "", "ERROR\n"])"},
    {"Python, standard error on a terminal",
     R"(command -v python3 >/dev/null || exit 77
        exec python3 - "$@" <<'EOF'
import json, os, pty, select, subprocess, sys
master, terminal = pty.openpty()
r = subprocess.run([os.environ["KIV_SIM"], "--detach", "--socket", os.environ["SOCK"]] + sys.argv[1:],
                   stdout=subprocess.PIPE, stderr=terminal, timeout=60)
os.close(terminal)
shown = b""
while not shown.endswith(b"\n") and select.select([master], [], [], 30)[0]:
    try:
        shown += os.read(master, 4096)
    except OSError:
        break
print(json.dumps([r.returncode, r.stdout.decode(), shown.decode()]), end="")
EOF)",
     R"([0, "PID\n", "kiv-sim: listening on SOCK\r\n"])", R"([1, "", "ERROR\r\n"])"},
    {"Node, spawnSync with pipes",
     R"(command -v node >/dev/null || exit 77
        exec node - "$@" <<'EOF'
const { spawnSync } = require("child_process");
const r = spawnSync(process.env.KIV_SIM,
                    ["--detach", "--socket", process.env.SOCK, ...process.argv.slice(2)],
                    { stdio: ["pipe", "pipe", "pipe", "pipe"], encoding: "utf8", timeout: 60000 });
process.stdout.write(JSON.stringify([r.status, r.stdout, r.stderr]));
EOF)",
     R"([0,"PID\n",""])", R"([1,"","ERROR\n"])"},
    {"Node, execFileSync with pipes",
     R"(command -v node >/dev/null || exit 77
        exec node - "$@" <<'EOF'
const { execFileSync } = require("child_process");
let result;
try {
  result = [0, execFileSync(process.env.KIV_SIM,
                            ["--detach", "--socket", process.env.SOCK, ...process.argv.slice(2)],
                            { stdio: ["ignore", "pipe", "pipe"], encoding: "utf8", timeout: 60000 })];
} catch (error) {
  result = [error.status, error.stdout, error.stderr];
}
process.stdout.write(JSON.stringify(result));
EOF)",
     R"([0,"PID\n"])", R"([1,"","ERROR\n"])"},
};

void replace(std::string& text, const std::string& from, const std::string& to) {
  if (std::size_t at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
}

// The process id where `pattern` has PID, when `out` is `pattern` with digits there; else "".
std::string pid_in(const std::string& out, const std::string& pattern) {
  const std::size_t at = pattern.find("PID");
  if (at == std::string::npos || out.compare(0, at, pattern, 0, at) != 0) return "";
  std::size_t end = at;
  while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
  if (end == at || out.substr(end) != pattern.substr(at + 3)) return "";
  return out.substr(at, end - at);
}

// What the process's descriptors lead to, sorted: a socket without its number, a terminal
// without its own.
std::vector<std::string> descriptors_of(const std::string& pid) {
  std::vector<std::string> found;
  const std::string directory = "/proc/" + pid + "/fd";
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return {"(cannot list " + directory + ")"};
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    char target[4096];
    const ssize_t n =
        ::readlink((directory + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    std::string link(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (link.starts_with("socket:")) link = "socket";
    if (link.starts_with("/dev/pts/")) link = "a terminal";
    found.push_back(link);
  }
  ::closedir(listing);
  std::sort(found.begin(), found.end());
  return found;
}

// Whether the process has ended (it is not our child: its parent went away when it detached).
bool ended(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const std::size_t close = text.rfind(')');
  return text.empty() || (close != std::string::npos && text.substr(close, 4) == ") Z ");
}

// Stops a detached kiv-sim and waits until its socket is gone and it has ended.
void stop(const std::string& pid, const std::string& socket) {
  ::kill(std::stoi(pid), SIGTERM);
  for (int i = 0; i < 5000 && !(ended(pid) && ::access(socket.c_str(), F_OK) != 0); ++i) {
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(ended(pid)) << "kiv-sim " << pid << " still runs";
  EXPECT_NE(::access(socket.c_str(), F_OK), 0) << "its socket is still there";
}

TEST(SimDetach, LetsGoOfEveryHarness) {
  for (const Form& form : kForms) {
    TempDir dir;
    const std::string socket = dir.path() + "/kiv.sock";
    const std::vector<std::string> env = {"SOCK=" + socket, "XDG_RUNTIME_DIR=" + dir.path(),
                                          std::string("KIV_SIM=") + KIV_SIM_PATH};
    // A harness that waited for the detached kiv-sim would outlast the limit.
    const Outcome started = run("/bin/bash", {"-c", form.script, "form"}, env, 90s);
    if (started.status == 77) {
      std::cout << "skipped: " << form.name << ", a tool it needs is missing\n";
      continue;
    }
    std::string listening = form.listening;
    replace(listening, "SOCK", socket);
    const std::string pid = pid_in(started.out, listening);
    ASSERT_NE(pid, "") << form.name << ": " << started.out << started.err;
    EXPECT_EQ(started, (Outcome{started.out, "", 0})) << form.name;

    EXPECT_EQ(run(REVORI_PATH, {"reload"}, env), (Outcome{"", "", 0})) << form.name;
    // Standard input and output on /dev/null, standard error on the caller's terminal (and the
    // log's own descriptor on it) or on /dev/null, and one /dev/null kept in reserve for a client
    // that comes when no descriptor is left.
    const std::vector<std::string> expected =
        form.name.ends_with("terminal")
            ? std::vector<std::string>{"/dev/null", "/dev/null", "/dev/null", "a terminal",
                                       "a terminal", "anon_inode:[eventpoll]",
                                       "anon_inode:[signalfd]", "socket"}
            : std::vector<std::string>{"/dev/null", "/dev/null", "/dev/null", "/dev/null",
                                       "anon_inode:[eventpoll]", "anon_inode:[signalfd]",
                                       "socket"};
    // revori may have its reply before kiv-sim has closed that connection.
    std::vector<std::string> held = descriptors_of(pid);
    for (int i = 0; i < 5000 && !kEmulated && held != expected; ++i) {
      std::this_thread::sleep_for(2ms);
      held = descriptors_of(pid);
    }
    if (kEmulated) {
      // The emulator's own descriptors are there too; none of them is the caller's pipe.
      EXPECT_EQ(std::count_if(held.begin(), held.end(),
                              [](const std::string& link) { return link.starts_with("pipe:"); }),
                0)
          << form.name;
    } else {
      EXPECT_EQ(held, expected) << form.name;
    }
    stop(pid, socket);

    // A socket that cannot be made: the error reaches the harness, nothing stays behind.
    const std::string nowhere = dir.path() + "/missing/kiv.sock";
    std::string failed = form.failed;
    replace(failed, "ERROR",
            "kiv-sim: cannot listen on " + nowhere + ": No such file or directory");
    EXPECT_EQ(run("/bin/bash", {"-c", form.script, "form"},
                  {"SOCK=" + nowhere, std::string("KIV_SIM=") + KIV_SIM_PATH}, 90s),
              (Outcome{failed, "", 0}))
        << form.name;
  }
}

// What a detached kiv-sim logs goes to the file named by --log-file, and nowhere else: not to
// the caller's standard error, even when that is a file.
TEST(SimDetach, LogsToTheFileNamed) {
  TempDir dir;
  const std::string socket = dir.path() + "/kiv.sock";
  const std::string log = dir.path() + "/kiv-sim.log";
  const std::string caller_err = dir.path() + "/caller.err";
  struct Case {
    std::string name;
    std::string start;  // sets $pid
    std::string logged;  // in the log file afterwards
  };
  const std::string listening = "kiv-sim: listening on " + socket + "\n";
  const std::string exchanges =
      R"({"args":{"direction":"right"},"command":"focus"} => {"success":true})"
      "\n"
      R"({"args":{},"command":"exit"} => {"success":true})"
      "\n";
  const Case kCases[] = {
      {"--log-file, both streams captured",
       R"(pid=$("$KIV_SIM" --detach --log-file "$LOG" 2>&1))", listening + exchanges},
      {"--log-file and --log, standard error to a file",
       R"(pid=$("$KIV_SIM" --detach --log --log-file "$LOG" 2>"$DIR/caller.err"))",
       listening + exchanges},
      {"--log, standard error to a file", R"(pid=$("$KIV_SIM" --detach --log 2>"$DIR/caller.err"))",
       ""},
  };
  for (const Case& test : kCases) {
    ::unlink(log.c_str());
    const std::string script = test.start + R"(
      [[ $pid =~ ^[1-9][0-9]*$ ]] || echo "not a process id: '$pid'"
      "$REVORI" focus right && "$REVORI" exit
      [[ ! -e $LOG ]] || cat "$LOG"
      [[ ! -s $DIR/caller.err ]] || cat "$DIR/caller.err")";
    EXPECT_EQ(run("/bin/bash", {"-c", script},
                  {"DIR=" + dir.path(), "LOG=" + log, "XDG_RUNTIME_DIR=" + dir.path(),
                   std::string("KIV_SIM=") + KIV_SIM_PATH, std::string("REVORI=") + REVORI_PATH}),
              (Outcome{test.logged, "", 0}))
        << test.name;
    EXPECT_NE(::access(socket.c_str(), F_OK), 0) << test.name;
  }
  // A log file that cannot be written stops kiv-sim before it listens, as a record does.
  const std::string unwritable = dir.path() + "/missing/kiv-sim.log";
  EXPECT_EQ(run(KIV_SIM_PATH, {"--detach", "--log-file", unwritable}, {"XDG_RUNTIME_DIR=" + dir.path()}),
            (Outcome{"",
                     "kiv-sim: cannot write log " + unwritable + ": No such file or directory\n",
                     1}));
  EXPECT_NE(::access(socket.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace revori::sim::testing
