/*
 * Implements the storage-independent part of datasets: typed field reads, the field index, filter
 * switching and the parsing of Locate's key list. A Field holds no value; it asks its owner for
 * the current record's cell through the virtual *At methods, so its answers change as the dataset
 * moves. Subclasses supply navigation, ApplyFilter and DoLocate, and call back into Accepts to run
 * the filter event.
 */
#include "host/dataset.h"

#include <cmath>
#include <limits>
#include <utility>

#include "host/exceptions.h"
#include "host/text.h"
#include "host/variant_array.h"

namespace host {

const char* FieldKindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::kInteger:
      return "integer";
    case FieldKind::kFloat:
      return "float";
    case FieldKind::kDateTime:
      return "date-time";
    case FieldKind::kText:
      return "text";
  }
  return "?";
}

Field::Field(DataSet& owner, std::string name, int index, FieldKind kind)
    : owner_(owner), name_(std::move(name)), index_(index), kind_(kind) {}

bool Field::IsNull() const { return owner_.IsNullAt(index_); }

std::int64_t Field::AsLargeInt() const {
  if (owner_.IsNullAt(index_)) return 0;
  switch (kind_) {
    case FieldKind::kInteger:
      return owner_.IntegerAt(index_);
    case FieldKind::kFloat:
    case FieldKind::kDateTime:
      // Going through Variant gives a field the same rounding and range rules as a variant holding
      // that number.
      return Variant::Float(owner_.NumberAt(index_)).AsInt64();
    case FieldKind::kText: {
      std::int64_t value = 0;
      std::string_view text = owner_.TextAt(index_);
      if (!TryStrToInt64(text, value)) {
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value (field '" +
                            name_ + "')");
      }
      return value;
    }
  }
  return 0;
}

std::int32_t Field::AsInteger() const {
  std::int64_t value = AsLargeInt();
  // The check precedes the cast, so 2147483648 raises instead of wrapping to a negative number.
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    throw EConvertError("Value " + std::to_string(value) + " of field '" + name_ +
                        "' does not fit a 32-bit integer");
  }
  return static_cast<std::int32_t>(value);
}

double Field::AsFloat() const {
  if (owner_.IsNullAt(index_)) return 0.0;
  switch (kind_) {
    case FieldKind::kInteger:
      return static_cast<double>(owner_.IntegerAt(index_));
    case FieldKind::kFloat:
    case FieldKind::kDateTime:
      return owner_.NumberAt(index_);
    case FieldKind::kText:
      return StrToFloat(owner_.TextAt(index_));
  }
  return 0.0;
}

TDateTime Field::AsDateTime() const {
  if (owner_.IsNullAt(index_)) return 0.0;
  if (kind_ == FieldKind::kText) {
    std::string_view text = owner_.TextAt(index_);
    // NaN marks a failed parse, because day 0 or any other number could be a real date.
    TDateTime value = StrToDateDef(text, std::nan(""));
    if (std::isnan(value)) {
      throw EConvertError("'" + std::string(text) + "' is not a valid date (field '" + name_ +
                          "')");
    }
    return value;
  }
  return AsFloat();
}

std::string_view Field::TextView() const {
  // The kind is checked before null, so a field of the wrong kind raises even on a null value.
  if (kind_ != FieldKind::kText) {
    throw EDatabaseError("Field '" + name_ + "' holds " + FieldKindName(kind_) +
                         " values, not texts");
  }
  return owner_.IsNullAt(index_) ? std::string_view() : owner_.TextAt(index_);
}

std::string Field::AsString() const {
  if (kind_ == FieldKind::kText) {
    return owner_.IsNullAt(index_) ? std::string() : std::string(owner_.TextAt(index_));
  }
  if (kind_ == FieldKind::kInteger) {
    return owner_.IsNullAt(index_) ? std::string() : IntToStr(owner_.IntegerAt(index_));
  }
  return AsVariant().AsText();
}

Variant Field::AsVariant() const {
  if (owner_.IsNullAt(index_)) return Variant();
  switch (kind_) {
    case FieldKind::kInteger:
      // Integers and texts use the virtual variant hooks, not a plain copy, so that a dataset can
      // attach its record mark or share its stored bytes.
      return owner_.IntegerVariantAt(index_);
    case FieldKind::kFloat:
      return Variant::Float(owner_.NumberAt(index_));
    case FieldKind::kDateTime:
      return Variant::DateTime(owner_.NumberAt(index_));
    case FieldKind::kText:
      return owner_.TextVariantAt(index_);
  }
  return Variant();
}

DataSet::DataSet() = default;
DataSet::~DataSet() = default;

Field& DataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) {
    throw EDatabaseError("Field index " + std::to_string(index) + " out of range");
  }
  return *fields_[static_cast<std::size_t>(index)];
}

Field* DataSet::FindField(std::string_view name) const {
  auto it = field_index_.find(name);
  return it == field_index_.end() ? nullptr : fields_[static_cast<std::size_t>(it->second)].get();
}

Field& DataSet::FieldByName(std::string_view name) const {
  Field* field = FindField(name);
  if (field == nullptr) throw EDatabaseError("Field '" + std::string(name) + "' not found");
  return *field;
}

Field& DataSet::AddField(std::string name, FieldKind kind) {
  // The lookup ignores letter case, so "Total" and "TOTAL" count as duplicates.
  if (field_index_.find(std::string_view(name)) != field_index_.end()) {
    throw EDatabaseError("Duplicate field name '" + name + "'");
  }
  int index = FieldCount();
  fields_.push_back(std::make_unique<Field>(*this, std::move(name), index, kind));
  // The name was moved into the field, so the index key is read back from there. Fields are held
  // by pointer, which keeps references to them valid when the vector grows.
  field_index_.emplace(fields_.back()->FieldName(), index);
  return *fields_.back();
}

void DataSet::SetOnFilterRecord(FilterRecordEvent event, FilterCalls calls) {
  // Taken before the event is replaced: clearing an active event must also refilter, to bring the
  // hidden records back.
  bool was_active = FilterActive();
  on_filter_record_ = std::move(event);
  filter_calls_ = calls;
  if (was_active || FilterActive()) Refilter();
}

void DataSet::SetFiltered(bool filtered) {
  // Setting the same value again does not re-run the event.
  if (filtered == filtered_) return;
  bool was_active = FilterActive();
  filtered_ = filtered;
  if (was_active || FilterActive()) Refilter();
}

void DataSet::Refilter() {
  try {
    ApplyFilter();
  } catch (...) {
    // A failing event leaves the dataset unfiltered rather than half filtered.
    filtered_ = false;
    // With filtered_ off, FilterActive is false and this second pass has no filter to apply. The
    // event itself stays set, so switching filtering on again retries it.
    ApplyFilter();
    throw;
  }
}

bool DataSet::Accepts() {
  if (!on_filter_record_) return true;
  // An event that never assigns its argument keeps the record.
  bool accept = true;
  on_filter_record_(*this, accept);
  return accept;
}

bool DataSet::Locate(std::string_view key_fields, const VariantArray& key_values,
                     LocateOptions options) {
  // A report locates by the same key list row after row: parse it once.
  if (key_fields != locate_key_fields_ || locate_fields_.empty()) {
    std::vector<int> fields;
    std::string_view rest = key_fields;
    while (true) {
      // For "A; B" the first pass takes "A" and leaves " B", which is trimmed to "B"; finding no
      // further ";" ends the loop. A trailing ";" yields one more, blank name, which is looked up
      // like the others.
      std::size_t cut = rest.find(';');
      std::string_view name = rest.substr(0, cut);
      while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
      while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
      fields.push_back(FieldByName(name).Index());
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
    // Stored only once every name has resolved, so an unknown field leaves the previous list and
    // its positions still paired.
    locate_fields_ = std::move(fields);
    locate_key_fields_ = std::string(key_fields);
  }
  // Bounds may start anywhere: 0 to 1 and 1 to 2 both count as two values.
  if (key_values.DimCount() != 1 || key_values.HighBound(1) - key_values.LowBound(1) + 1 !=
                                        static_cast<int>(locate_fields_.size())) {
    throw EDatabaseError("Locate on '" + std::string(key_fields) + "' needs " +
                         std::to_string(locate_fields_.size()) + " key values");
  }
  return DoLocate(locate_fields_, key_values.Cells(), options);
}

bool DataSet::Locate(std::string_view key_fields, const Variant& key_value, LocateOptions options) {
  // Wrapped as a one-element array, so a key list naming several fields fails the count check.
  return Locate(key_fields, VarArrayOf({key_value}), options);
}

namespace {

// The rest of a dataset walked with its own navigation.
class WalkedStretch : public RecordStretch {
 public:
  explicit WalkedStretch(DataSet& dataset) : dataset_(dataset) {}
  bool Next() override {
    // place_ is -1 until the first call, which therefore stays on the current record. From there
    // three records get places 0, 1 and 2; the fourth call steps to Eof and returns false, leaving
    // place_ at 2.
    if (place_ >= 0 && !dataset_.Eof()) dataset_.Next();
    if (dataset_.Eof()) return false;
    ++place_;
    return true;
  }

 private:
  DataSet& dataset_;
};

}  // namespace

void DataSet::VisitRecords(const RecordVisit& visit, FilterCalls /*calls*/) {
  // This default walks a single stretch on the calling thread whatever calls are allowed; a
  // subclass overrides it to run several at once.
  WalkedStretch stretch(*this);
  try {
    // The visit may return or raise before its stretch is used up; both paths then step over the
    // remaining records, so the dataset ends at Eof either way.
    visit(stretch);
  } catch (...) {
    while (!Eof()) Next();
    throw;
  }
  while (!Eof()) Next();
}

}  // namespace host
