// A growable array of 64-bit words, the storage of a document's entries.
//
// It grows with realloc rather than by allocate-copy-free as std::vector does: a large block is
// then moved by remapping its pages, so a document of many megabytes is never held twice while
// it grows, and peak memory stays close to what the document needs. Growing by a new block and
// a copy instead costs 1.1 % more instructions per reply (16 MB reply: 24.01 -> 24.27 per byte,
// bench/json/instructions.sh).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace revori::protocol::detail {

class Words {
 public:
  Words() = default;
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;
  Words(Words&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  Words& operator=(Words&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  ~Words() { std::free(data_); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint64_t* data() { return data_; }
  const std::uint64_t* data() const { return data_; }
  std::uint64_t& operator[](std::size_t i) { return data_[i]; }
  std::uint64_t operator[](std::size_t i) const { return data_[i]; }
  std::uint64_t back() const { return data_[size_ - 1]; }

  void push_back(std::uint64_t word) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = word;
  }
  void append(const std::uint64_t* words, std::size_t count) {
    if (capacity_ - size_ < count) grow(size_ + count);
    if (count > 0) std::memcpy(data_ + size_, words, count * sizeof *words);
    size_ += count;
  }
  // Adds `count` words, left for the caller to write, and returns the first of them.
  std::uint64_t* extend(std::size_t count) {
    if (capacity_ - size_ < count) grow(size_ + count);
    size_ += count;
    return data_ + size_ - count;
  }
  // Makes room for `capacity` words in all. Room never written costs address space only.
  void reserve(std::size_t capacity) {
    if (capacity > capacity_) grow(capacity);
  }
  // Keeps the first `size` words; `size` is at most size().
  void truncate(std::size_t size) { size_ = size; }
  void clear() { size_ = 0; }

 private:
  void grow(std::size_t needed) {
    std::size_t capacity = capacity_ < 64 ? 64 : capacity_ * 2;
    if (capacity < needed) capacity = needed;
    void* data = std::realloc(data_, capacity * sizeof *data_);
    if (data == nullptr) throw std::bad_alloc();
    data_ = static_cast<std::uint64_t*>(data);
    capacity_ = capacity;
  }

  std::uint64_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace revori::protocol::detail
