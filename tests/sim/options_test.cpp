// kiv-sim's command line in-process: the values each option gives, the fault words, and the
// help screen as a whole. The error reports are checked on the real program in server_test.cpp.
#include "sim/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/fault.h"

namespace revori::sim {
namespace {

// The cases leave out the program name, so parse_options sees the first option as its first word.
// The words are string literals and outlive the temporary vector that carries their pointers.
Result<Options> parsed(const std::vector<const char*>& words) { return parse_options(words); }

TEST(SimOptions, ValuesAsTyped) {
  Result<Options> none = parsed({});
  // ASSERT rather than EXPECT: value() below needs a result that parsed, so the test stops here
  // otherwise.
  ASSERT_TRUE(none.ok());
  // An absent option stays nullopt, which differs from an option given an empty value: "--socket="
  // further down yields "".
  EXPECT_EQ(none.value().socket, std::nullopt);
  EXPECT_EQ(none.value().windows, 4u);
  EXPECT_EQ(none.value().server.fault, Fault{});
  EXPECT_EQ(none.value().server.idle_timeout_ms, 5000u);
  EXPECT_FALSE(none.value().server.log);
  EXPECT_FALSE(none.value().help);

  // Mixes both spellings, "--name value" as two words and "--name=value" as one. The numbers sit
  // on limits: windows at its lowest, the huge fault at its largest size and the idle timeout at
  // 3600000 ms, one hour. The space in the path must survive, since a word is never split again.
  Result<Options> all = parsed({"--socket", "/run/a b.sock", "--windows=0", "--fault",
                                "huge=1073741824", "--idle-timeout=3600000", "--log", "-h"});
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all.value().socket, "/run/a b.sock");
  EXPECT_EQ(all.value().windows, 0u);
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  // 1u << 30 is the 1073741824 typed above.
  EXPECT_EQ(all.value().server.fault, (Fault{FaultKind::kHuge, 1u << 30}));
  EXPECT_EQ(all.value().server.idle_timeout_ms, 3600000u);
  EXPECT_TRUE(all.value().server.log);
  // Help is only a flag in the result: the options before it are still parsed and kept.
  EXPECT_TRUE(all.value().help);

  // The last of a repeated option counts; a value may begin with "--" or be empty.
  Result<Options> repeated = parsed({"--windows", "7", "--windows", "100", "--socket", "--log"});
  ASSERT_TRUE(repeated.ok());
  EXPECT_EQ(repeated.value().windows, 100u);
  // An option that needs a value takes the next word whatever it looks like, so "--log" becomes
  // the path here and the log flag below stays false.
  EXPECT_EQ(repeated.value().socket, "--log");
  EXPECT_FALSE(repeated.value().server.log);
  EXPECT_EQ(parsed({"--socket="}).value().socket, "");

  // --fault-on gathers its commands, by their wire names; --fault may come after them.
  Result<Options> chosen = parsed({"--fault-on", "get_tree", "--fault-after=18446744073709551615",
                                   "--fault-on=move_to_workspace", "--fault", "close",
                                   "--fault-on", "get_tree", "--detach"});
  ASSERT_TRUE(chosen.ok());
  // Unlike --windows, this option adds to a list. Order and duplicates are kept, so get_tree typed
  // first and last gives three entries, not two.
  EXPECT_EQ(chosen.value().server.fault_on,
            (std::vector<cli::Command>{cli::Command::kGetTree, cli::Command::kMoveToWorkspace,
                                       cli::Command::kGetTree}));
  // This is 2^64 - 1, the largest 64-bit unsigned value; parsing through a signed or narrower type
  // would lose it.
  EXPECT_EQ(chosen.value().server.fault_after, 18446744073709551615u);
  EXPECT_TRUE(chosen.value().detach);
  EXPECT_EQ(parsed({"--record", "r.jsonl"}).value().record, "r.jsonl");
  // --log-file names where the log goes, and so asks for it.
  Result<Options> logged = parsed({"--log-file=kiv-sim.log"});
  ASSERT_TRUE(logged.ok());
  EXPECT_EQ(logged.value().log_file, "kiv-sim.log");
  // No --log was among the words, so the flag can only come from --log-file.
  EXPECT_TRUE(logged.value().server.log);
  EXPECT_EQ(none.value().log_file, std::nullopt);
  EXPECT_EQ(parsed({"--layout=l.json"}).value().layout, "l.json");
  EXPECT_EQ(none.value().layout, std::nullopt);
  EXPECT_EQ(none.value().record, std::nullopt);
  EXPECT_FALSE(none.value().detach);
}

TEST(SimOptions, FaultWords) {
  // One word and what it must parse to; nullopt marks a word that must be refused.
  struct Case {
    std::string_view word;
    std::optional<Fault> fault;
  };
  // The accepted numbers include each upper limit, and the refused ones start one above it:
  // 3600000 passes and 3600001 does not. A number is digits alone, without sign, unit or blank;
  // names match whole and in lower case, and a mode without a number refuses one.
  const Case kCases[] = {
      {"silent", Fault{FaultKind::kSilent, 0}},
      {"close", Fault{FaultKind::kClose, 0}},
      {"garbage", Fault{FaultKind::kGarbage, 0}},
      {"slow=0", Fault{FaultKind::kSlow, 0}},
      {"slow=3600000", Fault{FaultKind::kSlow, 3600000}},
      {"huge=1073741824", Fault{FaultKind::kHuge, 1073741824}},
      {"slow=3600001", std::nullopt},
      {"huge=1073741825", std::nullopt},
      {"slow", std::nullopt},
      {"slow=", std::nullopt},
      {"slow=+5", std::nullopt},
      {"slow=5ms", std::nullopt},
      {"slowly=5", std::nullopt},
      {"silent=1", std::nullopt},
      {"Silent", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& test : kCases) {
    // The word is added to the failure message because all rows share this line, and EXPECT lets
    // the remaining rows run.
    EXPECT_EQ(fault_named(test.word), test.fault) << test.word;
    // Accepted words must also survive the way back, so a new accepted row has to be spelled
    // exactly as fault_word writes it. Refused rows have no fault to turn back into a word.
    if (test.fault) {
      EXPECT_EQ(fault_word(*test.fault), test.word);
    }
  }
  EXPECT_EQ(fault_choices(), "silent, close, garbage, slow=MS or huge=BYTES");
}

TEST(SimOptions, HelpScreen) {
  // Compares the whole screen, so a change of wording, spacing or option order must be made here
  // too. The raw string starts right after its parenthesis and ends with a newline, both part of
  // the expected text. The defaults it names, 4 windows and 5000 ms, are those ValuesAsTyped
  // checks.
  EXPECT_EQ(help_text(), R"(Usage: kiv-sim [OPTIONS]

A stand-in for the kiv window manager: serves kiv's control socket from an in-memory model of
two monitors, workspaces 1 to 10 and a few windows, so that revori, key bindings and scripts
can be tried without a kiv session.

Options:
  --socket PATH       listen on PATH (default: kiv.sock in $XDG_RUNTIME_DIR, else /tmp/kiv.sock)
  --windows N         open N windows at start, 0 to 100 (default: 4)
  --layout FILE       start with the monitors, workspaces and windows in FILE instead
  --fault MODE        misbehave on requests, to test how clients cope:
                        silent      read the request and never answer
                        close       read the request and close without answering
                        garbage     answer a line that is not JSON
                        slow=MS     answer after MS milliseconds
                        huge=BYTES  answer success with a data string of BYTES bytes
  --fault-on COMMAND  misbehave only on requests for COMMAND, such as get_tree (repeatable)
  --fault-after N     answer the first N of those requests normally
  --idle-timeout MS   drop a client that sends no request line for MS milliseconds (default: 5000)
  --record FILE       append each exchange to FILE as one line of JSON
  --log               print each request and its reply on standard error
  --log-file FILE     append the --log lines and kiv-sim's notices to FILE instead of standard error
  --detach            once listening, go on in the background and print its process id
  --exit-with PID     stop when process PID ends
  --send NAME [ARGS]  send the running kiv-sim a world change, print the reply's data and exit:
                        sim_open_window title app_id [workspace] [floating] [focus]
                          an application opens a window; answers with its id
                        sim_close_window id
                          an application closes a window
                        sim_set_title id title
                          an application changes a window's title
                        sim_plug_monitor name [width] [height]
                          a monitor is plugged in, right of the others; it shows a workspace that
                          none shows
                        sim_unplug_monitor name
                          a monitor is unplugged; its workspaces and their windows move to the first
                          monitor left
  -h, --help          print this help and exit

Under a fault the model still carries out every request; only the reply is affected.
kiv-sim stops on `revori exit`, SIGINT or SIGTERM, and removes its socket; it also stops when
its socket file is removed or replaced.
)");
}

}  // namespace
}  // namespace revori::sim
