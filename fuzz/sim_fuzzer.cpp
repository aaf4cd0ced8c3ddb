// Fuzzes kiv-sim's request handling: the input is a session of request lines (split on line
// feeds) carried out one after the other on one fresh model, whose number of windows comes from
// the first byte. Any bytes must give, for every line, one line of valid JSON: an object whose
// "success" is a boolean and which carries an "error" string when it is false.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "property.h"
#include "protocol/protocol.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  revori::sim::Model model(data[0] % 12);
  std::string_view session(reinterpret_cast<const char*>(data + 1), size - 1);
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
