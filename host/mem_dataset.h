// MemDataSet: a DataSet held in memory, filled by its owner.
//
// Filling is done once, before the dataset is handed out: declare the
// fields, then append records and set their values. Appending is the
// owner's business only; a report module sees the DataSet interface.
//
// Values are stored by record in compact blocks, and repeated texts of a
// field are stored once (host/mem_storage.h): a located record costs one or
// two cache lines however many fields it has, and a field with few distinct
// texts, such as a company name, 4 bytes a record.
//
// Switching the filter on evaluates the event once per record and keeps the
// list of accepted records; an event set with FilterCalls::kConcurrent is
// evaluated over a large dataset on worker threads (host/worker_threads.h),
// each thread reading the record it examines, and so is a concurrent visit
// of the records. Locate without options uses a hash index over
// the visible records (host/locate_index.h), built on the first call for a
// list of key fields and kept until the visible records or their values
// change, so each later call costs O(1). Integers read from the dataset as
// variants remember their record: a key of such values (a report's sorted
// row table, located row by row) names the record to try first, and when
// that record is the first visible one with the key it is the answer
// without probing the index, whose slots lie at random.
#ifndef HOST_MEM_DATASET_H_
#define HOST_MEM_DATASET_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/dataset.h"
#include "host/export.h"

namespace host {

namespace detail {
struct Canonical;
class LocateIndex;
class MemStorage;
}  // namespace detail

class HOST_EXPORT MemDataSet : public DataSet {
 public:
  MemDataSet();
  ~MemDataSet() override;

  // Declares a field; EDatabaseError once records exist or for a duplicate
  // name. Returns the field's position.
  int DefineField(std::string name, FieldKind kind);

  // Appends a record whose fields are all null and makes it the record that
  // the setters below fill. Invalidates the filter and locate state: the new
  // record is visible only after the filter is applied again.
  void Append();
  // Values of the last appended record. The setter must fit the field's kind
  // (SetNumber for floats and date-times); EDatabaseError otherwise. The next
  // Locate sees the new value (the filter, as for Append, only once applied
  // again).
  void SetNull(int field);
  void SetInteger(int field, std::int64_t value);
  void SetNumber(int field, double value);
  void SetText(int field, std::string_view value);
  // Any variant, converted to the field's kind (EConvertError when it does
  // not convert); empty sets null.
  void SetValue(int field, const Variant& value);
  // Removes every record; the fields stay.
  void Clear();

  // A value of a record appended in bulk: null unless `set`; else of its
  // field's kind: `integer` for an integer field, `number` for a float or a
  // date-time, and for a text the `text_size` bytes at `text_offset` of the
  // batch's texts.
  struct BulkValue {
    union {
      std::int64_t integer;
      double number;
      std::uint64_t text_offset;
    };
    std::uint32_t text_size;
    bool set;
  };
  // Appends `records` records whose values are `values` (FieldCount() a
  // record, in field order), with the texts they refer to in `texts`: as
  // Append and a setter per value would, without checking each value's
  // field again, for a loader that fills many records. EDatabaseError when a
  // text lies outside `texts` (what came before it stays appended) or the
  // dataset would hold too many records or texts.
  void AppendRecords(const BulkValue* values, std::size_t records, std::string_view texts);

  // Records stored, whatever the filter.
  int StoredRecordCount() const { return static_cast<int>(records_); }
  // Approximate bytes held by the values.
  std::size_t MemoryUsage() const;

  // Stored records by number, 0 to StoredRecordCount() - 1, whatever the
  // filter and the current record: a host that lays out later what a module
  // prints now keeps the record's number and reads the record back by it.
  static constexpr std::uint32_t kNoRecord = 0xFFFFFFFFu;
  // The record the fields read now; kNoRecord when they read null (no
  // visible record).
  std::uint32_t CurrentRecord() const;
  // Values of stored record `record` (kNoRecord reads null), as the fields
  // give them: `field` must be a field position, and the reader must fit the
  // field's kind (NumberIn for floats and date-times).
  bool IsNullIn(std::uint32_t record, int field) const;
  std::int64_t IntegerIn(std::uint32_t record, int field) const;
  double NumberIn(std::uint32_t record, int field) const;
  std::string_view TextIn(std::uint32_t record, int field) const;

  void First() override;
  void Next() override;
  bool Eof() const override;
  int RecordCount() override;
  // With kConcurrent, visits stretches of a large dataset on worker threads
  // (host/worker_threads.h), each thread reading the record its stretch
  // makes current.
  void VisitRecords(const RecordVisit& visit, FilterCalls calls) override;

 protected:
  void ApplyFilter() override;
  bool DoLocate(const std::vector<int>& fields, std::span<const Variant> values,
                LocateOptions options) override;
  bool IsNullAt(int field) const override;
  std::int64_t IntegerAt(int field) const override;
  double NumberAt(int field) const override;
  std::string_view TextAt(int field) const override;
  Variant TextVariantAt(int field) const override;
  Variant IntegerVariantAt(int field) const override;

 private:
  class Stretch;

  // The record the fields read: the one under examination on this thread
  // while the filter is evaluated, or the records visited, on several.
  std::uint32_t ReadRecord() const;
  std::vector<std::uint32_t> EvaluateFilter();
  std::vector<std::uint32_t> EvaluateFilterConcurrently(unsigned threads);
  std::uint32_t VisibleCount() const;
  std::uint32_t RecordAtPosition(std::uint32_t position) const;
  void MoveTo(std::uint32_t position);
  void PassLast(std::uint32_t end);
  void ResolvePosition();
  void ResetVisible();
  void CheckSet(int field, FieldKind expected) const;

  std::unique_ptr<detail::MemStorage> storage_;
  std::uint32_t records_ = 0;
  // Visible records, in record order, while a filter is active.
  std::vector<std::uint32_t> visible_;
  bool use_visible_ = false;
  // Set while worker threads evaluate the filter or visit the records,
  // before they start and until they are joined.
  bool concurrent_reads_ = false;
  // The cursor, written at every move, has a cache line of its own: other
  // threads read the members above (a host's renderer reading records by
  // number) while a module moves through the records, and a line shared
  // with them went back and forth between the cores at every move.
  alignas(64) std::uint32_t position_ = 0;  // index into the visible records
  bool position_known_ = true;              // false after Locate until Next needs it
  std::uint32_t current_ = 0;               // record number read by the fields
  bool eof_ = true;
  alignas(64) std::unique_ptr<detail::LocateIndex> locate_index_;
  // Locate's keys in canonical form, and the texts of those converted.
  std::vector<detail::Canonical> locate_keys_;
  std::vector<std::string> locate_texts_;
};

}  // namespace host

#endif  // HOST_MEM_DATASET_H_
