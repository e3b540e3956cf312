// DataSet: records of named, typed fields, with a record filter and locate.
//
// This is the data-access contract that report modules are written against.
// A dataset has a current record; fields read the current record. While
// filtering is switched on and a record-filter event is set, the dataset
// shows only the records the event accepts: the record count counts them and
// navigation and locate visit only them. Switching filtering on (or setting
// the event while it is on) evaluates the event once per record and leaves
// the dataset on its first accepted record. While the event runs, the
// dataset's current record is the record under examination; the event may
// read fields but must not navigate.
//
// An event is called one record at a time, in record order, on the thread
// that switched filtering on, unless it was set with
// FilterCalls::kConcurrent: its owner then declares that its answer depends
// only on the record it is given and that it writes nothing another call
// reads, and a dataset may call it for several records at once on worker
// threads, in any order, each call seeing its own record as the current one.
//
// If the event raises, the exception leaves the operation that called it and
// the dataset is left unfiltered, on its first record. With concurrent calls
// the exception is that of the first record, in record order, that raises:
// the one calls in order would have met.
//
// Fields belong to their dataset and live as long as it does; references to
// them stay valid. Field names match regardless of the case of a to z.
#ifndef HOST_DATASET_H_
#define HOST_DATASET_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/date_time.h"
#include "host/export.h"
#include "host/object.h"
#include "host/text.h"
#include "host/variant.h"

namespace host {

class DataSet;
class VariantArray;

enum class FieldKind : std::uint8_t { kInteger, kFloat, kDateTime, kText };

HOST_EXPORT const char* FieldKindName(FieldKind kind);

// One column of a dataset, reading the dataset's current record. An empty
// (null) value reads as 0, day 0 or the empty text.
class HOST_EXPORT Field {
 public:
  Field(DataSet& owner, std::string name, int index, FieldKind kind);
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  const std::string& FieldName() const { return name_; }
  int Index() const { return index_; }
  FieldKind Kind() const { return kind_; }

  bool IsNull() const;
  // Integers as they are; floats and date-times rounded; texts through
  // StrToInt. EConvertError when the value is no integer or does not fit.
  std::int32_t AsInteger() const;
  std::int64_t AsLargeInt() const;
  double AsFloat() const;
  // Numbers as day counts; texts in the short date format, EConvertError
  // naming the text and the field for one that is no date.
  TDateTime AsDateTime() const;
  // Decimal integers, shortest floats, dates in the short date format.
  std::string AsString() const;
  Variant AsVariant() const;
  // The text of a text field without copying it (empty for null); valid
  // until the dataset moves or changes. EDatabaseError for another kind.
  std::string_view TextView() const;

 private:
  DataSet& owner_;
  std::string name_;
  int index_;
  FieldKind kind_;
};

using FilterRecordEvent = std::function<void(DataSet& dataset, bool& accept)>;

// How a dataset may call a module's code for its records: a record-filter
// event (see above) or a visit of its records (DataSet::VisitRecords).
enum class FilterCalls : std::uint8_t { kInOrder, kConcurrent };

// A stretch of consecutive visible records that DataSet::VisitRecords hands
// to one call of its visit. Next() makes the stretch's next record the one
// the fields read on the calling thread; Place() tells where that record
// stands among all the visit covers.
class HOST_EXPORT RecordStretch {
 public:
  virtual ~RecordStretch() = default;
  // Moves to the stretch's first record on the first call, to the next one
  // after it; false once the stretch has no record left.
  virtual bool Next() = 0;
  // The current record's place among the records visited, from 0 (the
  // record that was current when the visit began).
  std::int32_t Place() const { return place_; }

 protected:
  std::int32_t place_ = -1;
};
using RecordVisit = std::function<void(RecordStretch& stretch)>;

enum LocateOption : unsigned {
  kLocateCaseInsensitive = 1u << 0,
  kLocatePartialKey = 1u << 1,
};
using LocateOptions = unsigned;

class HOST_EXPORT DataSet : public TObject {
 public:
  DataSet();
  ~DataSet() override;
  DataSet(const DataSet&) = delete;
  DataSet& operator=(const DataSet&) = delete;

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  // EDatabaseError when `index` is not a field position.
  Field& Fields(int index) const;
  // EDatabaseError "Field 'NAME' not found" when the dataset has no such field.
  Field& FieldByName(std::string_view name) const;
  Field* FindField(std::string_view name) const;

  virtual void First() = 0;
  virtual void Next() = 0;
  // True on an empty dataset and after Next has passed the last record.
  virtual bool Eof() const = 0;
  virtual int RecordCount() = 0;

  void SetOnFilterRecord(FilterRecordEvent event, FilterCalls calls = FilterCalls::kInOrder);
  const FilterRecordEvent& OnFilterRecord() const { return on_filter_record_; }
  void SetFiltered(bool filtered);
  bool Filtered() const { return filtered_; }

  // Moves to the first visible record whose fields `key_fields` (names
  // separated by ";") equal `key_values` (one value per field: a variant, or
  // a one-dimensional VariantArray for several fields) and returns true; on
  // no match returns false and stays where it was. Without options, values
  // compare as the field's kind (numbers numerically, texts exactly, empty
  // only with empty); kLocateCaseInsensitive ignores the case of a to z in
  // texts and kLocatePartialKey matches texts that begin with the key.
  // EDatabaseError for an unknown field or a count of values that does not
  // match the fields.
  bool Locate(std::string_view key_fields, const VariantArray& key_values, LocateOptions options);
  bool Locate(std::string_view key_fields, const Variant& key_value, LocateOptions options);

  // Visits the visible records from the current one to the last: `visit`
  // is called with stretches of consecutive records that together cover
  // each of them once, and reads the fields of the records its stretch
  // makes current. With FilterCalls::kInOrder there is one stretch, walked
  // on this thread as a loop of Next() until Eof would walk it. With
  // kConcurrent the caller declares, as for a filter event, that a call
  // reads only its own records' fields and writes nothing that another call
  // reads or writes; the dataset may then visit several stretches at once on
  // worker threads, in any order. `visit` must not navigate. Afterwards the
  // dataset is where Next() past its last record leaves it (Eof). If
  // `visit` raises, the exception leaves VisitRecords (with concurrent
  // calls, that of the stretch of the lowest places that raised: the one a
  // walk in order would have met) and the dataset is past its last record
  // too.
  virtual void VisitRecords(const RecordVisit& visit, FilterCalls calls);

 protected:
  // Subclasses declare their fields before the dataset is used.
  Field& AddField(std::string name, FieldKind kind);

  // Called when the filter or its event changes; the subclass evaluates it
  // (through Accepts) and positions itself on its first visible record.
  virtual void ApplyFilter() = 0;
  // Runs the event for the current record. True when no event is set.
  bool Accepts();
  bool FilterActive() const { return filtered_ && static_cast<bool>(on_filter_record_); }
  FilterCalls FilterCallsAllowed() const { return filter_calls_; }

  // `values` holds one key a field, in the fields' order.
  virtual bool DoLocate(const std::vector<int>& fields, std::span<const Variant> values,
                        LocateOptions options) = 0;

  // Values of the current record, for Field.
  virtual bool IsNullAt(int field) const = 0;
  virtual std::int64_t IntegerAt(int field) const = 0;
  virtual double NumberAt(int field) const = 0;  // floats and date-times
  virtual std::string_view TextAt(int field) const = 0;
  // A text value as a variant; a dataset may share its stored bytes.
  virtual Variant TextVariantAt(int field) const { return Variant(TextAt(field)); }
  // An integer value as a variant; a dataset may mark it with the record it
  // came from, for its Locate.
  virtual Variant IntegerVariantAt(int field) const { return Variant(IntegerAt(field)); }

 private:
  friend class Field;

  void Refilter();

  std::vector<std::unique_ptr<Field>> fields_;
  std::unordered_map<std::string, int, TextHashIgnoreCase, TextEqualIgnoreCase> field_index_;
  FilterRecordEvent on_filter_record_;
  FilterCalls filter_calls_ = FilterCalls::kInOrder;
  bool filtered_ = false;
  // The last key list Locate parsed, and its fields.
  std::string locate_key_fields_;
  std::vector<int> locate_fields_;
};

}  // namespace host

#endif  // HOST_DATASET_H_
