// Who is let go when kiv-sim runs short: of descriptors (the connection that has waited longest
// for its client makes room for a new one, and one descriptor is kept in reserve to tell a new
// client why it cannot be served when no connection waits), and of memory for unfinished
// requests (past the budget, the connection holding the most is let go).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "base/result.h"
#include "platform/platform.h"

namespace revori::sim {

class Admission {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Admission(std::size_t budget) : budget_(budget) {}

  // The connection on `descriptor` waits for its client, heard from at `now`; called again
  // whenever the client sends something.
  void waiting(int descriptor, Clock::time_point now);
  // It no longer waits for its client: it is busy answering, or gone.
  void not_waiting(int descriptor);
  // The connection that has waited longest for its client, if any does.
  std::optional<int> longest_waiting() const;

  // Counts `bytes` as the memory that the connection's unfinished request takes; 0 for none.
  void hold(int descriptor, std::size_t bytes);
  // While the unfinished requests together take more than the budget, the connection holding
  // the most, to be let go.
  std::optional<int> over_budget() const;

  // Forgets the connection on `descriptor`, which has closed.
  void forget(int descriptor) {
    not_waiting(descriptor);
    hold(descriptor, 0);
  }

 private:
  struct Entry {
    std::optional<Clock::time_point> heard;  // set while waiting for the client
    std::size_t held = 0;
  };
  std::size_t budget_;
  std::unordered_map<int, Entry> entries_;
  std::set<std::pair<Clock::time_point, int>> waiting_;  // by when each was last heard
  std::set<std::pair<std::size_t, int>> by_held_;        // those holding anything, by how much
  std::size_t held_total_ = 0;                           // the sum of every entry's `held`
};

// A descriptor kept open in reserve, so that kiv-sim can still accept a client, tell it that
// no descriptor is left, and close it, when every other descriptor is taken.
class SpareDescriptor {
 public:
  // Takes the spare, and checks that one more descriptor can be opened beside it: a server with
  // no room for a single client would report that it started and then serve nobody. The
  // failure is a complete message.
  static Result<SpareDescriptor> take();

  // Lets the spare go for as long as `use` runs (which may then open a descriptor), and takes
  // it again afterwards.
  template <class Use>
  void lend(Use use) {
    spare_.close();
    use();
    spare_ = open_spare();
  }

 private:
  explicit SpareDescriptor(platform::Descriptor spare) : spare_(std::move(spare)) {}
  static platform::Descriptor open_spare();

  platform::Descriptor spare_;
};

}  // namespace revori::sim
