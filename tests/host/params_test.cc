// Tests of TParams, the typed parameter list of stored queries.
#include "host/params.h"

#include <gtest/gtest.h>

#include "host/exceptions.h"

namespace {

using host::FieldKind;
using host::ParamType;
using host::TParams;

// The reference to the first parameter is taken before two more are created and compared by
// address afterwards, so growing the list must not move existing items. With three parameters the
// valid indexes are 0 to 2, and both neighbours, 3 and -1, must raise.
TEST(HostParams, CreateParamKeepsOrderTypeAndDirection) {
  TParams params;
  EXPECT_EQ(params.Count(), 0);
  host::TParam& empresa =
      params.CreateParam(FieldKind::kInteger, "CodigoEmpresa", ParamType::kInput);
  params.CreateParam(FieldKind::kText, "Classificacao", ParamType::kInputOutput);
  params.CreateParam(FieldKind::kDateTime, "Data", ParamType::kOutput);
  ASSERT_EQ(params.Count(), 3);
  EXPECT_EQ(&params.Items(0), &empresa);
  EXPECT_EQ(params.Items(1).Name(), "Classificacao");
  EXPECT_EQ(params.Items(1).DataType(), FieldKind::kText);
  EXPECT_EQ(params.Items(1).Direction(), ParamType::kInputOutput);
  EXPECT_EQ(params.Items(2).DataType(), FieldKind::kDateTime);
  EXPECT_TRUE(params.Items(2).Value().IsEmpty()) << "values start empty";
  EXPECT_THROW(params.Items(3), host::EDatabaseError);
  EXPECT_THROW(params.Items(-1), host::EDatabaseError);
}

// "Dat" is a prefix of the declared name and must not match, so the whole name counts. A miss
// gives a null pointer, not an exception.
TEST(HostParams, FindParamIgnoresTheCaseOfAToZ) {
  TParams params;
  host::TParam& data = params.CreateParam(FieldKind::kDateTime, "Data", ParamType::kInput);
  EXPECT_EQ(params.FindParam("DATA"), &data);
  EXPECT_EQ(params.FindParam("data"), &data);
  EXPECT_EQ(params.FindParam("Dat"), nullptr);
  EXPECT_EQ(params.FindParam(""), nullptr);
}

// The declared type does not bind the value: the parameter is created as an integer, yet takes the
// text "1.01" and then a date, and each write replaces the value before it.
TEST(HostParams, Values) {
  TParams params;
  host::TParam& p = params.CreateParam(FieldKind::kInteger, "P", ParamType::kInput);
  p.SetAsInteger(-4);
  EXPECT_EQ(p.Value().Kind(), host::VariantKind::kInteger);
  EXPECT_EQ(p.Value().AsInt64(), -4);
  p.SetAsString("1.01");
  EXPECT_EQ(p.Value().AsText(), "1.01");
  p.SetValue(host::Variant::DateTime(45000));
  EXPECT_EQ(p.Value().Kind(), host::VariantKind::kDateTime);
}

}  // namespace
