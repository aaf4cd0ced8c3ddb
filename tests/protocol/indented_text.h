// The indented text of a value as revori prints it: gathered from the streaming writer.
#pragma once

#include <string>
#include <string_view>

#include "protocol/protocol.h"

namespace revori::protocol::testing {

inline std::string indented_text(Value value) {
  struct Gathering : TextSink {
    std::string text;
    bool write(std::string_view block) override {
      text += block;
      return true;
    }
  } sink;
  (void)write_indented(value, sink);
  return sink.text;
}

}  // namespace revori::protocol::testing
