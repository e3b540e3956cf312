/*
 * Keeps a dataset's rows as raw bytes in fixed-size blocks, and its texts in separate chunks that
 * rows point to by a 4-byte id. Layout turns the column widths into slot offsets, and readers and
 * writers rely on those offsets, so a change of width has to rewrite the stored rows, as Widen
 * does. A text passes from SetText through the column's dictionary to Store, which gives out ids
 * in the order texts arrive. Setting a value leaves the null flag as it was.
 */
#include "host/mem_storage.h"

#include <limits>
#include <utility>

#include "host/exceptions.h"

namespace host::detail {

namespace {

constexpr std::size_t kChunkSize = 1 << 16;
constexpr std::size_t kDictionaryLimit = 4096;

}  // namespace

MemStorage::~MemStorage() {
  for (const Chunk& chunk : chunks_) chunk.block->Release();
}

void MemStorage::AddColumn(FieldKind kind) {
  Column column;
  column.kind = kind;
  // Integers start narrow and texts hold only an id, so both take 4 bytes; SetInteger widens an
  // integer column on demand.
  column.width = kind == FieldKind::kInteger || kind == FieldKind::kText ? 4 : 8;
  columns_.push_back(std::move(column));
  Layout();
}

void MemStorage::Append() {
  // True for records 0, 4096, 8192 and so on, when the previous block is full. The new block is
  // uninitialized, so each record is cleared as it is appended.
  if ((records_ & kBlockMask) == 0) {
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(record_size_ << kBlockShift));
  }
  std::byte* record = Record(records_);
  std::memset(record, 0, record_size_);
  std::memset(record + nulls_offset_, 0xFF, NullBytes());
  ++records_;
}

void MemStorage::SetInteger(std::uint32_t r, int field, std::int64_t value) {
  // For example, 2147483647 still fits the narrow slot, while 2147483648 widens the whole column
  // first.
  if (ColumnAt(field).width == 4 && (value < std::numeric_limits<std::int32_t>::min() ||
                                     value > std::numeric_limits<std::int32_t>::max())) {
    Widen(field);
  }
  // Looked up only after Widen, which changes offsets and replaces the blocks; a slot address
  // taken earlier would dangle.
  const Column& column = ColumnAt(field);
  std::byte* slot = Record(r) + column.offset;
  if (column.width == 4) {
    auto narrow = static_cast<std::int32_t>(value);
    std::memcpy(slot, &narrow, 4);
  } else {
    std::memcpy(slot, &value, 8);
  }
}

Variant MemStorage::TextVariant(std::uint32_t r, int field) const {
  const TextRef& ref = texts_[TextId(r, field)];
  return SharedText(*chunks_[ref.chunk].block, ref.offset, ref.length);
}

void MemStorage::SetText(std::uint32_t r, int field, std::string_view value) {
  Column& column = columns_[static_cast<std::size_t>(field)];
  std::uint32_t id = kNoText;
  // Runs of equal texts skip the hash lookup here, and this is the only reuse left once the
  // dictionary is dropped.
  if (column.last_text != kNoText && TextOf(column.last_text) == value) {
    id = column.last_text;
  } else if (!column.dictionary_full) {
    auto it = column.dictionary.find(value);
    if (it != column.dictionary.end()) {
      id = it->second;
    } else {
      id = Store(value);
      if (column.dictionary.size() < kDictionaryLimit) {
        // The key views the stored bytes, not the caller's, which may not outlive the call.
        column.dictionary.emplace(TextOf(id), id);
      } else {
        // Reached by the 4097th distinct text. Ids already given out stay valid, because they
        // index texts_ and not the dictionary.
        column.dictionary_full = true;
        column.dictionary = {};
      }
    }
  } else {
    id = Store(value);
  }
  column.last_text = id;
  std::memcpy(Record(r) + column.offset, &id, 4);
}

std::size_t MemStorage::MemoryUsage() const {
  std::size_t bytes = blocks_.size() * (record_size_ << kBlockShift);
  for (const auto& chunk : chunks_) bytes += chunk.block->Capacity();
  bytes += texts_.capacity() * sizeof(TextRef);
  return bytes;
}

// Slots in field order, 8-byte slots first so that they stay aligned.
void MemStorage::Layout() {
  std::uint32_t offset = 0;
  for (Column& column : columns_) {
    if (column.width == 8) {
      column.offset = offset;
      offset += 8;
    }
  }
  for (Column& column : columns_) {
    if (column.width == 4) {
      column.offset = offset;
      offset += 4;
    }
  }
  nulls_offset_ = offset;
  // Rounded up to 8 so the next record's wide slots stay aligned. An integer, a number and a text
  // give offsets 8, 0 and 12, flags at 16 and a size of 24.
  record_size_ = (offset + NullBytes() + 7) / 8 * 8;
}

// Gives an integer field 8-byte slots, moving every stored record.
void MemStorage::Widen(int field) {
  // Layout overwrites the offsets, so the old ones are saved first to find each value in the old
  // blocks.
  std::vector<Column> old_columns;
  for (const Column& column : columns_) {
    Column copy;
    copy.kind = column.kind;
    copy.offset = column.offset;
    copy.width = column.width;
    old_columns.push_back(std::move(copy));
  }
  const std::size_t old_size = record_size_;
  const std::uint32_t old_nulls = nulls_offset_;
  columns_[static_cast<std::size_t>(field)].width = 8;
  Layout();
  std::vector<std::unique_ptr<std::byte[]>> old_blocks = std::move(blocks_);
  blocks_.clear();
  for (std::size_t b = 0; b < old_blocks.size(); ++b) {
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(record_size_ << kBlockShift));
  }
  for (std::uint32_t r = 0; r < records_; ++r) {
    const std::byte* from =
        old_blocks[r >> kBlockShift].get() + static_cast<std::size_t>(r & kBlockMask) * old_size;
    std::byte* to = Record(r);
    std::memset(to, 0, record_size_);
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const Column& was = old_columns[c];
      const Column& now = columns_[c];
      // Slots of unchanged width may still move: widening the first of two integers shifts the
      // second from offset 4 to 8.
      if (was.width == now.width) {
        std::memcpy(to + now.offset, from + was.offset, now.width);
      } else {
        std::int32_t narrow;
        std::memcpy(&narrow, from + was.offset, 4);
        std::int64_t wide = narrow;
        std::memcpy(to + now.offset, &wide, 8);
      }
    }
    std::memcpy(to + nulls_offset_, from + old_nulls, NullBytes());
  }
}

std::uint32_t MemStorage::Store(std::string_view value) {
  // Keeps every id below kNoText, and lengths within 32 bits.
  if (texts_.size() >= kNoText - 1 || value.size() > 0xFFFFFFFFu) {
    throw EDatabaseError("Too many texts for one dataset");
  }
  // Only the last chunk is tried. A text of 70,000 bytes gets a chunk of that size, and an empty
  // text fits even a full one.
  if (chunks_.empty() || chunks_.back().block->Capacity() - chunks_.back().used < value.size()) {
    std::size_t capacity = value.size() > kChunkSize ? value.size() : kChunkSize;
    chunks_.push_back(Chunk{TextChunk::Create(capacity), 0});
  }
  Chunk& chunk = chunks_.back();
  if (!value.empty()) std::memcpy(chunk.block->Data() + chunk.used, value.data(), value.size());
  texts_.push_back(TextRef{static_cast<std::uint32_t>(chunks_.size() - 1),
                           static_cast<std::uint32_t>(chunk.used),
                           static_cast<std::uint32_t>(value.size())});
  chunk.used += value.size();
  return static_cast<std::uint32_t>(texts_.size() - 1);
}

}  // namespace host::detail
