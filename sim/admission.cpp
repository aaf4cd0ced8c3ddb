/*
 * Keeps one entry per descriptor and two ordered sets that mirror the entries, so that the longest
 * waiter is the first pair of one set and the largest holder the last pair of the other. An update
 * finds the old pair by the value stored in the entry, so entry and set must change together. An
 * entry is dropped once it neither waits nor holds bytes.
 */
#include "sim/admission.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace revori::sim {

void Admission::waiting(int descriptor, Clock::time_point now) {
  // The old pair has to go first: inserting alone would leave the descriptor in the set under both
  // times.
  not_waiting(descriptor);
  entries_[descriptor].heard = now;
  waiting_.insert({now, descriptor});
}

void Admission::not_waiting(int descriptor) {
  auto found = entries_.find(descriptor);
  if (found == entries_.end() || !found->second.heard) return;
  waiting_.erase({*found->second.heard, descriptor});
  found->second.heard.reset();
  if (found->second.held == 0) entries_.erase(found);
}

std::optional<int> Admission::longest_waiting() const {
  if (waiting_.empty()) return std::nullopt;
  return waiting_.begin()->second;
}

void Admission::hold(int descriptor, std::size_t bytes) {
  auto found = entries_.find(descriptor);
  const std::size_t before = found == entries_.end() ? 0 : found->second.held;
  if (before == bytes) return;
  if (before > 0) by_held_.erase({before, descriptor});
  // With a total of 100, a change from 30 to 50 gives 100 - 30 + 50 = 120.
  held_total_ = held_total_ - before + bytes;
  if (bytes > 0) by_held_.insert({bytes, descriptor});
  Entry& entry = entries_[descriptor];
  entry.held = bytes;
  if (bytes == 0 && !entry.heard) entries_.erase(descriptor);
}

std::optional<int> Admission::over_budget() const {
  if (held_total_ <= budget_ || by_held_.empty()) return std::nullopt;
  return by_held_.rbegin()->second;
}

platform::Descriptor SpareDescriptor::open_spare() {
  return platform::Descriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC));
}

Result<SpareDescriptor> SpareDescriptor::take() {
  platform::Descriptor spare = open_spare();
  platform::Descriptor client_room = open_spare();
  if (spare.is_open() && client_room.is_open()) return SpareDescriptor(std::move(spare));
  const int error = errno;
  // These two codes mean that descriptors ran out, in the process or in the whole system; another
  // failure is reported with its own description.
  if (error != EMFILE && error != ENFILE) {
    return Failure{"cannot open /dev/null: " + platform::error_description(error)};
  }
  rlimit limit{};
  std::string told = "too few descriptors to serve a client";
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    told += ": the limit of open files is " + std::to_string(limit.rlim_cur) + " (ulimit -n)";
  }
  return Failure{told};
}

}  // namespace revori::sim
