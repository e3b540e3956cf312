// MemStorage: the record storage behind a MemDataSet. Internal to the
// framework library: modules and hosts see only the DataSet interface.
//
// Each record is one block of fixed slots, in field order with the 8-byte
// slots first: 4-byte integers (widened to 8 bytes for a field once a value
// needs it, which moves every stored record), 8-byte numbers, 4-byte text
// ids, then one null flag per field. Records are kept 4096 to a block, so
// that appending never moves what is stored and reading a record costs one
// or two cache lines however many fields it has.
//
// Texts are written once into 64 KiB chunks that variants may share and
// are referred to by id. A field's texts are interned while it has at most
// 4096 distinct ones (a company name costs 4 bytes a record); past that,
// only a text equal to the previous record's is reused.
//
// The caller checks what the storage does not: field positions and record
// numbers in range, and values of the field's kind.
#ifndef HOST_MEM_STORAGE_H_
#define HOST_MEM_STORAGE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/dataset.h"
#include "host/text_chunk.h"
#include "host/variant.h"

namespace host::detail {

class MemStorage {
 public:
  MemStorage() = default;
  MemStorage(const MemStorage&) = delete;
  MemStorage& operator=(const MemStorage&) = delete;
  ~MemStorage();

  // Adds a field after the last; only while no record is stored.
  void AddColumn(FieldKind kind);
  FieldKind KindAt(int field) const { return ColumnAt(field).kind; }
  std::uint32_t Records() const { return records_; }

  // Appends a record whose fields are all null.
  void Append();

  bool IsNull(std::uint32_t r, int field) const {
    const std::byte* nulls = Record(r) + nulls_offset_;
    return (static_cast<unsigned>(nulls[field >> 3]) >> (field & 7) & 1u) != 0;
  }
  void SetNull(std::uint32_t r, int field, bool is_null) {
    std::byte& bits = Record(r)[nulls_offset_ + static_cast<std::size_t>(field >> 3)];
    const auto mask = static_cast<std::byte>(1u << (field & 7));
    bits = is_null ? (bits | mask) : (bits & ~mask);
  }

  // The values of record `r` by the field's kind; they do not touch the
  // null flag, which the caller sets.
  std::int64_t Integer(std::uint32_t r, int field) const {
    const Column& column = ColumnAt(field);
    const std::byte* slot = Record(r) + column.offset;
    if (column.width == 4) {
      std::int32_t value;
      std::memcpy(&value, slot, 4);
      return value;
    }
    std::int64_t value;
    std::memcpy(&value, slot, 8);
    return value;
  }
  void SetInteger(std::uint32_t r, int field, std::int64_t value);

  double Number(std::uint32_t r, int field) const {
    double value;
    std::memcpy(&value, Record(r) + ColumnAt(field).offset, 8);
    return value;
  }
  void SetNumber(std::uint32_t r, int field, double value) {
    std::memcpy(Record(r) + ColumnAt(field).offset, &value, 8);
  }

  // The text of a field that was set; valid as long as the storage.
  std::string_view Text(std::uint32_t r, int field) const { return TextOf(TextId(r, field)); }
  // The text as a variant that shares the stored bytes and outlives the
  // storage.
  Variant TextVariant(std::uint32_t r, int field) const;
  // EDatabaseError when the storage holds 2^32 - 2 texts already.
  void SetText(std::uint32_t r, int field, std::string_view value);

  // Asks the processor for record `r`, about to be read.
  void Prefetch(std::uint32_t r) const {
    const std::byte* record = Record(r);
    __builtin_prefetch(record);
    __builtin_prefetch(record + record_size_ - 1);
  }

  // Approximate bytes held by records and texts.
  std::size_t MemoryUsage() const;

 private:
  static constexpr std::uint32_t kNoText = 0xFFFFFFFFu;

  struct Column {
    FieldKind kind;
    std::uint32_t offset = 0;  // of the slot within a record
    std::uint8_t width = 4;    // 4 or 8 bytes
    // Distinct texts seen so far, while they are few; a field with many
    // distinct texts only reuses the text of the previous record.
    std::unordered_map<std::string_view, std::uint32_t> dictionary;
    bool dictionary_full = false;
    std::uint32_t last_text = kNoText;
  };
  struct Chunk {
    TextChunk* block;  // held once by this storage
    std::size_t used;
  };
  struct TextRef {
    std::uint32_t chunk;
    std::uint32_t offset;
    std::uint32_t length;
  };

  static constexpr std::uint32_t kBlockShift = 12;  // 4096 records a block
  static constexpr std::uint32_t kBlockMask = (1u << kBlockShift) - 1;

  const Column& ColumnAt(int field) const { return columns_[static_cast<std::size_t>(field)]; }
  std::uint32_t TextId(std::uint32_t r, int field) const {
    std::uint32_t id;
    std::memcpy(&id, Record(r) + ColumnAt(field).offset, 4);
    return id;
  }
  std::string_view TextOf(std::uint32_t id) const {
    const TextRef& ref = texts_[id];
    return std::string_view(chunks_[ref.chunk].block->Data() + ref.offset, ref.length);
  }
  std::size_t NullBytes() const { return (columns_.size() + 7) / 8; }
  std::byte* Record(std::uint32_t r) {
    return blocks_[r >> kBlockShift].get() +
           static_cast<std::size_t>(r & kBlockMask) * record_size_;
  }
  const std::byte* Record(std::uint32_t r) const {
    return blocks_[r >> kBlockShift].get() +
           static_cast<std::size_t>(r & kBlockMask) * record_size_;
  }

  void Layout();
  void Widen(int field);
  std::uint32_t Store(std::string_view value);

  std::vector<Column> columns_;
  std::size_t record_size_ = 8;
  std::uint32_t nulls_offset_ = 0;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::uint32_t records_ = 0;
  std::vector<Chunk> chunks_;
  std::vector<TextRef> texts_;  // by text id
};

}  // namespace host::detail

#endif  // HOST_MEM_STORAGE_H_
