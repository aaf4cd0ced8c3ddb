// Rectangles, directions and the choice of a neighbour by geometry: the spatial rules that focus,
// swap and focus-monitor share.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace revori::sim {

struct Rect {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;

  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class Direction : std::uint8_t { kLeft, kRight, kUp, kDown };

// "left", "right", "up" or "down", exactly; nothing for any other word.
std::optional<Direction> direction_named(std::string_view word);

// Left and right move along the horizontal axis, up and down along the vertical one.
bool is_horizontal(Direction direction);

// The index of the rectangle in `candidates` that lies wholly beyond `from`'s edge in
// `direction` and shares some extent with it on the other axis, nearest first; among equally
// near ones the one sharing more, then the one further up or left. Nothing when none qualifies.
// The entry at `skip` (the rectangle itself) is never chosen.
std::optional<std::size_t> neighbour(const Rect& from, Direction direction,
                                     std::span<const Rect> candidates, std::size_t skip);

}  // namespace revori::sim
