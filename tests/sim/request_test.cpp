// Request lines in, reply texts out: the JSON face of the model, without a socket.
#include "sim/request.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace revori::sim {
namespace {

// Passes request texts to the model through handle_request and checks the reply text, the stop
// flag and the state left behind, which sketch() gives in compact form. Each case starts from a
// new model holding a given number of windows, so that no case depends on another; only the tree
// test sends several requests to one model. The same pair of texts serves several tables, and
// where actions are tested the second text is the expected sketch, not a reply.
struct Case {
  std::string_view request;
  std::string_view reply;
};

TEST(SimRequest, RefusalsNameTheProblem) {
  // The cases run from text that is not JSON, through a bad command or args, to bad argument
  // values. An integer is asked for strictly, so 3.0 is refused as well as "3". The number
  // 18446744073709551615, the largest of 64 bits without a sign, must come back unchanged in the
  // message; read as a signed number it would show as -1. In the trailing characters case the
  // object takes 19 columns and a space follows, so the error is at column 21.
  const Case kCases[] = {
      {"",
       R"({"error":"invalid request: EOF while parsing a value at line 1 column 0","success":false})"},
      {"close",
       R"({"error":"invalid request: expected value at line 1 column 1","success":false})"},
      {R"({"command":"close"} x)",
       R"({"error":"invalid request: trailing characters at line 1 column 21","success":false})"},
      {"{\"command\":\"\xff\"}", R"({"error":"invalid request: not valid UTF-8","success":false})"},
      {R"(["close"])", R"({"error":"invalid request: expected a JSON object","success":false})"},
      {R"({"args":{}})", R"({"error":"missing 'command'","success":false})"},
      {R"({"args":{},"command":3})", R"({"error":"'command' must be a string","success":false})"},
      {R"({"args":{},"command":"dance"})",
       R"({"error":"unknown command 'dance'","success":false})"},
      {R"({"args":{},"command":"get-tree"})",
       R"({"error":"unknown command 'get-tree'","success":false})"},
      {R"({"args":[],"command":"close"})",
       R"({"error":"'args' must be an object","success":false})"},
      {R"({"args":{},"command":"focus"})",
       R"({"error":"missing argument 'direction'","success":false})"},
      {R"({"args":{"direction":1},"command":"focus"})",
       R"({"error":"argument 'direction' must be a string","success":false})"},
      {R"({"args":{"direction":"sideways"},"command":"swap"})",
       R"({"error":"invalid direction 'sideways': expected left, right, up or down","success":false})"},
      {R"({"args":{"direction":"Left"},"command":"focus"})",
       R"({"error":"invalid direction 'Left': expected left, right, up or down","success":false})"},
      {R"({"args":{"direction":"left"},"command":"resize"})",
       R"({"error":"missing argument 'amount'","success":false})"},
      {R"({"args":{"amount":null,"direction":"left"},"command":"resize"})",
       R"({"error":"argument 'amount' must be a finite number","success":false})"},
      {R"({"args":{"amount":0.1,"direction":""},"command":"resize"})",
       R"({"error":"invalid direction '': expected left, right, up or down","success":false})"},
      {R"({"args":{"number":"3"},"command":"workspace"})",
       R"({"error":"argument 'number' must be an integer","success":false})"},
      {R"({"args":{"number":3.0},"command":"workspace"})",
       R"({"error":"argument 'number' must be an integer","success":false})"},
      {R"({"args":{"number":42},"command":"workspace"})",
       R"({"error":"invalid workspace 42: expected a number from 1 to 10","success":false})"},
      {R"({"args":{"number":-1},"command":"move_to_workspace"})",
       R"({"error":"invalid workspace -1: expected a number from 1 to 10","success":false})"},
      {R"({"args":{"number":18446744073709551615},"command":"workspace"})",
       R"({"error":"invalid workspace 18446744073709551615: expected a number from 1 to 10","success":false})"},
      {R"({"args":{},"command":"focus_monitor"})",
       R"({"error":"missing argument 'target'","success":false})"},
      {R"({"args":{"target":["next"]},"command":"focus_monitor"})",
       R"({"error":"argument 'target' must be a string","success":false})"},
      {R"({"args":{"target":""},"command":"move_to_monitor"})",
       R"({"error":"unknown monitor ''","success":false})"},
      {R"({"args":{"target":"say \"hi\""},"command":"move_to_monitor"})",
       R"({"error":"unknown monitor 'say \"hi\"'","success":false})"},
  };
  for (const Case& test : kCases) {
    Model model(4);
    Reply reply = handle_request(model, test.request);
    EXPECT_EQ(reply.text, test.reply) << test.request;
    // A refusal must not end the server, however malformed the request is.
    EXPECT_FALSE(reply.stop);
    // The sketch must equal that of an untouched model with four windows, which shows that a
    // refused request changes nothing, not even in part.
    EXPECT_EQ(model.sketch(), Model(4).sketch()) << test.request;
  }
}

TEST(SimRequest, NothingFocused) {
  // All three requests are well formed, and workspace 3 is in range, so the missing window is the
  // only ground left for refusal.
  for (std::string_view request :
       {R"({"args":{},"command":"get_focused"})", R"({"args":{},"command":"close"})",
        R"({"args":{"number":3},"command":"move_to_workspace"})"}) {
    // A model of no windows has nothing that could be focused.
    Model model(0);
    EXPECT_EQ(handle_request(model, request).text,
              R"({"error":"no focused window","success":false})")
        << request;
  }
}

TEST(SimRequest, ActionsAnswerPlainSuccess) {
  // A sketch lists each monitor with the workspace it shows, a star marking the focused monitor,
  // and then the workspaces that hold windows. H and V are splits with their ratio, numbers are
  // window ids, and ~ marks a floating window. The star inside a workspace marks its own focused
  // window, so 6:4* keeps one while the other monitor has the focus. When window 1 closes or
  // leaves, its split goes too, and V0.5(2* 3) takes the whole workspace.
  const Case kCases[] = {
      {R"({"args":{"direction":"right"},"command":"focus"})",
       "DP-1:1* HDMI-A-1:6 | 1:H0.5(1 V0.5(2* 3)) | 6:4*"},
      {R"({"args":{"amount":0.05000000074505806,"direction":"right"},"command":"resize"})",
       "DP-1:1* HDMI-A-1:6 | 1:H0.55(1* V0.5(2 3)) | 6:4*"},
      {R"({"args":{"amount":1,"direction":"left"},"command":"resize"})",
       "DP-1:1* HDMI-A-1:6 | 1:H0.1(1* V0.5(2 3)) | 6:4*"},
      {R"({"args":{"number":3},"command":"workspace"})",
       "DP-1:3* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
      {R"({"args":{"target":"next"},"command":"move_to_monitor"})",
       "DP-1:1* HDMI-A-1:6 | 1:V0.5(2* 3) | 6:H0.5(4 1*)"},
      // Members beyond those of the command are ignored, and "args" may be left out.
      {R"({"args":{"direction":"up","number":2},"command":"close","id":7})",
       "DP-1:1* HDMI-A-1:6 | 1:V0.5(2* 3) | 6:4*"},
      {R"( {"command":"toggle_floating"} )", "DP-1:1* HDMI-A-1:6 | 1:V0.5(2 3) ~1* | 6:4*"},
      {R"({"args":{},"command":"reload"})", "DP-1:1* HDMI-A-1:6 | 1:H0.5(1* V0.5(2 3)) | 6:4*"},
  };
  for (const Case& test : kCases) {
    Model model(4);
    Reply reply = handle_request(model, test.request);
    EXPECT_EQ(reply.text, R"({"success":true})") << test.request;
    EXPECT_FALSE(reply.stop);
    // The reply is the same for each action, so only the sketch shows what it did. Resizing right
    // by 0.05 takes the ratio from 0.5 to 0.55, while resizing left by 1 would take it below zero
    // and stops at 0.1.
    EXPECT_EQ(model.sketch(), test.reply) << test.request;
  }
}

TEST(SimRequest, ExitAnswersAndStops) {
  Model model(4);
  // The text and the flag come back together, so the caller can still send the answer before it
  // stops serving.
  Reply reply = handle_request(model, R"({"args":{},"command":"exit"})");
  EXPECT_EQ(reply.text, R"({"success":true})");
  EXPECT_TRUE(reply.stop);
}

TEST(SimRequest, QueriesDescribeTheModel) {
  // Replies are compared as text, so the alphabetical order of members is part of what is checked.
  // Window 1 has half of the 2560 pixels of DP-1, hence its width of 1280. Workspaces 1 to 5
  // belong to DP-1 and 6 to 10 to HDMI-A-1, and empty or hidden ones are listed too.
  const Case kCases[] = {
      {R"({"args":{},"command":"get_focused"})",
       R"({"data":{"app_id":"terminal","floating":false,"id":1,"monitor":"DP-1",)"
       R"("rect":{"height":1440,"width":1280,"x":0,"y":0},"title":"Terminal","workspace":1},)"
       R"("success":true})"},
      {R"({"args":{},"command":"get_monitors"})",
       R"({"data":[{"focused":true,"name":"DP-1","rect":{"height":1440,"width":2560,"x":0,"y":0},)"
       R"("workspace":1},{"focused":false,"name":"HDMI-A-1",)"
       R"("rect":{"height":1080,"width":1920,"x":2560,"y":0},"workspace":6}],"success":true})"},
      {R"({"args":{},"command":"get_workspaces"})",
       R"({"data":[)"
       R"({"focused":true,"monitor":"DP-1","number":1,"visible":true,"windows":3},)"
       R"({"focused":false,"monitor":"DP-1","number":2,"visible":false,"windows":0},)"
       R"({"focused":false,"monitor":"DP-1","number":3,"visible":false,"windows":0},)"
       R"({"focused":false,"monitor":"DP-1","number":4,"visible":false,"windows":0},)"
       R"({"focused":false,"monitor":"DP-1","number":5,"visible":false,"windows":0},)"
       R"({"focused":false,"monitor":"HDMI-A-1","number":6,"visible":true,"windows":1},)"
       R"({"focused":false,"monitor":"HDMI-A-1","number":7,"visible":false,"windows":0},)"
       R"({"focused":false,"monitor":"HDMI-A-1","number":8,"visible":false,"windows":0},)"
       R"({"focused":false,"monitor":"HDMI-A-1","number":9,"visible":false,"windows":0},)"
       R"({"focused":false,"monitor":"HDMI-A-1","number":10,"visible":false,"windows":0}],)"
       R"("success":true})"},
  };
  for (const Case& test : kCases) {
    Model model(4);
    EXPECT_EQ(handle_request(model, test.request).text, test.reply) << test.request;
  }
}

// The tree nests monitors, the workspaces that are shown or hold windows, splits and windows,
// each with its rectangle computed from the ratios; floating windows hang beside the tiling tree
// of their workspace.
TEST(SimRequest, TreeNestsEverything) {
  Model model(5);
  // The order matters: resize, swap and toggle_floating name no window, so each acts on the one
  // that the requests before it left focused.
  for (std::string_view request :
       {R"({"args":{"number":4},"command":"move_to_workspace"})",
        R"({"args":{"direction":"right"},"command":"focus"})",
        R"({"args":{"amount":0.25,"direction":"down"},"command":"resize"})",
        R"({"args":{"direction":"down"},"command":"focus"})",
        R"({"args":{"direction":"left"},"command":"swap"})",
        R"({"args":{},"command":"toggle_floating"})"}) {
    ASSERT_EQ(handle_request(model, request).text, R"({"success":true})") << request;
  }
  // Checking the sketch first separates a model that went wrong from a tree that is written
  // wrongly, and stops before the long comparison in the first case.
  ASSERT_EQ(model.sketch(), "DP-1:1* HDMI-A-1:6 | 1:V0.75(2 4) ~3* | 4:1* | 6:5*");
  // The ratio 0.75 gives window 2 a height of 1440 × 0.75 = 1080, and window 4 gets the remaining
  // 360 below it. The floating window has half the monitor's size and is centred: (2560 − 1280) /
  // 2 = 640 and (1440 − 720) / 2 = 360. The root spans both monitors, 2560 + 1920 = 4480 wide and
  // as high as the taller one. Workspace 4 is listed though hidden, because it holds window 1.
  EXPECT_EQ(
      handle_request(model, R"({"args":{},"command":"get_tree"})").text,
      R"({"data":{"nodes":[)"
      R"({"focused":true,"name":"DP-1","nodes":[)"
      R"({"floating":[{"app_id":"editor","floating":true,"focused":true,"id":3,)"
      R"("rect":{"height":720,"width":1280,"x":640,"y":360},"title":"notes.txt - Editor","type":"window"}],)"
      R"("focused":true,"nodes":[{"nodes":[)"
      R"({"app_id":"browser","floating":false,"focused":false,"id":2,)"
      R"("rect":{"height":1080,"width":2560,"x":0,"y":0},"title":"kiv — Web Browser","type":"window"},)"
      R"({"app_id":"mail","floating":false,"focused":false,"id":4,)"
      R"("rect":{"height":360,"width":2560,"x":0,"y":1080},"title":"Inbox - Mail","type":"window"}],)"
      R"("orientation":"vertical","ratio":0.75,"rect":{"height":1440,"width":2560,"x":0,"y":0},)"
      R"("type":"split"}],)"
      R"("number":1,"rect":{"height":1440,"width":2560,"x":0,"y":0},"type":"workspace","visible":true},)"
      R"({"floating":[],"focused":false,"nodes":[{"app_id":"terminal","floating":false,"focused":false,)"
      R"("id":1,"rect":{"height":1440,"width":2560,"x":0,"y":0},"title":"Terminal","type":"window"}],)"
      R"("number":4,"rect":{"height":1440,"width":2560,"x":0,"y":0},"type":"workspace","visible":false}],)"
      R"("rect":{"height":1440,"width":2560,"x":0,"y":0},"type":"monitor"},)"
      R"({"focused":false,"name":"HDMI-A-1","nodes":[)"
      R"({"floating":[],"focused":false,"nodes":[{"app_id":"music","floating":false,"focused":false,)"
      R"("id":5,"rect":{"height":1080,"width":1920,"x":2560,"y":0},"title":"Music Player","type":"window"}],)"
      R"("number":6,"rect":{"height":1080,"width":1920,"x":2560,"y":0},"type":"workspace","visible":true}],)"
      R"("rect":{"height":1080,"width":1920,"x":2560,"y":0},"type":"monitor"}],)"
      R"("rect":{"height":1440,"width":4480,"x":0,"y":0},"type":"root"},"success":true})");
}

}  // namespace
}  // namespace revori::sim
