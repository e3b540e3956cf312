// Fuzz target: MemDataSet against a plain model of the DataSet contract.
//
// The input is a sequence of operations on one dataset: declaring fields,
// appending records (a few at a time, or thousands to cross the storage's
// record blocks), setting values of every kind (texts long and short, codes
// past 32 bits that make an integer field wider), clearing, navigating,
// switching a record filter on and off (an event that may raise), and
// locating with and without options. A model keeps the same records as
// plain values and the same visible list and position, following the rules
// in host/dataset.h and host/mem_dataset.h. After every operation the
// current record is read through every Field accessor and compared with the
// model, conversions and their exceptions included; texts read as variants
// are kept and must still read the same after any later operation (they may
// share the dataset's bytes). Any difference aborts; so does an exception
// the model does not expect, or any that is not the framework's.
#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dataset.h"
#include "host/date_time.h"
#include "host/exceptions.h"
#include "host/mem_dataset.h"
#include "host/text.h"
#include "host/variant.h"
#include "host/variant_array.h"
#include "tests/support/fuzz_check.h"

namespace {

using host::FieldKind;
using host::Variant;

// DATASET_FUZZ_TRACE=1 shows the operations of an input as they run.
const bool kTrace = std::getenv("DATASET_FUZZ_TRACE") != nullptr;

void Trace(const std::string& what) {
  if (kTrace) std::fprintf(stderr, "  %s\n", what.c_str());
}

using testing_support::Fail;

// A value as the model keeps it: null, or the value of the field's kind.
struct Cell {
  bool null = true;
  std::int64_t integer = 0;
  double number = 0;
  std::string text;
};

struct ModelField {
  std::string name;
  FieldKind kind;
};

bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0 || (a == b && a == a);
}

class Model {
 public:
  std::vector<ModelField> fields;
  std::vector<std::vector<Cell>> records;
  bool filtered = false;
  bool has_event = false;
  bool use_visible = false;
  std::vector<std::uint32_t> visible;
  std::uint32_t position = 0;
  std::uint32_t current = 0;
  // The event accepts records whose Id is not a multiple of `modulus` and
  // raises at the record whose Id is `raise_at`.
  std::int64_t modulus = 2;
  std::int64_t raise_at = -1;

  std::uint32_t VisibleCount() const {
    return use_visible ? static_cast<std::uint32_t>(visible.size())
                       : static_cast<std::uint32_t>(records.size());
  }
  std::uint32_t RecordAt(std::uint32_t p) const { return use_visible ? visible[p] : p; }
  bool Eof() const { return position >= VisibleCount(); }
  void MoveTo(std::uint32_t p) {
    position = p;
    if (!Eof()) current = RecordAt(p);
  }
  bool ReadsNull(int field) const {
    if (current >= records.size() || VisibleCount() == 0) return true;
    return records[current][static_cast<std::size_t>(field)].null;
  }
  bool Active() const { return filtered && has_event; }
  bool Accepts(std::uint32_t r) const {
    const Cell& id = records[r][0];
    const std::int64_t value = id.null ? 0 : id.integer;
    return value % modulus != 0;
  }
  bool Raises(std::uint32_t r) const {
    const Cell& id = records[r][0];
    return !id.null && id.integer == raise_at;
  }
  // Applies the filter; true when the event raised (the dataset is then left
  // unfiltered on its first record).
  bool Refilter() {
    use_visible = false;
    visible.clear();
    if (Active()) {
      std::vector<std::uint32_t> accepted;
      for (std::uint32_t r = 0; r < records.size(); ++r) {
        current = r;
        if (Raises(r)) {
          filtered = false;
          MoveTo(0);
          return true;
        }
        if (Accepts(r)) accepted.push_back(r);
      }
      visible = std::move(accepted);
      use_visible = true;
    }
    MoveTo(0);
    return false;
  }
};

class FilterRaised : public host::EDatabaseError {
 public:
  FilterRaised() : host::EDatabaseError("the filter event raised") {}
};

class Harness {
 public:
  explicit Harness(FuzzedDataProvider& in) : in_(in) {
    // Field 0 is always the record's Id, which the filter event reads.
    DefineField("Id", FieldKind::kInteger);
  }

  void Run() {
    for (int step = 0; step < 96 && in_.remaining_bytes() > 0; ++step) {
      Step();
      CheckCurrent();
      CheckKept();
    }
  }

 private:
  void DefineField(const std::string& name, FieldKind kind) {
    bool duplicate = false;
    for (const ModelField& field : model_.fields) duplicate |= host::SameText(field.name, name);
    const bool refused = duplicate || !model_.records.empty();
    try {
      const int index = data_.DefineField(name, kind);
      if (refused) Fail("DefineField took a field it must refuse: " + name);
      if (index != static_cast<int>(model_.fields.size())) Fail("DefineField gave a wrong index");
      model_.fields.push_back({name, kind});
      for (auto& record : model_.records) record.emplace_back();
    } catch (const host::EDatabaseError&) {
      if (!refused) Fail("DefineField refused a new field: " + name);
    }
  }

  Cell ConsumeCell(FieldKind kind) {
    Cell cell;
    if (in_.ConsumeIntegralInRange(0, 7) == 0) return cell;
    cell.null = false;
    switch (kind) {
      case FieldKind::kInteger:
        cell.integer = in_.ConsumeBool() ? in_.ConsumeIntegralInRange<std::int64_t>(-3, 3)
                                         : in_.ConsumeIntegral<std::int64_t>();
        break;
      case FieldKind::kFloat:
      case FieldKind::kDateTime:
        switch (in_.ConsumeIntegralInRange(0, 3)) {
          case 0:
            cell.number = static_cast<double>(in_.ConsumeIntegralInRange(-3, 3));
            break;
          case 1:
            cell.number =
                in_.PickValueInArray<double>({-0.0, 0.5, -1.25, 45000.75, 2958465.9999, 1e300,
                                              -1e-300, std::numeric_limits<double>::quiet_NaN(),
                                              std::numeric_limits<double>::infinity()});
            break;
          default:
            cell.number = in_.ConsumeFloatingPoint<double>();
            break;
        }
        break;
      case FieldKind::kText:
        switch (in_.ConsumeIntegralInRange(0, 5)) {
          case 0:
            cell.text = "";
            break;
          case 1:
            cell.text = in_.PickValueInArray<std::string>(
                {"a", "A", "ab", "12", "-7", "01/02/2003", "x\xC3\xA9"});
            break;
          case 2: {
            // Long texts: shared, copied past 64 KiB, or past a text chunk.
            const auto length =
                in_.PickValueInArray<std::size_t>({15, 255, 256, 65535, 65536, 65537, 70000});
            cell.text.assign(length, static_cast<char>('a' + in_.ConsumeIntegralInRange(0, 2)));
            break;
          }
          default:
            cell.text = in_.ConsumeRandomLengthString(24);
            break;
        }
        break;
    }
    return cell;
  }

  int ConsumeField() {
    return in_.ConsumeIntegralInRange(0, static_cast<int>(model_.fields.size()) - 1);
  }

  void Append(std::int64_t id) {
    data_.Append();
    model_.records.emplace_back(model_.fields.size());
    data_.SetInteger(0, id);
    model_.records.back()[0] = Cell{false, id, 0, {}};
    if (!model_.use_visible) model_.MoveTo(model_.position);
  }

  // Sets field `f` of the last record, as the dataset must take it or refuse.
  void Set(int f) {
    const FieldKind kind = model_.fields[static_cast<std::size_t>(f)].kind;
    const int how = in_.ConsumeIntegralInRange(0, 4);
    const FieldKind given = how == 4
                                ? in_.PickValueInArray({FieldKind::kInteger, FieldKind::kFloat,
                                                        FieldKind::kDateTime, FieldKind::kText})
                                : kind;
    Cell cell = ConsumeCell(given);
    const bool fits =
        !model_.records.empty() &&
        (given == kind || (given == FieldKind::kFloat && kind == FieldKind::kDateTime) ||
         (given == FieldKind::kDateTime && kind == FieldKind::kFloat));
    try {
      if (cell.null) {
        data_.SetNull(f);
      } else {
        switch (given) {
          case FieldKind::kInteger:
            data_.SetInteger(f, cell.integer);
            break;
          case FieldKind::kFloat:
          case FieldKind::kDateTime:
            data_.SetNumber(f, cell.number);
            break;
          case FieldKind::kText:
            data_.SetText(f, cell.text);
            break;
        }
      }
      if (!fits && !(cell.null && !model_.records.empty())) Fail("a setter took a misfit value");
      model_.records.back()[static_cast<std::size_t>(f)] = cell;
    } catch (const host::EDatabaseError&) {
      if (fits || (cell.null && !model_.records.empty())) Fail("a setter refused its value");
    }
  }

  void SetFiltering(int what) {
    bool expect_raise = false;
    bool raised = false;
    try {
      if (what == 0) {
        const bool on = in_.ConsumeBool();
        if (on != model_.filtered) {
          const bool was = model_.Active();
          model_.filtered = on;
          if (was || model_.Active()) expect_raise = model_.Refilter();
        }
        data_.SetFiltered(on);
      } else {
        const bool with_event = what == 1;
        const bool was = model_.Active();
        model_.has_event = with_event;
        if (with_event) {
          model_.modulus = in_.ConsumeIntegralInRange(1, 4);
          model_.raise_at = in_.ConsumeIntegralInRange(0, 7) == 0
                                ? in_.ConsumeIntegralInRange<std::int64_t>(0, 40)
                                : -1;
        }
        if (was || model_.Active()) expect_raise = model_.Refilter();
        host::FilterRecordEvent event;
        if (with_event) {
          const std::int64_t modulus = model_.modulus, raise_at = model_.raise_at;
          event = [modulus, raise_at](host::DataSet& dataset, bool& accept) {
            const host::Field& id = dataset.Fields(0);
            if (!id.IsNull() && id.AsLargeInt() == raise_at) throw FilterRaised();
            if (id.AsLargeInt() % modulus == 0) accept = false;
          };
        }
        data_.SetOnFilterRecord(std::move(event));
      }
    } catch (const FilterRaised&) {
      raised = true;
    }
    if (raised != expect_raise)
      Fail(raised ? "the filter raised unexpectedly" : "the filter did not raise");
    if (data_.Filtered() != model_.filtered) Fail("Filtered() differs after a raising event");
  }

  // A key for field `f`: a value of its own kind, or empty.
  Variant ConsumeKey(int f) {
    const FieldKind kind = model_.fields[static_cast<std::size_t>(f)].kind;
    // Often the value of some stored record, so that keys find something.
    Cell cell;
    if (!model_.records.empty() && in_.ConsumeBool()) {
      const auto r = in_.ConsumeIntegralInRange<std::size_t>(0, model_.records.size() - 1);
      cell = model_.records[r][static_cast<std::size_t>(f)];
      if (kind == FieldKind::kText && !cell.null && in_.ConsumeBool()) {
        // A prefix in another letter case, for the options.
        cell.text =
            host::UpperCase(cell.text.substr(0, in_.ConsumeIntegralInRange<std::size_t>(0, 3)));
      }
    } else {
      cell = ConsumeCell(kind);
    }
    if (cell.null) return Variant();
    if (in_.ConsumeIntegralInRange(0, 3) == 0) return OtherKindKey(kind, cell);
    switch (kind) {
      case FieldKind::kInteger:
        return Variant(cell.integer);
      case FieldKind::kFloat:
        return Variant::Float(cell.number);
      case FieldKind::kDateTime:
        return Variant::DateTime(cell.number);
      case FieldKind::kText:
        return Variant(cell.text);
    }
    return Variant();
  }

  // The value as a key of another kind: a number as text, a text as a
  // number or a date.
  Variant OtherKindKey(FieldKind kind, const Cell& cell) {
    switch (kind) {
      case FieldKind::kInteger:
        switch (in_.ConsumeIntegralInRange(0, 3)) {
          case 0:
            return Variant(host::IntToStr(cell.integer));
          case 1:
            return Variant(" " + host::IntToStr(cell.integer));
          case 2:
            return Variant(host::IntToStr(cell.integer) + ".0");
          default:
            return Variant::Float(static_cast<double>(cell.integer));
        }
      case FieldKind::kFloat:
      case FieldKind::kDateTime:
        switch (in_.ConsumeIntegralInRange(0, 2)) {
          case 0:
            return Variant(std::isfinite(cell.number)
                               ? static_cast<std::int64_t>(std::fmod(cell.number, 1e15))
                               : std::int64_t{0});
          case 1:
            return kind == FieldKind::kDateTime ? Variant::Float(cell.number)
                                                : Variant::DateTime(cell.number);
          default: {
            // The text a date field shows, or a finite number's shortest text.
            if (!std::isfinite(cell.number)) return Variant::Float(cell.number);
            try {
              return Variant(kind == FieldKind::kDateTime ? host::DateToStr(cell.number)
                                                          : Variant::Float(cell.number).AsText());
            } catch (const host::EConvertError&) {
              return Variant("not a date");
            }
          }
        }
      case FieldKind::kText:
        return in_.ConsumeBool() ? Variant(in_.ConsumeIntegralInRange<std::int64_t>(-3, 20))
                                 : Variant::Float(in_.ConsumeIntegralInRange(0, 3) * 0.5);
    }
    return Variant();
  }

  // The model's reading of number texts, written from the rules stated in
  // host/text.h, not from their code: an integer is blanks, a sign and
  // digits within 64 bits; a decimal number is blanks, a sign, digits with a
  // point and an exponent, and blanks, read as its nearest double.
  static std::optional<std::int64_t> IntegerText(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return std::nullopt;
    const std::string rest(text.substr(i));
    std::size_t digits = rest[0] == '+' || rest[0] == '-' ? 1 : 0;
    if (digits == rest.size() ||
        rest.find_first_not_of("0123456789", digits) != std::string::npos) {
      return std::nullopt;
    }
    errno = 0;
    const long long value = std::strtoll(rest.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }

  static std::optional<double> DecimalText(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    const std::string t(text.substr(first, text.find_last_not_of(' ') - first + 1));
    auto digit = [&t](std::size_t at) { return at < t.size() && t[at] >= '0' && t[at] <= '9'; };
    std::size_t at = t[0] == '+' || t[0] == '-' ? 1 : 0;
    std::size_t mantissa_digits = 0;
    while (digit(at)) ++at, ++mantissa_digits;
    if (at < t.size() && t[at] == '.') {
      ++at;
      while (digit(at)) ++at, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return std::nullopt;
    if (at < t.size() && (t[at] == 'e' || t[at] == 'E')) {
      ++at;
      if (at < t.size() && (t[at] == '+' || t[at] == '-')) ++at;
      if (!digit(at)) return std::nullopt;
      while (digit(at)) ++at;
    }
    if (at != t.size()) return std::nullopt;
    errno = 0;
    const double value = std::strtod(t.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(value)) return std::nullopt;
    return value;
  }

  // A key as the model compares it with a cell: null, an exact integer, a
  // double or a text.
  struct Key {
    enum Kind { kNull, kInteger, kReal, kText } kind = kNull;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
  };

  // The key "as the field's kind"; nothing when no cell of the field can
  // equal it.
  static std::optional<Key> KeyAs(FieldKind kind, const Variant& key) {
    Key k;
    if (key.IsEmpty()) return k;
    if (kind == FieldKind::kText) {
      k.kind = Key::kText;
      k.text = key.AsText();  // a date-time key that is no date raises here
      return k;
    }
    if (key.Kind() == host::VariantKind::kInteger) {
      k.kind = Key::kInteger;
      k.integer = key.AsInt64();
      return k;
    }
    k.kind = Key::kReal;
    if (key.IsNumeric()) {
      k.real = key.NumberValue();
      return k;
    }
    if (kind == FieldKind::kDateTime) {
      k.real = host::StrToDateDef(key.TextView(), std::nan(""));
      if (std::isnan(k.real)) return std::nullopt;
      return k;
    }
    if (kind == FieldKind::kInteger) {
      if (std::optional<std::int64_t> integer = IntegerText(key.TextView())) {
        k.kind = Key::kInteger;
        k.integer = *integer;
        return k;
      }
    }
    std::optional<double> real = DecimalText(key.TextView());
    if (!real) return std::nullopt;
    k.real = *real;
    return k;
  }

  // Numbers compare as the numbers they are, exactly: an integer and a
  // double are equal only when the double is that very integer. A NaN
  // equals only a NaN of the same bits, so that a stored NaN finds itself.
  static_assert(std::numeric_limits<long double>::digits >= 64, "exact int64 in long double");
  static bool SameNumber(std::int64_t integer, double real) {
    return std::isfinite(real) &&
           static_cast<long double>(integer) == static_cast<long double>(real);
  }
  static bool SameNumber(double a, double b) {
    return a == b || (std::isnan(a) && std::memcmp(&a, &b, sizeof a) == 0);
  }

  bool Matches(const Cell& cell, FieldKind kind, const Variant& key, host::LocateOptions options) {
    const std::optional<Key> k = KeyAs(kind, key);
    if (!k) return false;
    if (k->kind == Key::kNull || cell.null) return k->kind == Key::kNull && cell.null;
    switch (kind) {
      case FieldKind::kInteger:
        return k->kind == Key::kInteger ? cell.integer == k->integer
                                        : SameNumber(cell.integer, k->real);
      case FieldKind::kFloat:
      case FieldKind::kDateTime:
        return k->kind == Key::kInteger ? SameNumber(k->integer, cell.number)
                                        : SameNumber(cell.number, k->real);
      case FieldKind::kText: {
        std::string_view text = cell.text;
        const std::string_view wanted = k->text;
        if ((options & host::kLocatePartialKey) != 0 && text.size() > wanted.size()) {
          text = text.substr(0, wanted.size());
        }
        return (options & host::kLocateCaseInsensitive) != 0 ? host::SameText(text, wanted)
                                                             : text == wanted;
      }
    }
    return false;
  }

  void Locate() {
    const int count = in_.ConsumeIntegralInRange(1, 3);
    std::vector<int> fields;
    std::string names;
    for (int k = 0; k < count; ++k) {
      fields.push_back(ConsumeField());
      const std::string& name = model_.fields[static_cast<std::size_t>(fields.back())].name;
      names += (k > 0 ? ";" : "") + (in_.ConsumeBool() ? host::UpperCase(name) : name);
    }
    std::vector<Variant> keys;
    for (int f : fields) keys.push_back(ConsumeKey(f));
    const auto options = static_cast<host::LocateOptions>(in_.ConsumeIntegralInRange(0, 3));
    if (kTrace) {
      std::string text = "Locate " + names + " options " + std::to_string(options) + " keys";
      for (const Variant& key : keys) text += " " + host::DebugString(key);
      Trace(text);
    }
    bool expect_raise = false;
    for (std::size_t k = 0; k < fields.size(); ++k) {
      try {
        KeyAs(model_.fields[static_cast<std::size_t>(fields[k])].kind, keys[k]);
      } catch (const host::EConvertError&) {
        expect_raise = true;
      }
    }
    if (expect_raise) {
      // A key that cannot be put as the field's kind raises EConvertError,
      // unless the search ends before it gets there; it never finds.
      try {
        host::VariantArray array({{0, static_cast<int>(keys.size()) - 1}}, host::VarType::kVariant);
        for (std::size_t k = 0; k < keys.size(); ++k) array.Put(static_cast<int>(k), keys[k]);
        if (data_.Locate(names, array, options))
          Fail("Locate found a record by a key that does not convert");
      } catch (const host::EConvertError&) {
      }
      return;
    }
    std::optional<std::uint32_t> expected;
    for (std::uint32_t p = 0; p < model_.VisibleCount() && !expected; ++p) {
      const auto& record = model_.records[model_.RecordAt(p)];
      bool all = true;
      for (std::size_t k = 0; k < fields.size() && all; ++k) {
        const int f = fields[k];
        all = Matches(record[static_cast<std::size_t>(f)],
                      model_.fields[static_cast<std::size_t>(f)].kind, keys[k], options);
      }
      if (all) expected = p;
    }
    bool found;
    if (keys.size() == 1 && in_.ConsumeBool()) {
      found = data_.Locate(names, keys[0], options);
    } else {
      host::VariantArray array({{0, static_cast<int>(keys.size()) - 1}}, host::VarType::kVariant);
      for (std::size_t k = 0; k < keys.size(); ++k) array.Put(static_cast<int>(k), keys[k]);
      found = data_.Locate(names, array, options);
    }
    if (found != expected.has_value()) {
      Fail(found ? "Locate found a record the model does not match"
                 : "Locate missed a matching record (" + names + ")");
    }
    if (found) model_.MoveTo(*expected);
  }

  void Step() {
    const int op = in_.ConsumeIntegralInRange(0, 15);
    Trace("op " + std::to_string(op) + ": records " + std::to_string(model_.records.size()) +
          ", visible " + std::to_string(model_.VisibleCount()) + ", position " +
          std::to_string(model_.position));
    switch (op) {
      case 0:
        DefineField(in_.PickValueInArray<std::string>(
                        {"A", "b", "Nome", "nome", "Data", "Valor", "id", "C"}),
                    in_.PickValueInArray({FieldKind::kInteger, FieldKind::kFloat,
                                          FieldKind::kDateTime, FieldKind::kText}));
        break;
      case 1:
      case 2:
      case 3: {
        Append(in_.ConsumeIntegralInRange<std::int64_t>(0, 40));
        for (int f = 1; f < static_cast<int>(model_.fields.size()); ++f) {
          if (in_.ConsumeBool()) Set(f);
        }
        break;
      }
      case 4:
      case 5:
        Set(ConsumeField());
        break;
      case 6: {
        // Enough records to fill a storage block and start the next.
        const bool many = in_.ConsumeIntegralInRange(1, 8) == 1 && big_appends_++ < 2;
        const int count = many ? 4100 : in_.ConsumeIntegralInRange(1, 20);
        for (int i = 0; i < count; ++i) Append(i % 41);
        break;
      }
      case 7:
        data_.Clear();
        model_.records.clear();
        model_.visible.clear();
        model_.use_visible = false;
        model_.MoveTo(0);
        break;
      case 8:
        data_.First();
        model_.MoveTo(0);
        break;
      case 9:
      case 10:
        data_.Next();
        if (!model_.Eof()) model_.MoveTo(model_.position + 1);
        break;
      case 11:
        SetFiltering(in_.ConsumeIntegralInRange(0, 2));
        break;
      case 12:
      case 13:
        Locate();
        break;
      case 14:
        Keep();
        break;
      default: {
        // Texts set again on the last record, after variants were taken.
        for (int f = 0; f < static_cast<int>(model_.fields.size()); ++f) {
          if (model_.fields[static_cast<std::size_t>(f)].kind == FieldKind::kText) Set(f);
        }
        break;
      }
    }
  }

  // Keeps the current record's texts as variants, with what they must read.
  void Keep() {
    for (int f = 0; f < data_.FieldCount() && kept_.size() < 32; ++f) {
      if (data_.Fields(f).Kind() != FieldKind::kText || model_.ReadsNull(f)) continue;
      kept_.push_back({data_.Fields(f).AsVariant(),
                       model_.records[model_.current][static_cast<std::size_t>(f)].text});
    }
  }

  void CheckKept() {
    for (const auto& [value, text] : kept_) {
      if (value.TextView() != text) Fail("a text read as a variant changed afterwards");
    }
  }

  template <typename Read, typename Expect>
  void Compare(const char* what, int f, Read read, Expect expect) {
    std::optional<decltype(read())> got, wanted;
    std::string got_error, wanted_error;
    try {
      got = read();
    } catch (const host::Exception& e) {
      got_error = e.Message();
    }
    try {
      wanted = expect();
    } catch (const host::Exception& e) {
      wanted_error = e.Message();
    }
    if (got.has_value() != wanted.has_value()) {
      Fail(std::string(what) + " of field " + model_.fields[static_cast<std::size_t>(f)].name +
           (got ? " read a value where it should raise: " + wanted_error
                : " raised where it should read a value: " + got_error));
    }
    if (got && !Same(*got, *wanted)) {
      Fail(std::string(what) + " of field " + model_.fields[static_cast<std::size_t>(f)].name +
           " reads a wrong value");
    }
  }

  static bool Same(double a, double b) { return SameBits(a, b); }
  static bool Same(std::int64_t a, std::int64_t b) { return a == b; }
  static bool Same(std::int32_t a, std::int32_t b) { return a == b; }
  static bool Same(bool a, bool b) { return a == b; }
  static bool Same(const std::string& a, const std::string& b) { return a == b; }
  static bool Same(std::string_view a, std::string_view b) { return a == b; }
  static bool Same(const Variant& a, const Variant& b) {
    if (a.Kind() != b.Kind()) return false;
    if (a.IsText()) return a.TextView() == b.TextView();
    if (a.Kind() == host::VariantKind::kInteger) return a.AsInt64() == b.AsInt64();
    return SameBits(a.NumberValue(), b.NumberValue());
  }

  // What the current record's field `f` holds, as a variant of its kind.
  Variant Expected(int f) const {
    if (model_.ReadsNull(f)) return Variant();
    const Cell& cell = model_.records[model_.current][static_cast<std::size_t>(f)];
    switch (model_.fields[static_cast<std::size_t>(f)].kind) {
      case FieldKind::kInteger:
        return Variant(cell.integer);
      case FieldKind::kFloat:
        return Variant::Float(cell.number);
      case FieldKind::kDateTime:
        return Variant::DateTime(cell.number);
      case FieldKind::kText:
        return Variant(cell.text);
    }
    return Variant();
  }

  void CheckCurrent() {
    if (data_.RecordCount() != static_cast<int>(model_.VisibleCount())) Fail("RecordCount differs");
    if (data_.Eof() != model_.Eof()) Fail("Eof differs");
    if (data_.Filtered() != model_.filtered) Fail("Filtered differs");
    for (int f = 0; f < data_.FieldCount(); ++f) {
      const host::Field& field = data_.Fields(f);
      const Variant expected = Expected(f);
      const FieldKind kind = model_.fields[static_cast<std::size_t>(f)].kind;
      Compare(
          "IsNull", f, [&] { return field.IsNull(); }, [&] { return expected.IsEmpty(); });
      Compare(
          "AsVariant", f, [&] { return field.AsVariant(); }, [&] { return expected; });
      Compare(
          "AsString", f, [&] { return field.AsString(); }, [&] { return expected.AsText(); });
      Compare(
          "AsLargeInt", f, [&] { return field.AsLargeInt(); }, [&] { return expected.AsInt64(); });
      Compare(
          "AsInteger", f, [&] { return field.AsInteger(); }, [&] { return expected.AsInteger(); });
      Compare(
          "AsFloat", f, [&] { return field.AsFloat(); }, [&] { return expected.AsFloat(); });
      Compare(
          "AsDateTime", f, [&] { return field.AsDateTime(); },
          [&] { return expected.AsDateTime(); });
      Compare(
          "TextView", f, [&] { return std::string(field.TextView()); },
          [&]() -> std::string {
            if (kind != FieldKind::kText) throw host::EDatabaseError("not a text field");
            return std::string(expected.TextView());
          });
    }
  }

  FuzzedDataProvider& in_;
  host::MemDataSet data_;
  Model model_;
  std::vector<std::pair<Variant, std::string>> kept_;
  int big_appends_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  host::SetShortDateFormat("dd/mm/yyyy");
  FuzzedDataProvider in(data, size);
  Harness harness(in);
  harness.Run();
  return 0;
}
