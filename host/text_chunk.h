// TextChunk: a block of texts that a dataset shares with the variants it
// hands out. Internal to the framework library.
//
// Its owner (MemStorage) writes texts into it and hands out variants that
// refer to pieces of it instead of copying them; the block is freed when the
// owner and every such variant have let it go, so a variant read from a
// dataset outlives the dataset. The bytes a variant refers to must not
// change afterwards. The reference count is atomic: variants sharing one
// block may live on distinct threads.
#ifndef HOST_TEXT_CHUNK_H_
#define HOST_TEXT_CHUNK_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/variant.h"

namespace host::detail {

class TextChunk {
 public:
  // A block of `capacity` bytes, held once by the caller.
  static TextChunk* Create(std::size_t capacity);
  TextChunk(const TextChunk&) = delete;
  TextChunk& operator=(const TextChunk&) = delete;

  void AddRef() noexcept { references_.fetch_add(1, std::memory_order_relaxed); }
  // Frees the block with its last reference.
  void Release() noexcept;
  char* Data() noexcept { return reinterpret_cast<char*>(this + 1); }
  const char* Data() const noexcept { return reinterpret_cast<const char*>(this + 1); }
  std::size_t Capacity() const noexcept { return capacity_; }

 private:
  explicit TextChunk(std::size_t capacity) : capacity_(capacity) {}
  ~TextChunk() = default;

  std::atomic<std::uint32_t> references_{1};
  std::size_t capacity_;
};
// A variant finds a chunk's texts past this header (variant.h).
static_assert(sizeof(TextChunk) == kTextChunkHeader);

// A text variant of the `length` bytes at `offset` of `chunk`: one that
// shares them, holding a reference to the chunk, or (for texts of up to 14
// bytes, which a variant holds in place, and of 64 KiB or more) a copy.
Variant SharedText(TextChunk& chunk, std::uint32_t offset, std::uint32_t length);

}  // namespace host::detail

#endif  // HOST_TEXT_CHUNK_H_
