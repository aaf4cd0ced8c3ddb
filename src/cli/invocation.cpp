#include "cli/cli.h"

namespace revori::cli {
namespace {

template <typename T, typename Entries>
std::optional<T> find_value(const Entries& entries, std::size_t count, std::string_view id) {
  for (std::size_t i = 0; i < count; ++i) {
    if (entries[i].id != id) continue;
    if (const T* value = std::get_if<T>(&entries[i].value)) return *value;
  }
  return std::nullopt;
}

}  // namespace

void Invocation::add(std::string_view id,
                     std::variant<std::string_view, std::uint64_t, float> value) {
  // The definition gives no subcommand more than kMaxValues arguments; a further value would be
  // a programming error, and dropping it keeps the lookup total.
  if (value_count_ < kMaxValues) values_[value_count_++] = Entry{id, value};
}

std::optional<std::string_view> Invocation::text(std::string_view id) const {
  return find_value<std::string_view>(values_, value_count_, id);
}

std::optional<std::uint64_t> Invocation::unsigned_integer(std::string_view id) const {
  return find_value<std::uint64_t>(values_, value_count_, id);
}

std::optional<float> Invocation::float32(std::string_view id) const {
  return find_value<float>(values_, value_count_, id);
}

}  // namespace revori::cli
