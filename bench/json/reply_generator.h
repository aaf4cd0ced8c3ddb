// A deterministic stand-in for kiv's answer to get_tree on a busy desktop, used to measure how
// fast replies are read and printed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace revori::bench {

// The reply {"success":true,"data":{...}} as one compact line ending in a line feed, at least
// `bytes` long and at most one workspace longer. The data is a tree of monitors, workspaces,
// horizontal and vertical splits and windows, grown by adding workspaces until the size is
// reached. Members come in the window manager's order, not sorted (kFixed: every object of a
// kind has its keys in one order), or each object's in an order drawn for it alone (kShuffled:
// the same members and values as kFixed, reordered); the strings hold raw
// non-ASCII text, emoji and the escapes \" \\ \n \t \/ \u00e9 and \ud83d\ude00; the numbers
// include doubles that need 17 significant digits, small and large exponents, integers above
// 2^63 and negative integers. The same `bytes` and `seed` always give the same text.
enum class Order { kFixed, kShuffled };
std::string generate_reply(std::size_t bytes, std::uint64_t seed, Order order = Order::kFixed);

}  // namespace revori::bench
