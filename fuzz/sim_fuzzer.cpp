// Fuzzes kiv-sim's request handling: the input is a session of request lines (split on line
// feeds) carried out one after the other on one model. Any bytes must give, for every line, one
// line of valid JSON: an object whose "success" is a boolean and which carries an "error" string
// when it is false.
//
// A first byte below 0x80 gives a fresh model with that many windows, modulo 12. From 0x80 on,
// the bytes up to the first NUL are a layout (--layout) and the session follows the NUL: the
// layout is either refused with a one-line message, or its model's queries, saved as a layout
// again, start a model that answers every query alike.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "cli/cli.h"
#include "property.h"
#include "protocol/protocol.h"
#include "sim/layout.h"
#include "sim/model.h"
#include "sim/request.h"

namespace {

using revori::protocol::Kind;

void check_reply(const revori::sim::Reply& reply, std::string_view line) {
  require(reply.text.find('\n') == std::string::npos, "a reply spans several lines", reply.text);
  require(revori::utf8::is_valid(reply.text), "a reply is not UTF-8", reply.text);
  auto parsed = revori::protocol::parse(reply.text);
  require(parsed.ok(), "a reply is not JSON", reply.text);
  const auto root = parsed.value().root();
  const auto success = root.find("success");
  require(root.kind() == Kind::kObject && success && success->kind() == Kind::kBoolean,
          "a reply without a boolean success", reply.text);
  if (!success->as_boolean()) {
    const auto error = root.find("error");
    require(error && error->kind() == Kind::kString, "a refusal without a reason", reply.text);
  }
  require(!reply.stop || success->as_boolean(), "a refused request stops the server", line);
}

std::string query(revori::sim::Model& model, std::string_view command) {
  return revori::sim::handle_request(model, R"({"command":")" + std::string(command) + R"("})")
      .text;
}

// The wire names of the queries of revori's command table.
std::vector<std::string> query_names() {
  std::vector<std::string> names;
  for (const revori::cli::SubcommandDef& subcommand : revori::cli::build_cli().subcommands) {
    if (subcommand.kind == revori::cli::SubcommandKind::kQuery) {
      names.push_back(revori::protocol::wire_name(subcommand.name));
    }
  }
  return names;
}

// The layout that the documented jq one-liner makes of the model's replies.
std::string layout_of(revori::sim::Model& model) {
  std::string out = "{";
  const std::string_view parts[][2] = {
      {"monitors", "get_monitors"}, {"workspaces", "get_workspaces"}, {"tree", "get_tree"}};
  for (const auto& part : parts) {
    auto reply = revori::protocol::parse(query(model, part[1]));
    if (out.size() > 1) out += ',';
    out += "\"" + std::string(part[0]) + "\":" +
           revori::protocol::compact_text(*reply.value().root().find("data"));
  }
  return out + "}";
}

// The model the layout describes, checked to survive being saved and read again; nothing when
// the layout is refused.
std::optional<revori::sim::Model> model_of_layout(std::string_view layout) {
  revori::Result<revori::sim::Model> read = revori::sim::read_layout(layout);
  if (!read.ok()) {
    require(!read.message().empty() && read.message().find('\n') == std::string::npos,
            "a refused layout without a one-line reason", layout);
    return std::nullopt;
  }
  revori::sim::Model& model = read.value();
  const std::string saved = layout_of(model);
  revori::Result<revori::sim::Model> again = revori::sim::read_layout(saved);
  require(again.ok(), "a saved layout is refused", saved);
  for (const std::string& command : query_names()) {
    require(query(again.value(), command) == query(model, command),
            "a saved layout answers otherwise", saved);
  }
  return std::move(read).value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::optional<revori::sim::Model> made;
  if (data[0] < 0x80) {
    made.emplace(data[0] % 12);
  } else {
    const std::size_t end = rest.find('\0');
    made = model_of_layout(rest.substr(0, end));
    if (!made) return 0;
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  revori::sim::Model& model = *made;
  std::string_view session = rest;
  while (true) {
    const std::size_t feed = session.find('\n');
    const std::string_view line = session.substr(0, feed);
    check_reply(revori::sim::handle_request(model, line), line);
    if (feed == std::string_view::npos) break;
    session.remove_prefix(feed + 1);
  }
  (void)model.sketch();
  return 0;
}
