#include "reply_generator.h"

#include <array>
#include <charconv>
#include <string_view>
#include <vector>

#include "reply_vocabulary.h"

namespace revori::bench {
namespace {

using vocabulary::App;
using vocabulary::kApps;
using vocabulary::kMonitors;
using vocabulary::kTitleParts;
using vocabulary::kWorkspaceNames;
using vocabulary::MonitorModel;
using vocabulary::Rect;

template <class Number>
void append_chars(std::string& out, Number value) {
  std::array<char, 32> buffer{};
  const char* end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
  out.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

void text(std::string& out, std::string_view json_content) {
  out += '"';
  out += json_content;
  out += '"';
}
void text_or_null(std::string& out, std::string_view json_content) {
  if (json_content.empty()) {
    out += "null";
  } else {
    text(out, json_content);
  }
}
void boolean(std::string& out, bool value) { out += value ? "true" : "false"; }
// The shortest text of `value`, kept a double on reading by a fraction or an exponent.
void real(std::string& out, double value) {
  const std::size_t start = out.size();
  append_chars(out, value);
  if (out.find_first_of(".e", start) == std::string::npos) out += ".0";
}
void rect(std::string& out, const Rect& r) {
  out += "{\"x\":";
  append_chars(out, r.x);
  out += ",\"y\":";
  append_chars(out, r.y);
  out += ",\"width\":";
  append_chars(out, r.width);
  out += ",\"height\":";
  append_chars(out, r.height);
  out += '}';
}

// Opens an object in `out` and introduces each member with its key and the separating comma.
class Members {
 public:
  explicit Members(std::string& out) : out_(out) { out_ += '{'; }
  std::string& operator()(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    text(out_, key);
    out_ += ':';
    return out_;
  }
  void end() { out_ += '}'; }

 private:
  std::string& out_;
  bool first_ = true;
};

// Writes the parts of a reply, drawing every choice from one seeded generator so that the text
// depends only on the seed.
class Writer {
 public:
  explicit Writer(std::uint64_t seed) : state_(seed) {}

  void workspace(std::string& out, std::uint64_t number, const MonitorModel& monitor) {
    const std::uint64_t id = ++last_id_;
    Members member(out);
    append_chars(member("num"), number);
    append_chars(member("id"), id);
    member("name") += '"';
    append_chars(out, number);
    out += ": ";
    out += kWorkspaceNames[below(kWorkspaceNames.size())];
    out += '"';
    text(member("type"), "workspace");
    boolean(member("focused"), chance(2));
    boolean(member("visible"), chance(10));
    boolean(member("urgent"), chance(4));
    text(member("output"), monitor.name);
    rect(member("rect"), monitor.rect);
    member("gaps") += R"({"inner":8,"outer":-4})";
    if (chance(5)) {
      member("tiling") += "null";
    } else {
      tree(member("tiling"), 1 + below(16), monitor.rect, 0, id);
    }
    member("floating") += '[';
    const std::uint64_t floating = below(3);
    for (std::uint64_t i = 0; i < floating; ++i) {
      if (i != 0) out += ',';
      const auto width = 200 + static_cast<std::int64_t>(below(800));
      const auto height = 150 + static_cast<std::int64_t>(below(600));
      window(out, {monitor.rect.x + width / 3, monitor.rect.y + height / 5, width, height}, true,
             id);
    }
    out += ']';
    member.end();
  }

  // Everything of a monitor up to and including the "[" of its workspaces.
  void monitor_head(std::string& out, const MonitorModel& monitor, bool focused) {
    Members member(out);
    text(member("name"), monitor.name);
    append_chars(member("id"), ++last_id_);
    text(member("type"), "output");
    text(member("make"), monitor.make);
    text(member("model"), monitor.model);
    boolean(member("active"), true);
    boolean(member("focused"), focused);
    real(member("scale"), monitor.scale);
    real(member("refresh_rate"), static_cast<double>(59.951F));
    text(member("transform"), "normal");
    rect(member("rect"), monitor.rect);
    member("workspaces") += '[';
  }

 private:
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  bool chance(unsigned percent) { return below(100) < percent; }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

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
    Members member(out);
    append_chars(member("id"), ++last_id_);
    text(member("type"), "window");
    title(member("name"));
    text_or_null(member("app_id"), app.app_id);
    append_chars(member("pid"), 1000 + static_cast<std::int64_t>(below(4000000)));
    text(member("shell"), app.shell);
    text_or_null(member("window_class"), app.window_class);
    rect(member("rect"), area);
    rect(member("geometry"), {0, 0, area.width - 4, area.height - 4});
    real(member("opacity"), 0.5 + unit() / 2);      // 16 or 17 significant digits
    real(member("frame_time"), unit() * 1e-6);      // an exponent below -5
    real(member("bytes_rendered"), unit() * 1e22);  // an exponent above 15
    boolean(member("focused"), chance(3));
    boolean(member("floating"), floating);
    boolean(member("fullscreen"), chance(2));
    boolean(member("urgent"), chance(5));
    member("marks") += chance(20) ? R"(["a","⭐ star \/ 2"])" : "[]";
    append_chars(member("serial"), next());  // half of them above 2^63
    append_chars(member("last_activity"),
                 -1 - static_cast<std::int64_t>(below(std::uint64_t{1} << 40)));
    append_chars(member("parent"), parent);
    member.end();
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
    Members member(out);
    append_chars(member("id"), id);
    text(member("type"), "split");
    text(member("orientation"), horizontal ? "horizontal" : "vertical");
    real(member("ratio"), 0.05 + 0.9 * unit());
    real(member("weight"), 0.1 * static_cast<double>(children + 1));  // 0.30000000000000004
    rect(member("rect"), area);
    boolean(member("focused"), false);
    member("children") += '[';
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
    out += ']';
    member.end();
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
