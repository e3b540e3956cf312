#include "host/mem_dataset.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

#include "host/exceptions.h"
#include "host/text.h"

namespace host {

namespace detail {

struct MemColumn {
  FieldKind kind;
  std::vector<std::int64_t> integers;  // kInteger
  std::vector<double> numbers;         // kFloat, kDateTime
  std::vector<std::uint32_t> text_end;  // kText: end of each record's text in the arena
  std::string arena;
  std::vector<bool> null;

  bool IsNull(std::uint32_t r) const { return null[r]; }
  std::string_view Text(std::uint32_t r) const {
    std::uint32_t begin = r == 0 ? 0 : text_end[r - 1];
    return std::string_view(arena).substr(begin, text_end[r] - begin);
  }
};

}  // namespace detail

using detail::MemColumn;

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
    case Canonical::kNull: return true;
    case Canonical::kInteger: return a.integer == b.integer;
    case Canonical::kReal: return std::bit_cast<std::uint64_t>(a.real) ==
                                  std::bit_cast<std::uint64_t>(b.real);
    case Canonical::kText: return a.text == b.text;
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
    case Canonical::kNull: return 0x5bd1e995;
    case Canonical::kInteger: return Mix(static_cast<std::uint64_t>(c.integer));
    case Canonical::kReal: return Mix(std::bit_cast<std::uint64_t>(c.real) ^ 0x1234567);
    case Canonical::kText: return std::hash<std::string_view>()(c.text);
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
  if (kind == FieldKind::kDateTime) {
    // A text key of a date field is a date in the short date format.
    TDateTime date = StrToDateDef(key.TextView(), std::nan(""));
    if (std::isnan(date)) return false;
    out = CanonicalNumber(date);
    return true;
  }
  std::int64_t integer = 0;
  if (TryStrToInt64(key.TextView(), integer)) {
    out.kind = Canonical::kInteger;
    out.integer = integer;
    return true;
  }
  std::string_view text = key.TextView();
  double real = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), real);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return false;
  out = CanonicalNumber(real);
  return true;
}

Canonical CanonicalCell(const MemColumn& column, std::uint32_t record) {
  Canonical c;
  if (column.IsNull(record)) return c;
  switch (column.kind) {
    case FieldKind::kInteger:
      c.kind = Canonical::kInteger;
      c.integer = column.integers[record];
      return c;
    case FieldKind::kFloat:
    case FieldKind::kDateTime: return CanonicalNumber(column.numbers[record]);
    case FieldKind::kText:
      c.kind = Canonical::kText;
      c.text = column.Text(record);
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
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
    for (std::uint32_t position = 0; position < count; ++position) {
      std::uint32_t record = data.RecordAtPosition(position);
      std::size_t slot = HashRecord(data, record) & mask_;
      while (true) {
        std::uint32_t held = slots_[slot];
        if (held == 0) {
          slots_[slot] = position + 1;
          break;
        }
        if (SameKey(data, data.RecordAtPosition(held - 1), record)) break;  // keep the first
        slot = (slot + 1) & mask_;
      }
    }
  }

  const std::vector<int>& Fields() const { return fields_; }

  // The visible position of the first record whose key equals `keys`.
  std::optional<std::uint32_t> Find(const MemDataSet& data, const std::vector<Canonical>& keys) const {
    std::uint64_t h = 0;
    for (const Canonical& key : keys) h = Combine(h, Hash(key));
    std::size_t slot = h & mask_;
    while (true) {
      std::uint32_t held = slots_[slot];
      if (held == 0) return std::nullopt;
      std::uint32_t record = data.RecordAtPosition(held - 1);
      bool equal = true;
      for (std::size_t k = 0; k < fields_.size() && equal; ++k) {
        equal = CanonicalCell(*data.columns_[static_cast<std::size_t>(fields_[k])], record) == keys[k];
      }
      if (equal) return held - 1;
      slot = (slot + 1) & mask_;
    }
  }

 private:
  static std::uint64_t Combine(std::uint64_t h, std::uint64_t v) {
    return Mix(h * 0x9E3779B97F4A7C15ULL + v);
  }

  std::uint64_t HashRecord(const MemDataSet& data, std::uint32_t record) const {
    std::uint64_t h = 0;
    for (int f : fields_) {
      h = Combine(h, Hash(CanonicalCell(*data.columns_[static_cast<std::size_t>(f)], record)));
    }
    return h;
  }

  bool SameKey(const MemDataSet& data, std::uint32_t a, std::uint32_t b) const {
    for (int f : fields_) {
      const Column& column = *data.columns_[static_cast<std::size_t>(f)];
      if (!(CanonicalCell(column, a) == CanonicalCell(column, b))) return false;
    }
    return true;
  }

  std::vector<int> fields_;
  std::vector<std::uint32_t> slots_;  // visible position + 1; 0 is free
  std::size_t mask_ = 0;
};

MemDataSet::MemDataSet() = default;
MemDataSet::~MemDataSet() = default;

int MemDataSet::DefineField(std::string name, FieldKind kind) {
  if (records_ != 0) throw EDatabaseError("Fields must be defined before records are added");
  Field& field = AddField(std::move(name), kind);
  auto column = std::make_unique<MemColumn>();
  column->kind = kind;
  columns_.push_back(std::move(column));
  return field.Index();
}

void MemDataSet::Append() {
  if (records_ == std::numeric_limits<std::uint32_t>::max() - 1) {
    throw EDatabaseError("Too many records");
  }
  for (auto& column : columns_) {
    column->null.push_back(true);
    switch (column->kind) {
      case FieldKind::kInteger: column->integers.push_back(0); break;
      case FieldKind::kFloat:
      case FieldKind::kDateTime: column->numbers.push_back(0); break;
      case FieldKind::kText:
        column->text_end.push_back(static_cast<std::uint32_t>(column->arena.size()));
        break;
    }
  }
  ++records_;
  locate_index_.reset();
  // Unfiltered, the new record is visible at once: a dataset that was empty
  // (or whose end Next had passed) is no longer at its end.
  if (!use_visible_) MoveTo(position_);
}

MemColumn& MemDataSet::ColumnForSet(int field, FieldKind expected) {
  if (records_ == 0) throw EDatabaseError("No record to set: call Append first");
  if (field < 0 || field >= static_cast<int>(columns_.size())) {
    throw EDatabaseError("Field index " + std::to_string(field) + " out of range");
  }
  Column& column = *columns_[static_cast<std::size_t>(field)];
  bool fits = column.kind == expected ||
              (expected == FieldKind::kFloat && column.kind == FieldKind::kDateTime);
  if (!fits) {
    throw EDatabaseError("Field '" + Fields(field).FieldName() + "' holds " +
                         FieldKindName(column.kind) + " values, not " + FieldKindName(expected));
  }
  return column;
}

void MemDataSet::SetNull(int field) {
  if (records_ == 0) throw EDatabaseError("No record to set: call Append first");
  Column& column = *columns_.at(static_cast<std::size_t>(field));
  std::uint32_t r = records_ - 1;
  if (column.kind == FieldKind::kText) {
    column.arena.resize(r == 0 ? 0 : column.text_end[r - 1]);
    column.text_end[r] = static_cast<std::uint32_t>(column.arena.size());
  }
  column.null[r] = true;
}

void MemDataSet::SetInteger(int field, std::int64_t value) {
  Column& column = ColumnForSet(field, FieldKind::kInteger);
  column.integers[records_ - 1] = value;
  column.null[records_ - 1] = false;
}

void MemDataSet::SetNumber(int field, double value) {
  Column& column = ColumnForSet(field, FieldKind::kFloat);
  column.numbers[records_ - 1] = value;
  column.null[records_ - 1] = false;
}

void MemDataSet::SetText(int field, std::string_view value) {
  Column& column = ColumnForSet(field, FieldKind::kText);
  std::uint32_t r = records_ - 1;
  std::size_t begin = r == 0 ? 0 : column.text_end[r - 1];
  if (begin + value.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw EDatabaseError("Texts of field '" + Fields(field).FieldName() + "' exceed 4 GiB");
  }
  column.arena.resize(begin);
  column.arena.append(value);
  column.text_end[r] = static_cast<std::uint32_t>(column.arena.size());
  column.null[r] = false;
}

void MemDataSet::SetValue(int field, const Variant& value) {
  if (value.IsEmpty()) return SetNull(field);
  switch (Fields(field).Kind()) {
    case FieldKind::kInteger: return SetInteger(field, value.AsInt64());
    case FieldKind::kFloat: return SetNumber(field, value.AsFloat());
    case FieldKind::kDateTime: return SetNumber(field, value.AsDateTime());
    case FieldKind::kText: return SetText(field, value.AsText());
  }
}

void MemDataSet::Clear() {
  for (auto& column : columns_) {
    FieldKind kind = column->kind;
    *column = MemColumn{};
    column->kind = kind;
  }
  records_ = 0;
  visible_.clear();
  use_visible_ = false;
  locate_index_.reset();
  MoveTo(0);
}

std::size_t MemDataSet::MemoryUsage() const {
  std::size_t bytes = visible_.capacity() * sizeof(std::uint32_t);
  for (const auto& column : columns_) {
    bytes += column->integers.capacity() * sizeof(std::int64_t) +
             column->numbers.capacity() * sizeof(double) +
             column->text_end.capacity() * sizeof(std::uint32_t) + column->arena.capacity() +
             column->null.capacity() / 8;
  }
  return bytes;
}

std::uint32_t MemDataSet::VisibleCount() const {
  return use_visible_ ? static_cast<std::uint32_t>(visible_.size()) : records_;
}

std::uint32_t MemDataSet::RecordAtPosition(std::uint32_t position) const {
  return use_visible_ ? visible_[position] : position;
}

void MemDataSet::MoveTo(std::uint32_t position) {
  position_ = position;
  eof_ = position >= VisibleCount();
  if (!eof_) current_ = RecordAtPosition(position);
}

void MemDataSet::First() { MoveTo(0); }
void MemDataSet::Next() {
  if (!eof_) MoveTo(position_ + 1);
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
    const Column& column = *columns_[static_cast<std::size_t>(fields[k])];
    std::string storage;
    Canonical key;
    if (!CanonicalKey(values[k], column.kind, storage, key)) return false;
    Canonical cell = CanonicalCell(column, record);
    if (column.kind == FieldKind::kText && key.kind == Canonical::kText &&
        cell.kind == Canonical::kText && options != 0) {
      std::string_view text = cell.text;
      if ((options & kLocatePartialKey) != 0 && text.size() > key.text.size()) {
        text = text.substr(0, key.text.size());
      }
      bool same = (options & kLocateCaseInsensitive) != 0 ? SameText(text, key.text)
                                                           : text == key.text;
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
  std::vector<std::string> storage(fields.size());
  std::vector<Canonical> keys(fields.size());
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (!CanonicalKey(values[k], columns_[static_cast<std::size_t>(fields[k])]->kind, storage[k],
                      keys[k])) {
      return false;
    }
  }
  if (!locate_index_ || locate_index_->Fields() != fields) {
    locate_index_ = std::make_unique<LocateIndex>(*this, fields);
  }
  std::optional<std::uint32_t> position = locate_index_->Find(*this, keys);
  if (!position) return false;
  MoveTo(*position);
  return true;
}

bool MemDataSet::IsNullAt(int field) const {
  // With no visible record (an empty dataset, or a filter that accepted
  // none) the fields read null, not the last record the filter examined.
  if (current_ >= records_ || VisibleCount() == 0) return true;
  return columns_[static_cast<std::size_t>(field)]->IsNull(current_);
}

std::int64_t MemDataSet::IntegerAt(int field) const {
  return columns_[static_cast<std::size_t>(field)]->integers[current_];
}

double MemDataSet::NumberAt(int field) const {
  return columns_[static_cast<std::size_t>(field)]->numbers[current_];
}

std::string_view MemDataSet::TextAt(int field) const {
  return columns_[static_cast<std::size_t>(field)]->Text(current_);
}

}  // namespace host
