#include "reply_generator.h"

#include <array>
#include <charconv>
#include <string_view>
#include <vector>

namespace revori::bench {
namespace {

struct Rect {
  std::int64_t x;
  std::int64_t y;
  std::int64_t width;
  std::int64_t height;
};

// Window titles as the window manager sends them, already in JSON string form: raw UTF-8 next to
// the escapes a real sender produces for quotes, backslashes, control characters, "/" and
// characters it chose to escape.
constexpr std::array<std::string_view, 16> kTitleParts = {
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

constexpr std::array<App, 8> kApps = {{
    {"org.mozilla.firefox", "", "xdg_shell"},
    {"foot", "", "xdg_shell"},
    {"", "Steam", "xwayland"},
    {"org.gnome.Nautilus", "", "xdg_shell"},
    {"thunderbird", "", "xdg_shell"},
    {"", "jetbrains-idea", "xwayland"},
    {"mpv", "", "xdg_shell"},
    {"org.kde.okular", "", "xdg_shell"},
}};

constexpr std::array<std::string_view, 6> kWorkspaceNames = {
    "web", "code", R"(chat 💬)", R"(caf\u00e9)", "mail", R"(\"misc\")",
};

struct MonitorModel {
  std::string_view name;
  std::string_view make;
  std::string_view model;
  double scale;
  Rect rect;
};

constexpr std::array<MonitorModel, 3> kMonitors = {{
    {"DP-1", "Dell Inc.", R"(DELL U2720Q \"USB-C\")", 1.5, {-2560, 0, 2560, 1440}},
    {"eDP-1", "BOE", R"(0x0BCA \u00e9cran)", 1.25, {0, 0, 2048, 1280}},
    {"HDMI-A-1", "Goldstar", "LG ULTRAGEAR", 1.100000023841858, {2048, -360, 1920, 1080}},
}};

// Writes the compact JSON text of a reply part by part, drawing every choice from one
// seeded generator so that the text depends only on the seed.
class Writer {
 public:
  explicit Writer(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  bool chance(unsigned percent) { return below(100) < percent; }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  void key(std::string& out, std::string_view name) {
    out += '"';
    out += name;
    out += "\":";
  }
  void text(std::string& out, std::string_view json_content) {
    out += '"';
    out += json_content;
    out += '"';
  }
  void integer(std::string& out, std::int64_t value) { append_chars(out, value); }
  void unsigned_integer(std::string& out, std::uint64_t value) { append_chars(out, value); }
  void boolean(std::string& out, bool value) { out += value ? "true" : "false"; }
  // The shortest text of `value`, kept a double on reading by a fraction or an exponent.
  void real(std::string& out, double value) {
    std::array<char, 32> buffer{};
    const char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    std::string_view written(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    out += written;
    if (written.find_first_of(".e") == std::string_view::npos) out += ".0";
  }

  void rect(std::string& out, std::string_view name, const Rect& r) {
    key(out, name);
    out += "{\"x\":";
    integer(out, r.x);
    out += ",\"y\":";
    integer(out, r.y);
    out += ",\"width\":";
    integer(out, r.width);
    out += ",\"height\":";
    integer(out, r.height);
    out += '}';
  }

  void title(std::string& out) {
    out += '"';
    out += kTitleParts[below(kTitleParts.size())];
    out += " - ";
    out += kTitleParts[below(kTitleParts.size())];
    out += " #";
    append_chars(out, below(10000));
    out += '"';
  }

  void window(std::string& out, const Rect& area, bool floating, std::uint64_t parent) {
    const App& app = kApps[below(kApps.size())];
    const std::uint64_t id = ++last_id_;
    out += '{';
    key(out, "id");
    unsigned_integer(out, id);
    out += ",\"type\":\"window\",";
    key(out, "name");
    title(out);
    out += ',';
    key(out, "app_id");
    if (app.app_id.empty()) {
      out += "null";
    } else {
      text(out, app.app_id);
    }
    out += ',';
    key(out, "pid");
    integer(out, 1000 + static_cast<std::int64_t>(below(4000000)));
    out += ',';
    key(out, "shell");
    text(out, app.shell);
    out += ',';
    key(out, "window_class");
    if (app.window_class.empty()) {
      out += "null";
    } else {
      text(out, app.window_class);
    }
    out += ',';
    rect(out, "rect", area);
    out += ',';
    rect(out, "geometry", {0, 0, area.width - 4, area.height - 4});
    out += ',';
    key(out, "opacity");
    real(out, 0.5 + unit() / 2);  // 16 or 17 significant digits
    out += ',';
    key(out, "frame_time");
    real(out, unit() * 1e-6);  // an exponent below -5
    out += ',';
    key(out, "bytes_rendered");
    real(out, unit() * 1e22);  // an exponent above 15
    out += ',';
    key(out, "focused");
    boolean(out, chance(3));
    out += ',';
    key(out, "floating");
    boolean(out, floating);
    out += ',';
    key(out, "fullscreen");
    boolean(out, chance(2));
    out += ',';
    key(out, "urgent");
    boolean(out, chance(5));
    out += ',';
    key(out, "marks");
    if (chance(20)) {
      out += R"(["a","⭐ star \/ 2"])";
    } else {
      out += "[]";
    }
    out += ',';
    key(out, "serial");
    unsigned_integer(out, next());  // half of them above 2^63
    out += ',';
    key(out, "last_activity");
    integer(out, -1 - static_cast<std::int64_t>(below(std::uint64_t{1} << 40)));
    out += ',';
    key(out, "parent");
    if (parent == 0) {
      out += "null";
    } else {
      unsigned_integer(out, parent);
    }
    out += '}';
  }

  // A split container holding `windows` windows (at least two), or one window.
  void tree(std::string& out, std::size_t windows, const Rect& area, unsigned depth,
            std::uint64_t parent) {
    if (windows == 1) {
      window(out, area, false, parent);
      return;
    }
    const bool horizontal = (depth + below(4)) % 2 == 0;
    const std::size_t children = 2 + below(windows < 4 ? windows - 1 : 3);
    const std::uint64_t id = ++last_id_;
    out += '{';
    key(out, "id");
    unsigned_integer(out, id);
    out += ",\"type\":\"split\",";
    key(out, "orientation");
    text(out, horizontal ? "horizontal" : "vertical");
    out += ',';
    key(out, "ratio");
    real(out, 0.05 + 0.9 * unit());
    out += ',';
    key(out, "weight");
    real(out, 0.1 * static_cast<double>(children + 1));  // 0.30000000000000004 and kin
    out += ',';
    rect(out, "rect", area);
    out += ",\"focused\":false,";
    key(out, "children");
    out += '[';
    std::size_t left = windows;
    for (std::size_t child = 0; child < children; ++child) {
      const std::size_t share =
          child + 1 == children ? left : 1 + below(left - (children - child - 1));
      left -= share;
      Rect part = area;
      if (horizontal) {
        part.width = area.width / static_cast<std::int64_t>(children);
        part.x += part.width * static_cast<std::int64_t>(child);
      } else {
        part.height = area.height / static_cast<std::int64_t>(children);
        part.y += part.height * static_cast<std::int64_t>(child);
      }
      if (child != 0) out += ',';
      tree(out, share, part, depth + 1, id);
    }
    out += "]}";
  }

  void workspace(std::string& out, std::uint64_t number, const MonitorModel& monitor) {
    const std::uint64_t id = ++last_id_;
    out += '{';
    key(out, "num");
    unsigned_integer(out, number);
    out += ',';
    key(out, "id");
    unsigned_integer(out, id);
    out += ',';
    key(out, "name");
    out += '"';
    append_chars(out, number);
    out += ": ";
    out += kWorkspaceNames[below(kWorkspaceNames.size())];
    out += "\",\"type\":\"workspace\",";
    key(out, "focused");
    boolean(out, chance(2));
    out += ',';
    key(out, "visible");
    boolean(out, chance(10));
    out += ',';
    key(out, "urgent");
    boolean(out, chance(4));
    out += ',';
    key(out, "output");
    text(out, monitor.name);
    out += ',';
    rect(out, "rect", monitor.rect);
    out += ",\"gaps\":{\"inner\":8,\"outer\":-4},";
    key(out, "tiling");
    if (chance(5)) {
      out += "null";
    } else {
      tree(out, 1 + below(16), monitor.rect, 0, id);
    }
    out += ',';
    key(out, "floating");
    out += '[';
    const std::uint64_t floating = below(3);
    for (std::uint64_t i = 0; i < floating; ++i) {
      if (i != 0) out += ',';
      const auto width = 200 + static_cast<std::int64_t>(below(800));
      const auto height = 150 + static_cast<std::int64_t>(below(600));
      window(out, {monitor.rect.x + width / 3, monitor.rect.y + height / 5, width, height}, true,
             id);
    }
    out += "]}";
  }

  // Everything of a monitor up to its workspaces.
  void monitor_head(std::string& out, const MonitorModel& monitor, bool focused) {
    out += '{';
    key(out, "name");
    text(out, monitor.name);
    out += ',';
    key(out, "id");
    unsigned_integer(out, ++last_id_);
    out += ",\"type\":\"output\",";
    key(out, "make");
    text(out, monitor.make);
    out += ',';
    key(out, "model");
    text(out, monitor.model);
    out += ',';
    key(out, "active");
    boolean(out, true);
    out += ',';
    key(out, "focused");
    boolean(out, focused);
    out += ',';
    key(out, "scale");
    real(out, monitor.scale);
    out += ',';
    key(out, "refresh_rate");
    real(out, static_cast<double>(59.951F));
    out += ",\"transform\":\"normal\",";
    rect(out, "rect", monitor.rect);
    out += ',';
    key(out, "workspaces");
    out += '[';
  }

 private:
  template <class Integer>
  static void append_chars(std::string& out, Integer value) {
    std::array<char, 24> buffer{};
    const char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  }

  std::uint64_t state_;
  std::uint64_t last_id_ = 1;  // 1 is the root
};

}  // namespace

std::string generate_reply(std::size_t bytes, std::uint64_t seed) {
  Writer writer(seed);
  constexpr std::string_view kHead =
      R"({"success":true,"data":{"type":"root","id":1,"name":"root",)"
      R"j("version":"0.4.1 (\u00e9dition \ud83d\ude00)","config_path":null,)j"
      R"("rect":{"x":-2560,"y":-360,"width":6528,"height":1800},"monitors":[)";
  constexpr std::string_view kTail = R"(],"scratchpad":[],"focused_window":2}})"
                                     "\n";

  std::vector<std::string> monitors;
  std::size_t total = kHead.size() + kTail.size();
  for (std::size_t i = 0; i < kMonitors.size(); ++i) {
    std::string head;
    writer.monitor_head(head, kMonitors[i], i == 1);
    total += head.size() + 2 + (i == 0 ? 0 : 1);  // "]}" and the separating ","
    monitors.push_back(std::move(head));
  }

  // Workspaces go to the monitors in turn until the reply is long enough.
  std::vector<bool> empty(kMonitors.size(), true);
  for (std::uint64_t number = 1; total < bytes; ++number) {
    const std::size_t which = (number - 1) % kMonitors.size();
    std::string& out = monitors[which];
    const std::size_t before = out.size();
    if (!empty[which]) out += ',';
    empty[which] = false;
    writer.workspace(out, number, kMonitors[which]);
    total += out.size() - before;
  }

  std::string reply;
  reply.reserve(total);
  reply += kHead;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (i != 0) reply += ',';
    reply += monitors[i];
    reply += "]}";
  }
  reply += kTail;
  return reply;
}

}  // namespace revori::bench
