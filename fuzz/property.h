// The one check every fuzz target makes: a broken property prints what failed and the input's
// context, then aborts, so that libFuzzer keeps the input as a reproducer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

inline void require(bool condition, const char* what, std::string_view context) {
  if (condition) return;
  std::fprintf(stderr, "property failed: %s\ncontext: %.*s\n", what,
               static_cast<int>(context.size()), context.data());
  std::abort();
}
