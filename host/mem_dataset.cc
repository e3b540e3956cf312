#include "host/mem_dataset.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "host/exceptions.h"
#include "host/text.h"

namespace host {

namespace detail {

// Record blocks and text chunks of a MemDataSet.
class MemStorage {
 public:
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
  static constexpr std::uint32_t kNoText = 0xFFFFFFFFu;

  void AddColumn(FieldKind kind) {
    Column column;
    column.kind = kind;
    column.width = kind == FieldKind::kInteger || kind == FieldKind::kText ? 4 : 8;
    columns_.push_back(std::move(column));
    Layout();
  }

  const Column& ColumnAt(int field) const { return columns_[static_cast<std::size_t>(field)]; }
  std::uint32_t Records() const { return records_; }

  void Append() {
    if ((records_ & kBlockMask) == 0) {
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(record_size_ << kBlockShift));
    }
    std::byte* record = Record(records_);
    std::memset(record, 0, record_size_);
    std::memset(record + nulls_offset_, 0xFF, NullBytes());
    ++records_;
  }

  bool IsNull(std::uint32_t r, int field) const {
    const std::byte* nulls = Record(r) + nulls_offset_;
    return (static_cast<unsigned>(nulls[field >> 3]) >> (field & 7) & 1u) != 0;
  }
  void SetNull(std::uint32_t r, int field, bool is_null) {
    std::byte& bits = Record(r)[nulls_offset_ + static_cast<std::size_t>(field >> 3)];
    const auto mask = static_cast<std::byte>(1u << (field & 7));
    bits = is_null ? (bits | mask) : (bits & ~mask);
  }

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
  void SetInteger(std::uint32_t r, int field, std::int64_t value) {
    if (ColumnAt(field).width == 4 && (value < std::numeric_limits<std::int32_t>::min() ||
                                       value > std::numeric_limits<std::int32_t>::max())) {
      Widen(field);
    }
    const Column& column = ColumnAt(field);
    std::byte* slot = Record(r) + column.offset;
    if (column.width == 4) {
      auto narrow = static_cast<std::int32_t>(value);
      std::memcpy(slot, &narrow, 4);
    } else {
      std::memcpy(slot, &value, 8);
    }
  }

  double Number(std::uint32_t r, int field) const {
    double value;
    std::memcpy(&value, Record(r) + ColumnAt(field).offset, 8);
    return value;
  }
  void SetNumber(std::uint32_t r, int field, double value) {
    std::memcpy(Record(r) + ColumnAt(field).offset, &value, 8);
  }

  MemStorage() = default;
  MemStorage(const MemStorage&) = delete;
  MemStorage& operator=(const MemStorage&) = delete;
  ~MemStorage() {
    for (const Chunk& chunk : chunks_) chunk.block->Release();
  }

  std::string_view Text(std::uint32_t r, int field) const { return TextOf(TextId(r, field)); }
  // The text as a variant that shares the stored bytes.
  Variant TextVariant(std::uint32_t r, int field) const {
    const TextRef& ref = texts_[TextId(r, field)];
    return Variant::SharedText(*chunks_[ref.chunk].block, ref.offset, ref.length);
  }
  void SetText(std::uint32_t r, int field, std::string_view value) {
    Column& column = columns_[static_cast<std::size_t>(field)];
    std::uint32_t id = kNoText;
    if (column.last_text != kNoText && TextOf(column.last_text) == value) {
      id = column.last_text;
    } else if (!column.dictionary_full) {
      auto it = column.dictionary.find(value);
      if (it != column.dictionary.end()) {
        id = it->second;
      } else {
        id = Store(value);
        if (column.dictionary.size() < kDictionaryLimit) {
          column.dictionary.emplace(TextOf(id), id);
        } else {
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

  std::size_t MemoryUsage() const {
    std::size_t bytes = blocks_.size() * (record_size_ << kBlockShift);
    for (const auto& chunk : chunks_) bytes += chunk.block->Capacity();
    bytes += texts_.capacity() * sizeof(TextRef);
    return bytes;
  }

 private:
  static constexpr std::uint32_t kBlockShift = 12;  // 4096 records a block
  static constexpr std::uint32_t kBlockMask = (1u << kBlockShift) - 1;
  static constexpr std::size_t kChunkSize = 1 << 16;
  static constexpr std::size_t kDictionaryLimit = 4096;

  struct Chunk {
    TextChunk* block;  // held once by this storage
    std::size_t used;
  };
  struct TextRef {
    std::uint32_t chunk;
    std::uint32_t offset;
    std::uint32_t length;
  };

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

  // Slots in field order, 8-byte slots first so that they stay aligned.
  void Layout() {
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
    record_size_ = (offset + NullBytes() + 7) / 8 * 8;
  }

  // Gives an integer field 8-byte slots, moving every stored record.
  void Widen(int field) {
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

  std::uint32_t Store(std::string_view value) {
    if (texts_.size() >= kNoText - 1 || value.size() > 0xFFFFFFFFu) {
      throw EDatabaseError("Too many texts for one dataset");
    }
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

  std::vector<Column> columns_;
  std::size_t record_size_ = 8;
  std::uint32_t nulls_offset_ = 0;
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::uint32_t records_ = 0;
  std::vector<Chunk> chunks_;
  std::vector<TextRef> texts_;  // by text id
};

}  // namespace detail

using detail::MemStorage;

namespace {

// A value in the one form that equality and hashing use: integral numbers as
// 64-bit integers, other numbers as doubles, texts as bytes.
struct Canonical {
  enum Kind : std::uint8_t { kNull, kInteger, kReal, kText } kind = kNull;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

Canonical CanonicalNumber(double value) {
  Canonical c;
  if (std::isfinite(value) && value == std::trunc(value) && value >= -9223372036854775808.0 &&
      value < 9223372036854775808.0) {
    c.kind = Canonical::kInteger;
    c.integer = static_cast<std::int64_t>(value);
  } else {
    c.kind = Canonical::kReal;
    c.real = value;
  }
  return c;
}

bool operator==(const Canonical& a, const Canonical& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Canonical::kNull:
      return true;
    case Canonical::kInteger:
      return a.integer == b.integer;
    case Canonical::kReal:
      return std::bit_cast<std::uint64_t>(a.real) == std::bit_cast<std::uint64_t>(b.real);
    case Canonical::kText:
      return a.text == b.text;
  }
  return false;
}

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

std::uint64_t Hash(const Canonical& c) {
  switch (c.kind) {
    case Canonical::kNull:
      return 0x5bd1e995;
    case Canonical::kInteger:
      return Mix(static_cast<std::uint64_t>(c.integer));
    case Canonical::kReal:
      return Mix(std::bit_cast<std::uint64_t>(c.real) ^ 0x1234567);
    case Canonical::kText:
      return std::hash<std::string_view>()(c.text);
  }
  return 0;
}

// A key value in the canonical form of a field of `kind`; false when no
// value of that field can equal it. `storage` keeps converted texts alive.
bool CanonicalKey(const Variant& key, FieldKind kind, std::string& storage, Canonical& out) {
  if (key.IsEmpty()) {
    out = Canonical{};
    return true;
  }
  if (kind == FieldKind::kText) {
    if (key.IsText()) {
      out.kind = Canonical::kText;
      out.text = key.TextView();
    } else {
      storage = key.AsText();
      out.kind = Canonical::kText;
      out.text = storage;
    }
    return true;
  }
  if (key.Kind() == VariantKind::kInteger) {
    out.kind = Canonical::kInteger;
    out.integer = key.AsInt64();
    return true;
  }
  if (key.IsNumeric()) {
    out = CanonicalNumber(key.NumberValue());
    return true;
  }
  // A text key reads as the field's values are read from texts: a date in
  // the short date format, a decimal number (an integer field's key first
  // as an integer, exact beyond the doubles' 53 bits).
  const std::string_view text = key.TextView();
  if (kind == FieldKind::kDateTime) {
    TDateTime date = StrToDateDef(text, std::nan(""));
    if (std::isnan(date)) return false;
    out = CanonicalNumber(date);
    return true;
  }
  std::int64_t integer = 0;
  if (kind == FieldKind::kInteger && TryStrToInt64(text, integer)) {
    out.kind = Canonical::kInteger;
    out.integer = integer;
    return true;
  }
  double real = 0;
  if (!TryStrToFloat(text, real)) return false;
  out = CanonicalNumber(real);
  return true;
}

Canonical CanonicalCell(const MemStorage& storage, int field, std::uint32_t record) {
  Canonical c;
  if (storage.IsNull(record, field)) return c;
  switch (storage.ColumnAt(field).kind) {
    case FieldKind::kInteger:
      c.kind = Canonical::kInteger;
      c.integer = storage.Integer(record, field);
      return c;
    case FieldKind::kFloat:
    case FieldKind::kDateTime:
      return CanonicalNumber(storage.Number(record, field));
    case FieldKind::kText:
      c.kind = Canonical::kText;
      c.text = storage.Text(record, field);
      return c;
  }
  return c;
}

}  // namespace

// Open-addressing hash table of visible positions, keyed by the values of a
// list of fields. Holds the first position of each distinct key.
class MemDataSet::LocateIndex {
 public:
  LocateIndex(const MemDataSet& data, std::vector<int> fields) : fields_(std::move(fields)) {
    std::uint32_t count = data.VisibleCount();
    std::size_t capacity = 16;
    while (capacity < static_cast<std::size_t>(count) * 2) capacity <<= 1;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (std::uint32_t position = 0; position < count; ++position) {
      std::uint32_t record = data.RecordAtPosition(position);
      const std::uint64_t hash = HashRecord(data, record);
      const auto fingerprint = static_cast<std::uint32_t>(hash >> 32);
      std::size_t slot = hash & mask_;
      while (true) {
        Slot& held = slots_[slot];
        if (held.record_plus_one == 0) {
          held = Slot{record + 1, fingerprint};
          break;
        }
        if (held.fingerprint == fingerprint && SameKey(data, held.record_plus_one - 1, record)) {
          break;  // keep the first
        }
        slot = (slot + 1) & mask_;
      }
    }
  }

  const std::vector<int>& Fields() const { return fields_; }

  // The first visible record whose key equals `keys` (one per field).
  std::optional<std::uint32_t> Find(const MemDataSet& data, const Canonical* keys) const {
    std::uint64_t h = 0;
    for (std::size_t k = 0; k < fields_.size(); ++k) h = Combine(h, Hash(keys[k]));
    const auto fingerprint = static_cast<std::uint32_t>(h >> 32);
    std::size_t slot = h & mask_;
    while (true) {
      const Slot& held = slots_[slot];
      if (held.record_plus_one == 0) return std::nullopt;
      if (held.fingerprint != fingerprint) {
        slot = (slot + 1) & mask_;
        continue;
      }
      std::uint32_t record = held.record_plus_one - 1;
      bool equal = true;
      for (std::size_t k = 0; k < fields_.size() && equal; ++k) {
        equal = CanonicalCell(*data.storage_, fields_[k], record) == keys[k];
      }
      if (equal) return record;
      slot = (slot + 1) & mask_;
    }
  }

 private:
  // A record with the high half of its key's hash: most probes that miss
  // are told apart without reading the record.
  struct Slot {
    std::uint32_t record_plus_one = 0;  // 0: free
    std::uint32_t fingerprint = 0;
  };

  static std::uint64_t Combine(std::uint64_t h, std::uint64_t v) {
    return Mix(h * 0x9E3779B97F4A7C15ULL + v);
  }

  std::uint64_t HashRecord(const MemDataSet& data, std::uint32_t record) const {
    std::uint64_t h = 0;
    for (int f : fields_) {
      h = Combine(h, Hash(CanonicalCell(*data.storage_, f, record)));
    }
    return h;
  }

  bool SameKey(const MemDataSet& data, std::uint32_t a, std::uint32_t b) const {
    for (int f : fields_) {
      if (!(CanonicalCell(*data.storage_, f, a) == CanonicalCell(*data.storage_, f, b))) {
        return false;
      }
    }
    return true;
  }

  std::vector<int> fields_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

MemDataSet::MemDataSet() : storage_(std::make_unique<MemStorage>()) {}
MemDataSet::~MemDataSet() = default;

int MemDataSet::DefineField(std::string name, FieldKind kind) {
  if (records_ != 0) throw EDatabaseError("Fields must be defined before records are added");
  Field& field = AddField(std::move(name), kind);
  storage_->AddColumn(kind);
  return field.Index();
}

void MemDataSet::Append() {
  if (records_ == std::numeric_limits<std::uint32_t>::max() - 1) {
    throw EDatabaseError("Too many records");
  }
  storage_->Append();
  ++records_;
  locate_index_.reset();
  // Unfiltered, the new record is visible at once: a dataset that was empty
  // (or whose end Next had passed) is no longer at its end.
  if (!use_visible_) {
    ResolvePosition();
    MoveTo(position_);
  }
}

void MemDataSet::CheckSet(int field, FieldKind expected) const {
  if (records_ == 0) throw EDatabaseError("No record to set: call Append first");
  if (field < 0 || field >= FieldCount()) {
    throw EDatabaseError("Field index " + std::to_string(field) + " out of range");
  }
  FieldKind kind = storage_->ColumnAt(field).kind;
  bool fits = kind == expected || (expected == FieldKind::kFloat && kind == FieldKind::kDateTime);
  if (!fits) {
    throw EDatabaseError("Field '" + Fields(field).FieldName() + "' holds " + FieldKindName(kind) +
                         " values, not " + FieldKindName(expected));
  }
}

void MemDataSet::SetNull(int field) {
  if (records_ == 0) throw EDatabaseError("No record to set: call Append first");
  if (field < 0 || field >= FieldCount()) {
    throw EDatabaseError("Field index " + std::to_string(field) + " out of range");
  }
  storage_->SetNull(records_ - 1, field, true);
  // The locate index holds the record's old values.
  locate_index_.reset();
}

void MemDataSet::SetInteger(int field, std::int64_t value) {
  CheckSet(field, FieldKind::kInteger);
  storage_->SetInteger(records_ - 1, field, value);
  storage_->SetNull(records_ - 1, field, false);
  locate_index_.reset();
}

void MemDataSet::SetNumber(int field, double value) {
  CheckSet(field, FieldKind::kFloat);
  storage_->SetNumber(records_ - 1, field, value);
  storage_->SetNull(records_ - 1, field, false);
  locate_index_.reset();
}

void MemDataSet::SetText(int field, std::string_view value) {
  CheckSet(field, FieldKind::kText);
  storage_->SetText(records_ - 1, field, value);
  storage_->SetNull(records_ - 1, field, false);
  locate_index_.reset();
}

void MemDataSet::SetValue(int field, const Variant& value) {
  if (value.IsEmpty()) return SetNull(field);
  switch (Fields(field).Kind()) {
    case FieldKind::kInteger:
      return SetInteger(field, value.AsInt64());
    case FieldKind::kFloat:
      return SetNumber(field, value.AsFloat());
    case FieldKind::kDateTime:
      return SetNumber(field, value.AsDateTime());
    case FieldKind::kText:
      return SetText(field, value.AsText());
  }
}

void MemDataSet::Clear() {
  auto fresh = std::make_unique<MemStorage>();
  for (int f = 0; f < FieldCount(); ++f) fresh->AddColumn(Fields(f).Kind());
  storage_ = std::move(fresh);
  records_ = 0;
  visible_.clear();
  use_visible_ = false;
  locate_index_.reset();
  MoveTo(0);
}

std::size_t MemDataSet::MemoryUsage() const {
  return visible_.capacity() * sizeof(std::uint32_t) + storage_->MemoryUsage();
}

std::uint32_t MemDataSet::VisibleCount() const {
  return use_visible_ ? static_cast<std::uint32_t>(visible_.size()) : records_;
}

std::uint32_t MemDataSet::RecordAtPosition(std::uint32_t position) const {
  return use_visible_ ? visible_[position] : position;
}

void MemDataSet::ResolvePosition() {
  if (position_known_) return;
  position_ =
      use_visible_
          ? static_cast<std::uint32_t>(
                std::lower_bound(visible_.begin(), visible_.end(), current_) - visible_.begin())
          : current_;
  position_known_ = true;
}

void MemDataSet::MoveTo(std::uint32_t position) {
  position_ = position;
  position_known_ = true;
  eof_ = position >= VisibleCount();
  if (!eof_) current_ = RecordAtPosition(position);
}

void MemDataSet::First() { MoveTo(0); }
void MemDataSet::Next() {
  if (eof_) return;
  ResolvePosition();
  MoveTo(position_ + 1);
}
bool MemDataSet::Eof() const { return eof_; }
int MemDataSet::RecordCount() { return static_cast<int>(VisibleCount()); }

void MemDataSet::ResetVisible() {
  visible_.clear();
  visible_.shrink_to_fit();
  use_visible_ = false;
}

void MemDataSet::ApplyFilter() {
  locate_index_.reset();
  ResetVisible();
  if (FilterActive()) {
    std::vector<std::uint32_t> accepted;
    try {
      for (std::uint32_t r = 0; r < records_; ++r) {
        current_ = r;
        if (Accepts()) accepted.push_back(r);
      }
    } catch (...) {
      MoveTo(0);
      throw;
    }
    accepted.shrink_to_fit();
    visible_ = std::move(accepted);
    use_visible_ = true;
  }
  MoveTo(0);
}

bool MemDataSet::Matches(std::uint32_t record, const std::vector<int>& fields,
                         const std::vector<Variant>& values, LocateOptions options) const {
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const FieldKind kind = storage_->ColumnAt(fields[k]).kind;
    std::string storage;
    Canonical key;
    if (!CanonicalKey(values[k], kind, storage, key)) return false;
    Canonical cell = CanonicalCell(*storage_, fields[k], record);
    if (kind == FieldKind::kText && key.kind == Canonical::kText && cell.kind == Canonical::kText &&
        options != 0) {
      std::string_view text = cell.text;
      if ((options & kLocatePartialKey) != 0 && text.size() > key.text.size()) {
        text = text.substr(0, key.text.size());
      }
      bool same =
          (options & kLocateCaseInsensitive) != 0 ? SameText(text, key.text) : text == key.text;
      if (!same) return false;
    } else if (!(cell == key)) {
      return false;
    }
  }
  return true;
}

bool MemDataSet::DoLocate(const std::vector<int>& fields, const std::vector<Variant>& values,
                          LocateOptions options) {
  if (options != 0) {
    for (std::uint32_t position = 0; position < VisibleCount(); ++position) {
      if (Matches(RecordAtPosition(position), fields, values, options)) {
        MoveTo(position);
        return true;
      }
    }
    return false;
  }
  // Key lists are short; longer ones (rare) take the heap.
  constexpr std::size_t kInline = 8;
  std::string inline_storage[kInline];
  Canonical inline_keys[kInline];
  std::vector<std::string> heap_storage;
  std::vector<Canonical> heap_keys;
  std::string* storage = inline_storage;
  Canonical* keys = inline_keys;
  if (fields.size() > kInline) {
    heap_storage.resize(fields.size());
    heap_keys.resize(fields.size());
    storage = heap_storage.data();
    keys = heap_keys.data();
  }
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (!CanonicalKey(values[k], storage_->ColumnAt(fields[k]).kind, storage[k], keys[k])) {
      return false;
    }
  }
  if (!locate_index_ || locate_index_->Fields() != fields) {
    locate_index_ = std::make_unique<LocateIndex>(*this, fields);
  }
  std::optional<std::uint32_t> record = locate_index_->Find(*this, keys);
  if (!record) return false;
  // The visible position is worked out only if Next needs it.
  current_ = *record;
  position_known_ = false;
  eof_ = false;
  return true;
}

bool MemDataSet::IsNullAt(int field) const {
  // With no visible record (an empty dataset, or a filter that accepted
  // none) the fields read null, not the last record the filter examined.
  if (current_ >= records_ || VisibleCount() == 0) return true;
  return storage_->IsNull(current_, field);
}

std::int64_t MemDataSet::IntegerAt(int field) const { return storage_->Integer(current_, field); }

double MemDataSet::NumberAt(int field) const { return storage_->Number(current_, field); }

std::string_view MemDataSet::TextAt(int field) const { return storage_->Text(current_, field); }

Variant MemDataSet::TextVariantAt(int field) const {
  return storage_->TextVariant(current_, field);
}

}  // namespace host
