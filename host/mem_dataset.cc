/*
 * Stores records by column and shows them through a forward cursor, optionally narrowed by a
 * filter, with hashed lookup. visible_ lists the accepted record numbers in increasing order and
 * counts only while use_visible_ is set. position_ indexes the visible records, while current_ is
 * the record number that fields read; a hashed Locate sets only current_ and leaves the position
 * to ResolvePosition. Setters write to the last record appended, not the current one, and drop the
 * locate index. While worker threads filter or visit, fields read a per-thread cursor instead of
 * current_.
 */
#include "host/mem_dataset.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "host/canonical_value.h"
#include "host/exceptions.h"
#include "host/locate_index.h"
#include "host/mem_storage.h"
#include "host/worker_threads.h"

namespace host {

using detail::Canonical;
using detail::CanonicalCell;
using detail::CanonicalKey;
using detail::LocateIndex;
using detail::MemStorage;

namespace {

// Whether `record` matches every key under `options`; Locate with options
// scans with it, since the index compares exactly.
bool MatchesAll(const MemStorage& storage, std::uint32_t record, const std::vector<int>& fields,
                std::span<const Variant> values, LocateOptions options) {
  for (std::size_t k = 0; k < fields.size(); ++k) {
    std::string converted;
    Canonical key;
    // A key that cannot be converted to the field's kind matches no record; it is not an error.
    if (!CanonicalKey(values[k], storage.KindAt(fields[k]), converted, key)) return false;
    if (!detail::MatchesKey(CanonicalCell(storage, fields[k], record), key, options)) return false;
  }
  return true;
}

}  // namespace

MemDataSet::MemDataSet() : storage_(std::make_unique<MemStorage>()) {}
MemDataSet::~MemDataSet() = default;

int MemDataSet::DefineField(std::string name, FieldKind kind) {
  // Fields and storage columns are added in step, so a field's index is also its column's index.
  if (records_ != 0) throw EDatabaseError("Fields must be defined before records are added");
  Field& field = AddField(std::move(name), kind);
  storage_->AddColumn(kind);
  return field.Index();
}

void MemDataSet::Append() {
  // The highest record number is thus 4294967293. The locate index stores the number plus one in
  // 32 bits with 0 meaning free, so numbers must stay below the top of the range.
  if (records_ == std::numeric_limits<std::uint32_t>::max() - 1) {
    throw EDatabaseError("Too many records");
  }
  storage_->Append();
  ++records_;
  locate_index_.reset();
  // Unfiltered, the new record is visible at once: a dataset that was empty
  // (or whose end Next had passed) is no longer at its end.
  if (!use_visible_) {
    // Resolved first because Locate may have left position_ stale. Moving to the same position
    // then re-evaluates the end: after passing 3 records the position is 3, and with a fourth
    // appended it is record 3. Under a filter, the new record stays hidden until ApplyFilter runs
    // again.
    ResolvePosition();
    MoveTo(position_);
  }
}

// `values` holds one entry per field, record after record, and the pointer advances with the inner
// loop, so it must supply records times FieldCount() entries.
void MemDataSet::AppendRecords(const BulkValue* values, std::size_t records,
                               std::string_view texts) {
  if (records == 0) return;
  // Dropped before the first record goes in, so an exception part way leaves no index that lacks
  // the records already added.
  locate_index_.reset();
  const int fields = FieldCount();
  std::vector<FieldKind> kinds;
  for (int f = 0; f < fields; ++f) kinds.push_back(storage_->KindAt(f));
  for (std::size_t r = 0; r < records; ++r) {
    if (records_ == std::numeric_limits<std::uint32_t>::max() - 1) {
      throw EDatabaseError("Too many records");
    }
    storage_->Append();
    const std::uint32_t record = records_++;
    for (int f = 0; f < fields; ++f, ++values) {
      // An unset cell skips both the store and the SetNull below, and so stays as Append left it.
      if (!values->set) continue;
      switch (kinds[static_cast<std::size_t>(f)]) {
        case FieldKind::kInteger:
          storage_->SetInteger(record, f, values->integer);
          break;
        case FieldKind::kFloat:
        case FieldKind::kDateTime:
          storage_->SetNumber(record, f, values->number);
          break;
        case FieldKind::kText:
          // Testing the offset first keeps the subtraction from wrapping, and no sum is formed
          // that could overflow. With 10 bytes of text, offset 8 and size 3, 3 > 2 throws.
          if (values->text_offset > texts.size() ||
              values->text_size > texts.size() - values->text_offset) {
            throw EDatabaseError("A text of field '" + Fields(f).FieldName() +
                                 "' lies outside the records' texts");
          }
          storage_->SetText(record, f, texts.substr(values->text_offset, values->text_size));
          break;
      }
      storage_->SetNull(record, f, false);
    }
  }
  if (!use_visible_) {
    ResolvePosition();
    MoveTo(position_);
  }
}

void MemDataSet::CheckSet(int field, FieldKind expected) const {
  // The setters write to records_ - 1, which would wrap to a huge number with no records, so this
  // check has to precede the store.
  if (records_ == 0) throw EDatabaseError("No record to set: call Append first");
  if (field < 0 || field >= FieldCount()) {
    throw EDatabaseError("Field index " + std::to_string(field) + " out of range");
  }
  FieldKind kind = storage_->KindAt(field);
  // SetNumber asks for kFloat, and a date-time column also stores a double, so it is let through;
  // no other kinds mix.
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

// The field's kind picks the conversion, not the variant's own type. An empty variant makes the
// cell null whatever the kind.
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
  // The new storage gets its columns before the old one is released, so a failed allocation leaves
  // the dataset as it was. The field definitions survive.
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
  // The binary search relies on visible_ being sorted and containing current_: with visible
  // records 2, 5 and 9 and current_ 5, the position is 1. Unfiltered, record number and position
  // are the same.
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
  // At the end current_ keeps its value, so fields go on reading the last record; PassLast depends
  // on this.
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

namespace {

// The record the fields read on this thread, while a dataset has its
// records examined by the filter, or visited, on several.
struct ReadCursor {
  // Names the dataset the cursor belongs to, so that other datasets read on the same thread keep
  // using their own current_.
  const MemDataSet* dataset = nullptr;
  std::uint32_t record = 0;
};
thread_local ReadCursor t_read_cursor;

// Makes `dataset`'s fields read t_read_cursor.record on this thread.
class Examining {
 public:
  explicit Examining(const MemDataSet* dataset) { t_read_cursor.dataset = dataset; }
  // Runs on exceptions too, so the thread does not keep a cursor pointing at a dataset it has
  // finished with.
  ~Examining() { t_read_cursor.dataset = nullptr; }
  Examining(const Examining&) = delete;
  Examining& operator=(const Examining&) = delete;
};

// Records a worker examines at a time; below two tasks' worth a dataset
// filters, or visits its records, on its own thread.
constexpr std::uint32_t kFilterTask = 16384;

}  // namespace

std::uint32_t MemDataSet::ReadRecord() const {
  if (concurrent_reads_ && t_read_cursor.dataset == this) return t_read_cursor.record;
  return current_;
}

std::vector<std::uint32_t> MemDataSet::EvaluateFilter() {
  std::vector<std::uint32_t> accepted;
  for (std::uint32_t r = 0; r < records_; ++r) {
    // Accepts reads the fields through current_, so the scan moves the dataset's own cursor;
    // ApplyFilter puts it back to the first visible record.
    current_ = r;
    if (Accepts()) accepted.push_back(r);
  }
  return accepted;
}

std::vector<std::uint32_t> MemDataSet::EvaluateFilterConcurrently(unsigned threads) {
  // One flag a record, each written by the task that examines it.
  std::vector<std::uint8_t> flags(records_, 0);
  // Rounded up so the remainder gets a task: 40000 records make 3 tasks, the last with 7232.
  const std::size_t tasks = (std::size_t{records_} + kFilterTask - 1) / kFilterTask;
  concurrent_reads_ = true;
  try {
    detail::RunTasks(tasks, threads, [&](std::size_t t) {
      const auto begin = static_cast<std::uint32_t>(t * kFilterTask);
      const std::uint32_t end = std::min(records_, begin + kFilterTask);
      Examining examining(this);
      for (std::uint32_t r = begin; r < end; ++r) {
        t_read_cursor.record = r;
        // Flags are whole bytes, so tasks can write neighbours at once without a lock; packed bits
        // would share a byte.
        flags[r] = Accepts() ? 1 : 0;
      }
    });
  } catch (...) {
    concurrent_reads_ = false;
    throw;
  }
  concurrent_reads_ = false;
  // Gathered in record order whichever task finished first, because ResolvePosition and the locate
  // index need visible_ to be increasing.
  std::vector<std::uint32_t> accepted;
  for (std::uint32_t r = 0; r < records_; ++r) {
    if (flags[r] != 0) accepted.push_back(r);
  }
  return accepted;
}

// The visible records at positions [next, end), read through the thread's
// cursor.
class MemDataSet::Stretch : public RecordStretch {
 public:
  Stretch(const MemDataSet& dataset, std::uint32_t begin, std::uint32_t end, std::int32_t place)
      : dataset_(dataset), next_(begin), end_(end) {
    // Starts one short because Next increments before a record is read; the first record then has
    // the place passed in.
    place_ = place - 1;
  }
  bool Next() override {
    if (next_ >= end_) return false;
    // Has effect only while an Examining for this dataset lives on the same thread, as in
    // VisitRecords.
    t_read_cursor.record = dataset_.RecordAtPosition(next_++);
    ++place_;
    return true;
  }

 private:
  const MemDataSet& dataset_;
  std::uint32_t next_;
  std::uint32_t end_;
};

void MemDataSet::VisitRecords(const RecordVisit& visit, FilterCalls calls) {
  // The visit starts at the current record, not the first. Returning here at the end also
  // guarantees at least one record below, which PassLast needs.
  if (eof_) return;
  ResolvePosition();
  const std::uint32_t begin = position_;
  const std::uint32_t end = VisibleCount();
  const std::uint32_t count = end - begin;
  // Fewer than 32768 remaining records, or a visitor not allowed concurrent calls, take the base
  // class's path.
  const unsigned threads =
      calls == FilterCalls::kConcurrent && count >= 2 * kFilterTask ? detail::WorkerCount() : 1;
  if (threads <= 1) {
    DataSet::VisitRecords(visit, calls);
    return;
  }
  const std::size_t tasks = (std::size_t{count} + kFilterTask - 1) / kFilterTask;
  concurrent_reads_ = true;
  try {
    detail::RunTasks(tasks, threads, [&](std::size_t t) {
      const auto first = static_cast<std::uint32_t>(t * kFilterTask);
      Examining examining(this);
      // Positions count from `begin`, places from 0: starting at 100 with 40000 records left, the
      // third task covers positions 32868 to 40099 and places from 32768.
      Stretch stretch(*this, begin + first, begin + std::min(count, first + kFilterTask),
                      static_cast<std::int32_t>(first));
      visit(stretch);
    });
  } catch (...) {
    concurrent_reads_ = false;
    // A failed visit leaves the cursor where a completed one does, not at a place that depends on
    // thread timing.
    PassLast(end);
    throw;
  }
  concurrent_reads_ = false;
  PassLast(end);
}

// Where Next() past the last record leaves the dataset: at its end, its
// fields reading that last record.
void MemDataSet::PassLast(std::uint32_t end) {
  // Two moves are needed: the first makes current_ the last visible record, the second sets eof_
  // and leaves current_ alone. `end` must be above 0.
  MoveTo(end - 1);
  MoveTo(end);
}

void MemDataSet::ApplyFilter() {
  locate_index_.reset();
  // Must precede the evaluation: IsNullAt gives null when nothing is visible, so a former filter
  // that accepted no record would make the new one see only nulls.
  ResetVisible();
  if (FilterActive()) {
    std::vector<std::uint32_t> accepted;
    try {
      const bool concurrent =
          FilterCallsAllowed() == FilterCalls::kConcurrent && records_ >= 2 * kFilterTask;
      const unsigned threads = concurrent ? detail::WorkerCount() : 1;
      accepted = threads > 1 ? EvaluateFilterConcurrently(threads) : EvaluateFilter();
    } catch (...) {
      // The list was reset and use_visible_ is still false, so after a failing filter the dataset
      // shows its records unfiltered, from the first.
      MoveTo(0);
      throw;
    }
    accepted.shrink_to_fit();
    visible_ = std::move(accepted);
    use_visible_ = true;
  }
  MoveTo(0);
}

bool MemDataSet::DoLocate(const std::vector<int>& fields, std::span<const Variant> values,
                          LocateOptions options) {
  // With options set, visible records are scanned in order until one matches. A miss leaves the
  // cursor where it was, as on the indexed path.
  if (options != 0) {
    for (std::uint32_t position = 0; position < VisibleCount(); ++position) {
      if (MatchesAll(*storage_, RecordAtPosition(position), fields, values, options)) {
        MoveTo(position);
        return true;
      }
    }
    return false;
  }
  // The keys' canonical forms, in buffers kept from one call to the next:
  // a report locates a million times.
  if (locate_keys_.size() < fields.size()) {
    locate_keys_.resize(fields.size());
    locate_texts_.resize(fields.size());
  }
  // Taken after the resize, which can move both buffers. They only grow, so entries beyond
  // fields.size() may be left from an earlier call.
  Canonical* keys = locate_keys_.data();
  std::string* storage = locate_texts_.data();
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (!CanonicalKey(values[k], storage_->KindAt(fields[k]), storage[k], keys[k])) {
      return false;
    }
  }
  // One index is kept, for one list of fields in one order; locating by {1, 2} and then {2, 1}
  // rebuilds it. It covers visible records only, which is why ApplyFilter drops it.
  if (!locate_index_ || locate_index_->Fields() != fields) {
    const std::uint32_t count = VisibleCount();
    locate_index_ = std::make_unique<LocateIndex>(fields, count);
    locate_index_->InsertAll(*storage_, count, use_visible_ ? visible_.data() : nullptr,
                             detail::WorkerCount());
  }
  // A sorted table's row may name the record of the row after it, which
  // the next Locate is likely to want.
  for (const Variant& value : values) {
    std::uint32_t next = 0;
    if (detail::NextRecordHint(value, next)) {
      if (next < records_) storage_->Prefetch(next);
      break;
    }
  }
  std::optional<std::uint32_t> record;
  for (const Variant& value : values) {
    std::uint32_t hint = 0;
    if (!detail::RecordHint(value, hint)) continue;
    // A hint from anywhere (another dataset, a record since changed) is
    // only a guess: it holds when the record is the first visible one with
    // its key and that key is the one asked for.
    if (hint < records_ && locate_index_->IsFirstOfKey(hint)) {
      bool equal = true;
      for (std::size_t k = 0; k < fields.size() && equal; ++k) {
        equal = CanonicalCell(*storage_, fields[k], hint) == keys[k];
      }
      if (equal) record = hint;
    }
    // Only the first value carrying a hint is tried; if it fails the checks, the index is probed
    // as usual.
    break;
  }
  if (!record) record = locate_index_->Find(*storage_, keys);
  if (!record) return false;
  // The visible position is worked out only if Next needs it.
  current_ = *record;
  // Skips the binary search for lookups that are not followed by Next.
  position_known_ = false;
  eof_ = false;
  return true;
}

bool MemDataSet::IsNullAt(int field) const {
  // With no visible record (an empty dataset, or a filter that accepted
  // none) the fields read null, not the last record the filter examined.
  const std::uint32_t record = ReadRecord();
  // The number can also lie past the records after Clear, which empties the storage but leaves
  // current_ unchanged.
  if (record >= records_ || VisibleCount() == 0) return true;
  return storage_->IsNull(record, field);
}

std::int64_t MemDataSet::IntegerAt(int field) const {
  // Reads storage without the checks IsNullAt makes, so callers must rule out a null or missing
  // record there first.
  return storage_->Integer(ReadRecord(), field);
}

double MemDataSet::NumberAt(int field) const { return storage_->Number(ReadRecord(), field); }

std::string_view MemDataSet::TextAt(int field) const { return storage_->Text(ReadRecord(), field); }

Variant MemDataSet::IntegerVariantAt(int field) const {
  const std::uint32_t record = ReadRecord();
  // The attached record number lets a later DoLocate try this record before it probes the index.
  return detail::WithRecordHint(Variant(storage_->Integer(record, field)), record);
}

std::uint32_t MemDataSet::CurrentRecord() const {
  const std::uint32_t record = ReadRecord();
  return record >= records_ || VisibleCount() == 0 ? kNoRecord : record;
}

bool MemDataSet::IsNullIn(std::uint32_t record, int field) const {
  // Takes a record number rather than a position, so a record hidden by the filter can still be
  // read; a number out of range reads as null.
  return record >= records_ || storage_->IsNull(record, field);
}

std::int64_t MemDataSet::IntegerIn(std::uint32_t record, int field) const {
  return storage_->Integer(record, field);
}

double MemDataSet::NumberIn(std::uint32_t record, int field) const {
  return storage_->Number(record, field);
}

std::string_view MemDataSet::TextIn(std::uint32_t record, int field) const {
  return storage_->Text(record, field);
}

Variant MemDataSet::TextVariantAt(int field) const {
  return storage_->TextVariant(ReadRecord(), field);
}

}  // namespace host
