// Regression tests of faults the fuzz targets found in host/ (fuzz/): each
// case is the smallest form of a failing input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/mem_dataset.h"
#include "host/variant.h"

namespace {

using host::FieldKind;
using host::MemDataSet;
using host::Variant;

// A value set on the last record after a Locate must be what the next
// Locate sees: the locate index built by the first call held the old value
// (fuzz target "dataset").
struct SetAfterLocateCase {
  const char* name;
  FieldKind kind;
  Variant first;  // the value the record gets on Append
  std::function<void(MemDataSet&)> change;
  Variant changed;  // the value it holds after `change`
};

void PrintTo(const SetAfterLocateCase& c, std::ostream* os) { *os << c.name; }

class SetAfterLocate : public ::testing::TestWithParam<SetAfterLocateCase> {};

TEST_P(SetAfterLocate, TheNextLocateSeesTheNewValue) {
  const SetAfterLocateCase& c = GetParam();
  MemDataSet data;
  data.DefineField("Id", FieldKind::kInteger);
  data.DefineField("Key", c.kind);
  data.Append();
  data.SetInteger(0, 1);
  data.SetValue(1, c.first);
  data.Append();
  data.SetInteger(0, 2);
  data.SetValue(1, c.first);
  // Builds the index over both records.
  ASSERT_TRUE(data.Locate("Key", c.first, 0));
  EXPECT_EQ(data.FieldByName("Id").AsInteger(), 1);

  c.change(data);  // the last record, Id 2

  ASSERT_TRUE(data.Locate("Key", c.changed, 0)) << "the new value is not found";
  EXPECT_EQ(data.FieldByName("Id").AsInteger(), 2);
  ASSERT_TRUE(data.Locate("Key", c.first, 0));
  EXPECT_EQ(data.FieldByName("Id").AsInteger(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    MemDataSet, SetAfterLocate,
    ::testing::Values(
        SetAfterLocateCase{"Integer", FieldKind::kInteger, Variant(30),
                           [](MemDataSet& d) { d.SetInteger(1, 0); }, Variant(0)},
        // A value past 32 bits also widens the field's slots.
        SetAfterLocateCase{"WideInteger", FieldKind::kInteger, Variant(30),
                           [](MemDataSet& d) { d.SetInteger(1, std::int64_t{1} << 40); },
                           Variant(std::int64_t{1} << 40)},
        SetAfterLocateCase{"Number", FieldKind::kFloat, Variant::Float(1.5),
                           [](MemDataSet& d) { d.SetNumber(1, 2.5); }, Variant::Float(2.5)},
        SetAfterLocateCase{"Text", FieldKind::kText, Variant("Ana"),
                           [](MemDataSet& d) { d.SetText(1, "Bia"); }, Variant("Bia")},
        SetAfterLocateCase{"Null", FieldKind::kText, Variant("Ana"),
                           [](MemDataSet& d) { d.SetNull(1); }, Variant()},
        SetAfterLocateCase{"ValueOfAnotherKind", FieldKind::kDateTime, Variant::DateTime(45000),
                           [](MemDataSet& d) { d.SetValue(1, Variant(45001)); },
                           Variant::DateTime(45001)}),
    [](const ::testing::TestParamInfo<SetAfterLocateCase>& param) { return param.param.name; });

}  // namespace
