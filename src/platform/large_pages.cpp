// Replaces the global allocation functions of the revori executable so that large blocks ask
// the kernel for transparent huge pages.
//
// A big reply is read into one growing buffer and parsed into a document about as large; every
// byte of both is freshly mapped memory, and on a virtual machine the page faults of touching
// it in 4 KiB pages cost about as much as the parsing itself. Marking a large block with
// MADV_HUGEPAGE before anything touches it lets the kernel back it with 2 MiB pages instead,
// where the system allows that (transparent_hugepage set to "madvise" or "always"); elsewhere
// the advice is ignored and nothing changes.
//
// What it buys on the 16 MB reply (revori get-tree against bench/json's json_peer; transparent
// huge pages on madvise; 16 December 2026): 77.1 against 86.9 ms wall time (hyperfine, 10
// alternating rounds of 8 runs), and 5,600 to 5,900 page faults against 10,836 with task-clock
// 56 to 58 ms against 62 (perf stat -r 20, mostly system time).
// One earlier measurement showed the same halving of the page faults with no gain in time, so
// the figure varies with the state of the kernel's memory; it has not gone below zero.
//
// Only the executable links this file: the sanitizers bring allocation functions of their own.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Below this a block spans too few huge pages for the advice to matter.
constexpr std::size_t kLargeBlock = std::size_t{4} << 20;

// Asks for huge pages for all of `block` that spans whole pages.
void advise_huge_pages(void* block, std::size_t size) {
  // madvise takes whole pages, which are 4 KiB on x86-64 but 16 or 64 KiB on some ARM kernels;
  // the page size comes from the process's start-up data, without a system call.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t begin = (first + page - 1) & ~(page - 1);
  const std::uintptr_t end = (first + size) & ~(page - 1);
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // advice only
}

// A block of `size` bytes, or null when there is no memory for it.
void* allocate(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr && size >= kLargeBlock) advise_huge_pages(block, size);
  return block;
}

// The standard's way when memory has run out: call the new-handler while there is one, and
// throw std::bad_alloc when there is none. Out of line, so that an allocation that succeeds
// costs no more for it: with this loop inline, a reply with keys shuffled takes 0.8 % more
// instructions (1 MB reply: 43.00 -> 43.35 per byte, bench/json/instructions.sh 1 shuffled).
[[gnu::noinline, gnu::cold]] void* allocate_after_new_handlers(std::size_t size) {
  for (;;) {
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
    if (void* block = allocate(size)) return block;
  }
}

}  // namespace

// The standard contracts: the throwing forms throw std::bad_alloc when memory runs out, so that
// a reply too large for memory ends the step that reads or holds it as a reported failure; the
// nothrow forms return null instead.
void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return allocate_after_new_handlers(size);
  if (size >= kLargeBlock) advise_huge_pages(block, size);
  return block;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
