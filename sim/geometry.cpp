/*
 * Turns direction words into values and picks the rectangle next to another one in a direction.
 * neighbour ranks each candidate by what gap and shared_extent measure, and the lowest rank wins.
 */
#include "sim/geometry.h"

#include <algorithm>
#include <tuple>

namespace revori::sim {

std::optional<Direction> direction_named(std::string_view word) {
  if (word == "left") return Direction::kLeft;
  if (word == "right") return Direction::kRight;
  if (word == "up") return Direction::kUp;
  if (word == "down") return Direction::kDown;
  return std::nullopt;
}

bool is_horizontal(Direction direction) {
  return direction == Direction::kLeft || direction == Direction::kRight;
}

namespace {

// How far two spans overlap: 0 to 100 and 50 to 150 give min(100, 150) - max(0, 50) = 50. Spans
// that merely touch give 0, separate ones a negative number.
std::int64_t shared_extent(std::int64_t a_start, std::int64_t a_size, std::int64_t b_start,
                           std::int64_t b_size) {
  return std::min(a_start + a_size, b_start + b_size) - std::max(a_start, b_start);
}

// The gap between `from`'s edge and `to`'s facing edge, negative when `to` is not wholly beyond.
std::int64_t gap(const Rect& from, const Rect& to, Direction direction) {
  switch (direction) {
    case Direction::kLeft:
      return from.x - (to.x + to.width);
    case Direction::kRight:
      return to.x - (from.x + from.width);
    case Direction::kUp:
      return from.y - (to.y + to.height);
    case Direction::kDown:
      return to.y - (from.y + from.height);
  }
  // No named direction gets here; being negative, the value makes neighbour pass the candidate
  // over.
  return -1;
}

}  // namespace

std::optional<std::size_t> neighbour(const Rect& from, Direction direction,
                                     std::span<const Rect> candidates, std::size_t skip) {
  std::optional<std::size_t> best;
  // Smaller is better: gap, then more shared extent, then position on the other axis.
  std::tuple<std::int64_t, std::int64_t, std::int64_t> best_rank;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i == skip) continue;
    const Rect& to = candidates[i];
    std::int64_t distance = gap(from, to, direction);
    std::int64_t shared = is_horizontal(direction)
                              ? shared_extent(from.y, from.height, to.y, to.height)
                              : shared_extent(from.x, from.width, to.x, to.width);
    // Rectangles with touching edges have gap 0 and qualify; those that meet just at a corner
    // share 0 and do not.
    if (distance < 0 || shared <= 0) continue;
    auto rank = std::make_tuple(distance, -shared, is_horizontal(direction) ? to.y : to.x);
    // The comparison is strict, so of candidates equal in all three parts the first in the list
    // stays.
    if (!best || rank < best_rank) {
      best = i;
      best_rank = rank;
    }
  }
  return best;
}

}  // namespace revori::sim
