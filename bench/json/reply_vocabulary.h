// The fixed words of the generated replies: window titles, applications, workspace names and
// monitors, with the raw UTF-8, emoji and escapes that a real window manager sends.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace revori::bench::vocabulary {

struct Rect {
  std::int64_t x;
  std::int64_t y;
  std::int64_t width;
  std::int64_t height;
};

// Window titles as the window manager sends them, already in JSON string form: raw UTF-8 next to
// the escapes a real sender produces for quotes, backslashes, control characters, "/" and
// characters it chose to escape.
inline constexpr std::array<std::string_view, 16> kTitleParts = {
    R"(Inbox (3) — Thunderbird)",
    R"(~/src/revori — nvim)",
    R"(\"quoted\" name)",
    R"(C:\\Users\\kiv\\notes.txt)",
    R"(line one\nline two)",
    R"(Caf\u00e9 ☕ menu)",
    R"(party \ud83d\ude00 time)",
    R"(日本語のタイトル)",
    R"(tab\tseparated)",
    R"(https:\/\/example.org\/a?b=c&d=e)",
    R"(Ünïcödé ﬁle.txt)",
    R"(Привет, мир)",
    R"(release 🎉🚀 notes)",
    R"([1\/3] build — make -j2)",
    R"(Résumé.pdf — Document Viewer)",
    R"(plain ASCII terminal)",
};

struct App {
  std::string_view app_id;  // empty: null, as for X11 windows
  std::string_view window_class;
  std::string_view shell;
};

inline constexpr std::array<App, 8> kApps = {{
    {"org.mozilla.firefox", "", "xdg_shell"},
    {"foot", "", "xdg_shell"},
    {"", "Steam", "xwayland"},
    {"org.gnome.Nautilus", "", "xdg_shell"},
    {"thunderbird", "", "xdg_shell"},
    {"", "jetbrains-idea", "xwayland"},
    {"mpv", "", "xdg_shell"},
    {"org.kde.okular", "", "xdg_shell"},
}};

inline constexpr std::array<std::string_view, 6> kWorkspaceNames = {
    "web", "code", R"(chat 💬)", R"(caf\u00e9)", "mail", R"(\"misc\")",
};

struct MonitorModel {
  std::string_view name;
  std::string_view make;
  std::string_view model;
  double scale;
  Rect rect;
};

inline constexpr std::array<MonitorModel, 3> kMonitors = {{
    {"DP-1", "Dell Inc.", R"(DELL U2720Q \"USB-C\")", 1.5, {-2560, 0, 2560, 1440}},
    {"eDP-1", "BOE", R"(0x0BCA \u00e9cran)", 1.25, {0, 0, 2048, 1280}},
    {"HDMI-A-1", "Goldstar", "LG ULTRAGEAR", 1.100000023841858, {2048, -360, 1920, 1080}},
}};

}  // namespace revori::bench::vocabulary
