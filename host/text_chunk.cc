/*
 * Allocates and frees the reference-counted text blocks and builds the variants that point into
 * them. A chunk starts with its creator's reference, SharedText adds one per sharing variant, and
 * the last Release frees the memory.
 */
#include "host/text_chunk.h"

#include <cstring>
#include <new>
#include <string_view>

namespace host::detail {

TextChunk* TextChunk::Create(std::size_t capacity) {
  void* memory = ::operator new(sizeof(TextChunk) + capacity);
  return new (memory) TextChunk(capacity);
}

// Acquire-release ordering makes every other holder's use of the block happen before the free.
void TextChunk::Release() noexcept {
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    this->~TextChunk();
    ::operator delete(this);
  }
}

Variant SharedText(TextChunk& chunk, std::uint32_t offset, std::uint32_t length) {
  // The upper limit exists because the length is stored in two bytes below.
  if (length <= Variant::kShortCapacity || length > 0xFFFF) {
    return Variant(std::string_view(chunk.Data() + offset, length));
  }
  Variant v;
  v.kind_ = Variant::Tag::kChunkText;
  v.Store(&chunk);
  std::memcpy(v.storage_ + 8, &offset, 4);
  auto short_length = static_cast<std::uint16_t>(length);
  std::memcpy(v.storage_ + 12, &short_length, 2);
  chunk.AddRef();
  return v;
}

}  // namespace host::detail
