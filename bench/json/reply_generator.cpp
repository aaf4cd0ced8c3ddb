#include "reply_generator.h"

#include <array>
#include <charconv>
#include <string_view>
#include <utility>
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

// Draws the orders of shuffled objects from a generator of its own, so that a shuffled reply
// holds the same members and values as the reply of the same seed in the fixed order.
class Shuffler {
 public:
  explicit Shuffler(std::uint64_t seed) : state_(seed) {}
  // A uniformly drawn permutation of 0 .. count - 1 (Fisher-Yates).
  std::vector<std::size_t> permutation(std::size_t count) {
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    for (std::size_t i = count; i > 1; --i) std::swap(order[i - 1], order[next() % i]);
    return order;
  }

 private:
  std::uint64_t next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::uint64_t state_;
};

// Opens an object in `out` and introduces each member with its key and the separating comma.
// With a shuffler, end() puts the members in an order drawn for this object alone.
class Members {
 public:
  Members(std::string& out, Shuffler* shuffler) : out_(out), shuffler_(shuffler) { out_ += '{'; }
  std::string& operator()(std::string_view key) {
    if (!starts_.empty()) out_ += ',';
    starts_.push_back(out_.size());
    text(out_, key);
    out_ += ':';
    return out_;
  }
  void end() {
    if (shuffler_ != nullptr && starts_.size() > 1) {
      std::vector<std::string_view> members;
      const std::string_view all = out_;
      for (std::size_t i = 0; i < starts_.size(); ++i) {
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : out_.size();
        members.push_back(all.substr(starts_[i], end - starts_[i]));
      }
      std::string shuffled;
      for (std::size_t index : shuffler_->permutation(members.size())) {
        if (!shuffled.empty()) shuffled += ',';
        shuffled += members[index];
      }
      out_.replace(starts_.front(), std::string::npos, shuffled);
    }
    out_ += '}';
  }

 private:
  std::string& out_;
  Shuffler* shuffler_;
  std::vector<std::size_t> starts_;  // where each member's key begins
};

// Writes the parts of a reply, drawing every choice from one seeded generator so that the text
// depends only on the seed.
class Writer {
 public:
  // `shuffler`: each object's members in an order of its own; null: in the fixed order.
  Writer(std::uint64_t seed, Shuffler* shuffler) : state_(seed), shuffler_(shuffler) {}

  void workspace(std::string& out, std::uint64_t number, const MonitorModel& monitor) {
    const std::uint64_t id = ++last_id_;
    Members member(out, shuffler_);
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
    Members gaps(member("gaps"), shuffler_);
    append_chars(gaps("inner"), 8);
    append_chars(gaps("outer"), -4);
    gaps.end();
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

  // A monitor whose workspaces are `workspaces`, the compact texts of the workspace objects
  // separated by commas.
  void monitor(std::string& out, const MonitorModel& monitor, bool focused, std::uint64_t id,
               std::string_view workspaces) {
    Members member(out, shuffler_);
    text(member("name"), monitor.name);
    append_chars(member("id"), id);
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
    out += workspaces;
    out += ']';
    member.end();
  }

  // The root of the tree, holding `monitors`, the compact texts of the monitor objects
  // separated by commas.
  void root(std::string& out, std::string_view monitors) {
    Members member(out, shuffler_);
    text(member("type"), "root");
    append_chars(member("id"), 1);
    text(member("name"), "root");
    text(member("version"), R"(0.4.1 (\u00e9dition \ud83d\ude00))");
    member("config_path") += "null";
    rect(member("rect"), {-2560, -360, 6528, 1800});
    member("monitors") += '[';
    out += monitors;
    out += ']';
    member("scratchpad") += "[]";
    append_chars(member("focused_window"), 2);
    member.end();
  }

  // The whole reply but its line feed: {"success":true,"data":root}.
  void reply(std::string& out, std::string_view monitors) {
    Members member(out, shuffler_);
    boolean(member("success"), true);
    root(member("data"), monitors);
    member.end();
  }

  std::uint64_t next_id() { return ++last_id_; }

 private:
  void rect(std::string& out, const Rect& r) {
    Members member(out, shuffler_);
    append_chars(member("x"), r.x);
    append_chars(member("y"), r.y);
    append_chars(member("width"), r.width);
    append_chars(member("height"), r.height);
    member.end();
  }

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
    Members member(out, shuffler_);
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
    Members member(out, shuffler_);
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
  Shuffler* shuffler_;
  std::uint64_t last_id_ = 1;  // 1 is the root
};

}  // namespace

std::string generate_reply(std::size_t bytes, std::uint64_t seed, Order order) {
  // The shuffles draw from a generator of their own, seeded apart from the values'.
  Shuffler shuffler(~seed);
  Writer writer(seed, order == Order::kShuffled ? &shuffler : nullptr);
  std::vector<std::uint64_t> monitor_ids;
  for (std::size_t i = 0; i < kMonitors.size(); ++i) monitor_ids.push_back(writer.next_id());
  // What the reply takes besides the workspaces, and a comma between two of them.
  std::size_t total = 0;
  {
    std::string monitors;
    for (std::size_t i = 0; i < kMonitors.size(); ++i) {
      if (i != 0) monitors += ',';
      Writer(seed, nullptr).monitor(monitors, kMonitors[i], i == 1, monitor_ids[i], "");
    }
    std::string reply;
    Writer(seed, nullptr).reply(reply, monitors);
    total = reply.size() + 1;
  }

  // Workspaces go to the monitors in turn until the reply is long enough.
  std::vector<std::string> workspaces(kMonitors.size());
  for (std::uint64_t number = 1; total < bytes; ++number) {
    const std::size_t which = (number - 1) % kMonitors.size();
    std::string& out = workspaces[which];
    const std::size_t before = out.size();
    if (!out.empty()) out += ',';
    writer.workspace(out, number, kMonitors[which]);
    total += out.size() - before;
  }

  std::string monitors;
  for (std::size_t i = 0; i < kMonitors.size(); ++i) {
    if (i != 0) monitors += ',';
    writer.monitor(monitors, kMonitors[i], i == 1, monitor_ids[i], workspaces[i]);
  }
  std::string reply;
  reply.reserve(total);
  writer.reply(reply, monitors);
  reply += '\n';
  return reply;
}

}  // namespace revori::bench
