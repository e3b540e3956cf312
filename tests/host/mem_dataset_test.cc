// Tests of DataSet over MemDataSet: fields, typed reads, navigation, the
// record filter and Locate.
#include "host/mem_dataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/exceptions.h"
#include "host/variant_array.h"
#include "tests/support/environment.h"
#include "tests/support/expect_error.h"
#include "tests/support/recording_report.h"

namespace {

using host::DataSet;
using host::EConvertError;
using host::EDatabaseError;
using host::FieldKind;
using host::MemDataSet;
using host::VarArrayOf;
using host::Variant;
using testing_support::MakeDataSet;

using testing_support::MessageOf;

// Codigo (integer), Nome (text), Salario (float), Nascimento (date-time).
std::unique_ptr<MemDataSet> People() {
  // Many tests rely on these details: Codigo is the position plus one, "Ana" occurs in records 1
  // and 4, "carla" is in lower case, and Salario, Nascimento and Nome are null in records 2, 3 and
  // 5. Changing a row changes expected values throughout.
  return MakeDataSet(
      {{"Codigo", FieldKind::kInteger},
       {"Nome", FieldKind::kText},
       {"Salario", FieldKind::kFloat},
       {"Nascimento", FieldKind::kDateTime}},
      {{Variant(1), Variant("Ana"), Variant::Float(1500.5), Variant::DateTime(30000)},
       {Variant(2), Variant("Bruno"), Variant(), Variant::DateTime(31000)},
       {Variant(3), Variant("carla"), Variant::Float(2000), Variant()},
       {Variant(4), Variant("Ana"), Variant::Float(900), Variant::DateTime(32000)},
       {Variant(5), Variant(), Variant::Float(-1), Variant::DateTime(33000.5)},
       {Variant(6), Variant("Jo\xC3\xA3o"), Variant::Float(1), Variant::DateTime(34000)}});
}

// The values of field `name` over the visible records, from the first.
std::vector<std::string> Visit(DataSet& data, const char* name = "Codigo") {
  // Moves the cursor and leaves the dataset at its end, so a caller that goes on reading must
  // navigate first. A null reads as "", so the result does not tell it from an empty text; tests
  // that care ask IsNull().
  std::vector<std::string> values;
  for (data.First(); !data.Eof(); data.Next()) values.push_back(data.FieldByName(name).AsString());
  return values;
}

using Strings = std::vector<std::string>;

TEST(HostMemDataSet, FieldsByNameAndPosition) {
  auto data = People();
  EXPECT_EQ(data->FieldCount(), 4);
  EXPECT_EQ(data->Fields(1).FieldName(), "Nome");
  EXPECT_EQ(data->Fields(1).Index(), 1);
  EXPECT_EQ(data->Fields(3).Kind(), FieldKind::kDateTime);
  for (const char* name : {"Nome", "NOME", "nome", "nOmE"}) {
    SCOPED_TRACE(name);
    // Addresses are compared: a lookup by name, in whatever case, gives the same Field object as
    // the lookup by position.
    EXPECT_EQ(&data->FieldByName(name), &data->Fields(1));
    EXPECT_EQ(data->FindField(name), &data->Fields(1));
  }
  // FindField reports a missing name with a null pointer, while FieldByName raises an error that
  // quotes the name.
  EXPECT_EQ(data->FindField("Sobrenome"), nullptr);
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { data->FieldByName("Sobrenome"); }),
            "Field 'Sobrenome' not found");
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { data->FieldByName(""); }), "Field '' not found");
  // Valid positions run from 0 to FieldCount() - 1, here 3, so one step outside on either side
  // must raise.
  EXPECT_THROW(data->Fields(-1), EDatabaseError);
  EXPECT_THROW(data->Fields(4), EDatabaseError);
}

TEST(HostMemDataSet, DefiningFields) {
  MemDataSet data;
  EXPECT_EQ(data.DefineField("Codigo", FieldKind::kInteger), 0);
  EXPECT_EQ(data.DefineField("Nome", FieldKind::kText), 1);
  // Names that differ just in case count as duplicates, in line with the lookup. The failed call
  // must add nothing, so the count is still 2 afterwards.
  EXPECT_THROW(data.DefineField("CODIGO", FieldKind::kText), EDatabaseError);
  EXPECT_EQ(data.FieldCount(), 2);
  data.Append();
  // The set of fields is fixed once a record exists.
  EXPECT_THROW(data.DefineField("Outro", FieldKind::kText), EDatabaseError);
  // The reference is taken before Clear and compared with a fresh lookup after it, so callers may
  // hold Field references while a dataset is emptied.
  host::Field& kept = data.FieldByName("nome");
  data.Clear();
  EXPECT_EQ(&data.FieldByName("Nome"), &kept) << "fields stay through Clear";
}

TEST(HostMemDataSet, TypedReads) {
  auto data = People();
  data->First();
  const host::Field& codigo = data->FieldByName("Codigo");
  const host::Field& nome = data->FieldByName("Nome");
  const host::Field& salario = data->FieldByName("Salario");
  const host::Field& nascimento = data->FieldByName("Nascimento");
  EXPECT_EQ(codigo.AsInteger(), 1);
  EXPECT_EQ(codigo.AsLargeInt(), 1);
  EXPECT_EQ(codigo.AsFloat(), 1.0);
  EXPECT_EQ(codigo.AsString(), "1");
  EXPECT_EQ(codigo.AsVariant().Kind(), host::VariantKind::kInteger);
  EXPECT_EQ(nome.AsString(), "Ana");
  EXPECT_EQ(nome.AsVariant().Kind(), host::VariantKind::kText);
  // A text that is not a number raises on a numeric read; it does not turn into 0 as a null does.
  EXPECT_THROW(nome.AsInteger(), EConvertError);
  EXPECT_THROW(nome.AsFloat(), EConvertError);
  EXPECT_THROW(nome.AsDateTime(), EConvertError);
  EXPECT_EQ(salario.AsFloat(), 1500.5);
  // A float is rounded, with this tie going up: 1500.5 gives 1501, where rounding half to even
  // would give 1500.
  EXPECT_EQ(salario.AsInteger(), 1501);
  EXPECT_EQ(salario.AsString(), "1500.5");
  EXPECT_EQ(nascimento.AsDateTime(), 30000.0);
  EXPECT_EQ(nascimento.AsInteger(), 30000);
  EXPECT_EQ(nascimento.AsString(), host::DateToStr(30000));
  EXPECT_EQ(nascimento.AsVariant().Kind(), host::VariantKind::kDateTime);
  EXPECT_FALSE(salario.IsNull());
}

TEST(HostMemDataSet, NullReadsAsZeroDayZeroOrEmpty) {
  // The single record is given no values, so its four fields stay null. Each typed read must then
  // give a zero, an empty text or an empty variant and never raise.
  auto data = MakeDataSet({{"I", FieldKind::kInteger},
                           {"F", FieldKind::kFloat},
                           {"D", FieldKind::kDateTime},
                           {"T", FieldKind::kText}},
                          {{}});
  data->First();
  for (int f = 0; f < 4; ++f) {
    const host::Field& field = data->Fields(f);
    SCOPED_TRACE(field.FieldName());
    EXPECT_TRUE(field.IsNull());
    EXPECT_EQ(field.AsInteger(), 0);
    EXPECT_EQ(field.AsLargeInt(), 0);
    EXPECT_EQ(field.AsFloat(), 0.0);
    EXPECT_EQ(field.AsDateTime(), 0.0);
    EXPECT_EQ(field.AsString(), "");
    EXPECT_TRUE(field.AsVariant().IsEmpty());
  }
}

TEST(HostMemDataSet, TextFieldsConvertWhenRead) {
  auto data = MakeDataSet({{"T", FieldKind::kText}}, {{Variant(" 12")},
                                                      {Variant("2.5")},
                                                      {Variant("31/12/2024")},
                                                      {Variant("")},
                                                      {Variant("99999999999")}});
  const host::Field& t = data->Fields(0);
  data->First();
  // The leading blank is accepted by the conversion.
  EXPECT_EQ(t.AsInteger(), 12);
  data->Next();
  EXPECT_EQ(t.AsFloat(), 2.5);
  // A text with a fraction is refused as an integer, although a float field holding a fraction is
  // rounded.
  EXPECT_THROW(t.AsInteger(), EConvertError);
  data->Next();
  EXPECT_EQ(t.AsDateTime(), host::EncodeDate(2024, 12, 31));
  data->Next();
  EXPECT_FALSE(t.IsNull()) << "an empty text is not null";
  // Since an empty text is a value and not a null, it goes through the conversion and fails there,
  // where a null would read as 0.
  EXPECT_THROW(t.AsInteger(), EConvertError);
  data->Next();
  EXPECT_EQ(t.AsLargeInt(), 99999999999);
  // 99999999999 is above 2147483647, so AsInteger has to raise instead of cutting the value down.
  // AsLargeInt reads it whole.
  EXPECT_THROW(t.AsInteger(), EConvertError);
}

TEST(HostMemDataSet, SettersCheckTheFieldKind) {
  MemDataSet data;
  const int i = data.DefineField("I", FieldKind::kInteger);
  const int f = data.DefineField("F", FieldKind::kFloat);
  const int d = data.DefineField("D", FieldKind::kDateTime);
  const int t = data.DefineField("T", FieldKind::kText);
  // Setters write to the last appended record, so without one there is nothing to write to, and
  // even SetNull raises.
  EXPECT_THROW(data.SetInteger(i, 1), EDatabaseError) << "no record yet";
  EXPECT_THROW(data.SetNull(i), EDatabaseError);
  data.Append();
  // The typed setters do not convert: the field's kind must match the call, and a position outside
  // the fields raises as well. SetValue, used further down, is the one that converts.
  EXPECT_THROW(data.SetText(i, "1"), EDatabaseError);
  EXPECT_THROW(data.SetNumber(i, 1), EDatabaseError);
  EXPECT_THROW(data.SetInteger(f, 1), EDatabaseError);
  EXPECT_THROW(data.SetText(d, "01/01/2020"), EDatabaseError);
  EXPECT_THROW(data.SetInteger(t, 1), EDatabaseError);
  EXPECT_THROW(data.SetInteger(7, 1), EDatabaseError);
  EXPECT_THROW(data.SetInteger(-1, 1), EDatabaseError);
  // SetNumber serves date-time fields as well as float fields.
  EXPECT_NO_THROW(data.SetNumber(d, 45000.5));

  // SetValue converts to the field's kind: "12" is stored as the integer 12 and 42 as the text
  // "42".
  data.SetValue(i, Variant("12"));
  data.SetValue(f, Variant("2.5"));
  data.SetValue(t, Variant(42));
  EXPECT_THROW(data.SetValue(i, Variant("twelve")), EConvertError);
  EXPECT_THROW(data.SetValue(d, Variant("31/02/2020")), EConvertError);
  data.First();
  EXPECT_EQ(data.Fields(i).AsInteger(), 12);
  EXPECT_EQ(data.Fields(f).AsFloat(), 2.5);
  EXPECT_EQ(data.Fields(t).AsString(), "42");
  EXPECT_EQ(data.Fields(d).AsDateTime(), 45000.5);
  // An empty variant makes the field null, whatever its kind.
  data.SetValue(f, Variant());
  EXPECT_TRUE(data.Fields(f).IsNull());
}

TEST(HostMemDataSet, RecordsAppendedInBulkReadAsTheSettersWouldHaveThem) {
  // People() in bulk: values by field, texts in one buffer.
  std::unique_ptr<MemDataSet> expected = People();
  MemDataSet data;
  data.DefineField("Codigo", FieldKind::kInteger);
  data.DefineField("Nome", FieldKind::kText);
  data.DefineField("Salario", FieldKind::kFloat);
  data.DefineField("Nascimento", FieldKind::kDateTime);
  // The names lie end to end without separators: "Ana" at 0, "Bruno" at 3, "carla" at 8 and the
  // last at 13. That one takes 5 bytes, since its third letter has two, so the buffer holds 18
  // bytes.
  const std::string texts = "AnaBrunocarlaJo\xC3\xA3o";
  using V = MemDataSet::BulkValue;
  auto integer = [](std::int64_t value) {
    // The braces zero the whole value, so `set` is false until the helper turns it on. A value
    // left like that, as `null` below, is read as null.
    V v{};
    v.integer = value;
    v.set = true;
    return v;
  };
  auto number = [](double value) {
    V v{};
    v.number = value;
    v.set = true;
    return v;
  };
  auto text = [](std::uint64_t offset, std::uint32_t size) {
    V v{};
    v.text_offset = offset;
    v.text_size = size;
    v.set = true;
    return v;
  };
  const V null{};
  // Values run record by record, with one per field in the order of definition. Three records of
  // four fields therefore take 12 values, and a null still needs its place.
  const std::vector<V> first = {integer(1), text(0, 3), number(1500.5), number(30000),
                                integer(2), text(3, 5), null,           number(31000),
                                integer(3), text(8, 5), number(2000),   null};
  const std::vector<V> rest = {integer(4), text(0, 3),  number(900), number(32000),
                               integer(5), null,        number(-1),  number(33000.5),
                               integer(6), text(13, 5), number(1),   number(34000)};
  data.AppendRecords(first.data(), 3, texts);
  // The second call adds to the records of the first. Its offsets count from the start of the
  // buffer passed with it, so "Ana" is again at 0.
  data.AppendRecords(rest.data(), 3, texts);
  ASSERT_EQ(data.StoredRecordCount(), 6);
  EXPECT_EQ(Visit(data, "Codigo"), Visit(*expected, "Codigo"));
  for (const char* name : {"Nome", "Salario", "Nascimento"}) {
    EXPECT_EQ(Visit(data, name), Visit(*expected, name)) << name;
  }
  // Visit shows a null as "", so IsNull() is asked too: Salario is set in the first record and
  // null in the second.
  data.First();
  EXPECT_FALSE(data.FieldByName("Salario").IsNull());
  data.Next();
  EXPECT_TRUE(data.FieldByName("Salario").IsNull());

  // Offset 16 plus size 5 ends at 21, past the 18 bytes of the buffer. The range must be refused,
  // with the field named in the message.
  const std::vector<V> outside = {integer(7), text(16, 5), null, null};
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { data.AppendRecords(outside.data(), 1, texts); }),
            "A text of field 'Nome' lies outside the records' texts");
}

TEST(HostMemDataSet, TextsOfEveryRecordStayApart) {
  MemDataSet data;
  const int t = data.DefineField("T", FieldKind::kText);
  const std::string long_text(5000, 'x');
  const Strings texts = {"first", "", long_text, "\xC3\xA7", "last"};
  for (const std::string& text : texts) {
    data.Append();
    // Each record's text is replaced several times, with a null in between, by longer and shorter
    // ones. The last value must win and the texts of earlier records must not change.
    data.SetText(t, "overwritten by the next set");
    data.SetNull(t);
    data.SetText(t, "again");
    data.SetText(t, text);
  }
  data.Append();  // stays null
  data.Append();
  // This record gets a text and then loses it, whereas the one before was never set. Both must end
  // as null.
  data.SetText(t, "set");
  data.SetNull(t);
  Strings expected = texts;
  expected.push_back("");
  expected.push_back("");
  EXPECT_EQ(Visit(data, "T"), expected);
  data.First();
  // Five steps from record 0 lead to record 5, the one never set. Visit gave "" for it as well as
  // for the empty text in record 1, so IsNull() has to tell them apart.
  for (int k = 0; k < 5; ++k) data.Next();
  EXPECT_TRUE(data.Fields(t).IsNull());
  data.Next();
  EXPECT_TRUE(data.Fields(t).IsNull());
}

TEST(HostMemDataSet, TextVariantsOutliveTheDataSetThatSharesThem) {
  // Texts over 14 bytes read as variants share the dataset's bytes; they
  // must stay valid after Clear and after the dataset is gone.
  const std::string long_name = "Maria da Conceição Gonçalves";
  std::vector<Variant> kept;
  {
    auto data = MakeDataSet({{"Nome", FieldKind::kText}},
                            {{Variant(long_name)}, {Variant(long_name)}, {Variant("curto")}});
    for (data->First(); !data->Eof(); data->Next()) kept.push_back(data->Fields(0).AsVariant());
    // Clearing and then writing a new long text gives the storage a chance to reuse its bytes. A
    // kept variant that merely pointed into them would now show other characters.
    data->Clear();
    data->Append();
    data->SetText(0, std::string(40, 'z'));
  }
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].AsText(), long_name);
  EXPECT_EQ(kept[1].AsText(), long_name);
  EXPECT_EQ(kept[2].AsText(), "curto");
  // The copy must keep the text alive by itself once the variant it was made from is destroyed.
  Variant copy = kept[0];
  kept.clear();
  EXPECT_EQ(copy.TextView(), long_name);
}

TEST(HostMemDataSet, TextViewReadsTextFieldsOnly) {
  auto data = People();
  data->First();
  EXPECT_EQ(data->FieldByName("Nome").TextView(), "Ana");
  // Four steps lead to the fifth record, whose Nome is null: its view is empty and no error is
  // raised.
  for (int k = 0; k < 4; ++k) data->Next();
  EXPECT_EQ(data->FieldByName("Nome").TextView(), "");  // null
  // A number has no stored text to view, so the call raises instead of converting as AsString()
  // does.
  EXPECT_EQ(MessageOf<EDatabaseError>([&] { data->FieldByName("Codigo").TextView(); }),
            "Field 'Codigo' holds integer values, not texts");
}

TEST(HostMemDataSet, IntegersBeyondThirtyTwoBitsKeepEveryValue) {
  // Small integers take narrow slots until one value needs more; the
  // records stored before it keep their values.
  MemDataSet data;
  const int a = data.DefineField("A", FieldKind::kInteger);
  const int t = data.DefineField("T", FieldKind::kText);
  // The two limits of 32 bits, 2147483647 and -2147483648, still fit a narrow slot. The fifth
  // value, 1 << 40, is the first that does not, so widening happens with four records already
  // stored.
  const std::vector<std::int64_t> values = {1,         -7,           2147483647, -2147483648LL,
                                            1LL << 40, -(1LL << 62), 42};
  for (std::size_t i = 0; i < 5000; ++i) {
    data.Append();
    data.SetInteger(a, values[i % values.size()]);
    data.SetText(t, "r" + std::to_string(i));
    // The null is set after the value, so nulls are mixed with narrow and wide values, and record
    // 0 is null before any widening takes place.
    if (i % 11 == 0) data.SetNull(a);
  }
  std::size_t i = 0;
  for (data.First(); !data.Eof(); data.Next(), ++i) {
    SCOPED_TRACE(i);
    if (i % 11 == 0) {
      EXPECT_TRUE(data.Fields(a).IsNull());
    } else {
      EXPECT_EQ(data.Fields(a).AsLargeInt(), values[i % values.size()]);
    }
    EXPECT_EQ(data.Fields(t).AsString(), "r" + std::to_string(i));
  }
  // Proves that the walk reached all the records; a loop that ended early would otherwise pass.
  EXPECT_EQ(i, 5000u);
}

TEST(HostMemDataSet, Navigation) {
  auto data = People();
  EXPECT_EQ(data->RecordCount(), 6);
  EXPECT_EQ(data->StoredRecordCount(), 6);
  EXPECT_EQ(Visit(*data), (Strings{"1", "2", "3", "4", "5", "6"}));
  EXPECT_TRUE(data->Eof());
  data->Next();  // past the end stays at the end
  EXPECT_TRUE(data->Eof());
  data->First();
  EXPECT_FALSE(data->Eof());
  EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), 1);
}

TEST(HostMemDataSet, AFilledDataSetIsNotAtItsEndBeforeAnyNavigation) {
  MemDataSet data;
  const int code = data.DefineField("Codigo", FieldKind::kInteger);
  EXPECT_TRUE(data.Eof());
  for (int i = 1; i <= 3; ++i) {
    data.Append();
    // Writes go to the last appended record, while the cursor stays on the first. The reads after
    // the loop therefore find 1 and not 3.
    data.SetInteger(code, i);
  }
  EXPECT_FALSE(data.Eof()) << "Eof only on an empty dataset or after Next passed the last record";
  EXPECT_EQ(data.FieldByName("Codigo").AsInteger(), 1);
  std::vector<int> codes;
  for (; !data.Eof(); data.Next()) codes.push_back(data.FieldByName("Codigo").AsInteger());
  EXPECT_EQ(codes, (std::vector<int>{1, 2, 3}));
  // A record appended after the end was passed is the one Next would reach.
  data.Append();
  // The loop left the cursor one past the third record, which is where the new record lands, so
  // Eof() turns false again without any navigation.
  data.SetInteger(code, 4);
  EXPECT_FALSE(data.Eof());
  EXPECT_EQ(data.FieldByName("Codigo").AsInteger(), 4);
}

TEST(HostMemDataSet, AnEmptyDataSetReadsNull) {
  MemDataSet data;
  data.DefineField("I", FieldKind::kInteger);
  data.DefineField("T", FieldKind::kText);
  data.First();
  EXPECT_TRUE(data.Eof());
  EXPECT_EQ(data.RecordCount(), 0);
  // Reading with no current record gives nulls and does not raise, both on a dataset never filled
  // and on one that was cleared.
  EXPECT_TRUE(data.FieldByName("I").IsNull());
  EXPECT_EQ(data.FieldByName("I").AsInteger(), 0);
  EXPECT_EQ(data.FieldByName("T").AsString(), "");
  data.Next();
  EXPECT_TRUE(data.Eof());

  auto cleared = People();
  cleared->Clear();
  cleared->First();
  EXPECT_TRUE(cleared->Eof());
  EXPECT_EQ(cleared->RecordCount(), 0);
  EXPECT_TRUE(cleared->FieldByName("Nome").IsNull());
  EXPECT_EQ(cleared->FieldByName("Nome").AsString(), "");
}

// A filter event that accepts the records whose Codigo is in `accepted` and
// counts its calls.
struct CodeFilter {
  // `accepted` is public so that a test can change it between evaluations; the dataset notices
  // nothing until the event runs again.
  explicit CodeFilter(std::vector<int> codes) : accepted(std::move(codes)) {}
  std::vector<int> accepted;
  int calls = 0;
  std::vector<int> seen;
  // The event holds a pointer to this object, so the CodeFilter must stay alive and in place as
  // long as the dataset may run it. During the call the dataset stands on the record being judged,
  // which is why a plain field read gives its code.
  host::FilterRecordEvent Event() {
    return [this](DataSet& data, bool& accept) {
      ++calls;
      int code = data.FieldByName("Codigo").AsInteger();
      seen.push_back(code);
      accept = std::find(accepted.begin(), accepted.end(), code) != accepted.end();
    };
  }
};

TEST(HostMemDataSet, FilterShowsOnlyAcceptedRecords) {
  auto data = People();
  CodeFilter filter{{2, 4, 5}};
  data->SetOnFilterRecord(filter.Event());
  EXPECT_EQ(filter.calls, 0) << "the event runs only while filtering is on";
  EXPECT_EQ(data->RecordCount(), 6);

  // Two steps put the cursor on record 3, so that the move to record 2 on filtering can be seen.
  data->Next();
  data->Next();
  data->SetFiltered(true);
  EXPECT_TRUE(data->Filtered());
  EXPECT_EQ(filter.seen, (std::vector<int>{1, 2, 3, 4, 5, 6})) << "once per record, in order";
  EXPECT_FALSE(data->Eof());
  EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), 2) << "on the first accepted record";
  EXPECT_EQ(data->RecordCount(), 3);
  EXPECT_EQ(Visit(*data), (Strings{"2", "4", "5"}));
  EXPECT_EQ(filter.calls, 6) << "navigation does not run the event again";

  data->SetFiltered(true);  // already on: nothing happens
  EXPECT_EQ(filter.calls, 6);

  data->SetFiltered(false);
  EXPECT_EQ(data->RecordCount(), 6);
  EXPECT_EQ(Visit(*data), (Strings{"1", "2", "3", "4", "5", "6"}));

  // The list changes while filtering is off. Switching it on evaluates the six records anew, which
  // takes the count of calls from 6 to 12.
  filter.accepted = {6};
  data->SetFiltered(true);
  EXPECT_EQ(filter.calls, 12);
  EXPECT_EQ(Visit(*data), (Strings{"6"}));

  CodeFilter other{{1, 3}};
  data->SetOnFilterRecord(other.Event());  // a new event while on applies at once
  // `other` has a counter of its own: 6 means one full evaluation, started by the setter itself.
  EXPECT_EQ(other.calls, 6);
  EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), 1);
  EXPECT_EQ(Visit(*data), (Strings{"1", "3"}));

  // Removing the event does not switch filtering off; with nothing to ask, each record counts as
  // accepted.
  data->SetOnFilterRecord(nullptr);  // no event: every record
  EXPECT_TRUE(data->Filtered());
  EXPECT_EQ(data->RecordCount(), 6);
}

TEST(HostMemDataSet, FilterWithoutAnEventShowsEverything) {
  auto data = People();
  data->SetFiltered(true);
  EXPECT_EQ(data->RecordCount(), 6);
  EXPECT_EQ(Visit(*data), (Strings{"1", "2", "3", "4", "5", "6"}));
}

TEST(HostMemDataSet, FilterAcceptingNothingLeavesAnEmptyView) {
  auto data = People();
  data->SetOnFilterRecord([](DataSet&, bool& accept) { accept = false; });
  data->SetFiltered(true);
  EXPECT_EQ(data->RecordCount(), 0);
  // Already at the end without navigation, as filtering moves the cursor to the first visible
  // record and there is none.
  EXPECT_TRUE(data->Eof());
  data->First();
  EXPECT_TRUE(data->Eof());
  EXPECT_TRUE(data->FieldByName("Nome").IsNull()) << "no record is visible";
  EXPECT_EQ(data->FieldByName("Nome").AsString(), "");
  EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), 0);
  // Record 6 is stored but hidden, so Locate must not find it. The next check repeats this with
  // options that ask for more than an exact match.
  EXPECT_FALSE(data->Locate("Codigo", Variant(6), 0));
  EXPECT_FALSE(
      data->Locate("Nome", Variant("jo"), host::kLocatePartialKey | host::kLocateCaseInsensitive));

  // A new event still reads every record while it is evaluated.
  CodeFilter filter{{2}};
  // Filtering is still on, so setting the event evaluates at once. It has to go through the stored
  // records, as the current view is empty.
  data->SetOnFilterRecord(filter.Event());
  EXPECT_EQ(filter.seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Visit(*data), (Strings{"2"}));
}

TEST(HostMemDataSet, FilterEventLeavingDefaultAcceptsTheRecord) {
  auto data = People();
  // `accept` arrives as true and the event changes it just to reject. Salaries 1500.5 and 2000
  // stay, while the null, 900, -1 and 1 fall below 1000.
  data->SetOnFilterRecord([](DataSet& d, bool& accept) {
    if (d.FieldByName("Salario").AsFloat() < 1000) accept = false;
  });
  data->SetFiltered(true);
  EXPECT_EQ(Visit(*data), (Strings{"1", "3"})) << "a null salary reads as 0";
}

// Expects the six records of People(). The cursor is checked before Visit, which moves it to the
// end, and Locate comes last to show that the search no longer goes by the hidden records.
void ExpectUnfilteredOnFirstRecord(DataSet& data) {
  EXPECT_FALSE(data.Filtered());
  EXPECT_EQ(data.RecordCount(), 6);
  EXPECT_FALSE(data.Eof());
  EXPECT_EQ(data.FieldByName("Codigo").AsInteger(), 1) << "on the first record";
  EXPECT_EQ(Visit(data), (Strings{"1", "2", "3", "4", "5", "6"}));
  EXPECT_TRUE(data.Locate("Codigo", Variant(3), 0)) << "locate sees every record again";
}

// Reads "Nome" as an integer: fails on the first record ("Ana").
void FailingEvent(DataSet& data, bool&) { data.FieldByName("Nome").AsInteger(); }

TEST(HostMemDataSet, AFailingFilterEventLeavesTheDataSetUnfiltered) {
  {
    SCOPED_TRACE("switching filtering on");
    auto data = People();
    data->SetOnFilterRecord(FailingEvent);
    // Leaves the first record, so that a return to it after the failure can be told from a cursor
    // that never moved.
    data->Next();
    EXPECT_THROW(data->SetFiltered(true), EConvertError);
    ExpectUnfilteredOnFirstRecord(*data);
  }
  {
    SCOPED_TRACE("setting the event while filtering is on");
    auto data = People();
    CodeFilter good{{2}};
    data->SetOnFilterRecord(good.Event());
    data->SetFiltered(true);
    // One visible record before the failure shows that the old filter was in force. Afterwards
    // neither its view nor half of a new one may remain.
    ASSERT_EQ(data->RecordCount(), 1);
    // The setter raises, but the failing event stays set, which the next SetFiltered(true) shows
    // by raising again.
    EXPECT_THROW(data->SetOnFilterRecord(FailingEvent), EConvertError);
    ExpectUnfilteredOnFirstRecord(*data);
    // Switching on again runs the failing event again.
    EXPECT_THROW(data->SetFiltered(true), EConvertError);
    ExpectUnfilteredOnFirstRecord(*data);
  }
}

TEST(HostMemDataSet, AnExceptionFromTheEventKeepsItsType) {
  // A type known to this test alone: were the error wrapped or rebuilt as a plain host::Exception
  // on its way out, EXPECT_THROW would not match.
  struct Stop : host::Exception {
    Stop() : host::Exception("stop") {}
  };
  auto data = People();
  data->SetOnFilterRecord([](DataSet& d, bool&) {
    // Stops at the fourth record, after three were judged, so the evaluation is cut off halfway
    // and filtering must still end up off.
    if (d.FieldByName("Codigo").AsInteger() == 4) throw Stop();
  });
  EXPECT_THROW(data->SetFiltered(true), Stop);
  EXPECT_FALSE(data->Filtered());
}

TEST(HostMemDataSet, AppendedRecordsWaitForTheFilterToBeApplied) {
  MemDataSet data;
  const int code = data.DefineField("Codigo", FieldKind::kInteger);
  for (int i = 1; i <= 3; ++i) {
    data.Append();
    data.SetInteger(code, i);
  }
  CodeFilter filter{{2, 4}};
  data.SetOnFilterRecord(filter.Event());
  data.SetFiltered(true);
  EXPECT_EQ(Visit(data), (Strings{"2"}));
  data.Append();
  data.SetInteger(code, 4);
  // The stored count includes the new record at once, though the filter has not judged it yet.
  EXPECT_EQ(data.StoredRecordCount(), 4);
  // Off and on again is needed, since SetFiltered(true) does nothing while filtering is already
  // on.
  data.SetFiltered(false);
  data.SetFiltered(true);
  EXPECT_EQ(Visit(data), (Strings{"2", "4"}));
}

TEST(HostMemDataSet, LocateFindsTheFirstVisibleMatch) {
  auto data = People();
  struct Case {
    const char* fields;
    host::VariantArray keys;
    host::LocateOptions options;
    int found;  // Codigo of the record found, 0 for none
  };
  // Some results need a reason. A null key matches a null field, so Nome gives 5. "6" finds
  // integer 6, but "seis" finds nothing and does not raise. A partial empty key matches the first
  // text. Ignoring case does not fold the accented letter, so its capital form fails. With two
  // fields, partial matching lets "a" match "Ana", while Codigo must still equal 4.
  const Case cases[] = {
      {"Codigo", VarArrayOf({Variant(3)}), 0, 3},
      {"codigo", VarArrayOf({Variant(7)}), 0, 0},
      {"Nome", VarArrayOf({Variant("Ana")}), 0, 1},
      {"Nome", VarArrayOf({Variant("ana")}), 0, 0},
      {"Nome", VarArrayOf({Variant("An")}), 0, 0},
      {"Nome", VarArrayOf({Variant("Carla")}), 0, 0},
      {"Nome;Codigo", VarArrayOf({Variant("Ana"), Variant(4)}), 0, 4},
      {"Codigo ; Nome", VarArrayOf({Variant(4), Variant("Ana")}), 0, 4},
      {"Codigo;Nome", VarArrayOf({Variant(3), Variant("Ana")}), 0, 0},
      {"Nome;Salario;Codigo", VarArrayOf({Variant("Ana"), Variant(900), Variant(4)}), 0, 4},
      {"Nome", VarArrayOf({Variant()}), 0, 5},
      {"Salario", VarArrayOf({Variant()}), 0, 2},
      {"Salario", VarArrayOf({Variant::Float(1500.5)}), 0, 1},
      {"Salario", VarArrayOf({Variant(2000)}), 0, 3},
      {"Salario", VarArrayOf({Variant::Float(-1.0)}), 0, 5},
      {"Codigo", VarArrayOf({Variant::Float(2.0)}), 0, 2},
      {"Codigo", VarArrayOf({Variant::Float(2.5)}), 0, 0},
      {"Codigo", VarArrayOf({Variant("6")}), 0, 6},
      {"Codigo", VarArrayOf({Variant("seis")}), 0, 0},
      {"Codigo", VarArrayOf({Variant()}), 0, 0},
      {"Nascimento", VarArrayOf({Variant::DateTime(33000.5)}), 0, 5},
      {"Nascimento", VarArrayOf({Variant::DateTime(33000)}), 0, 0},
      {"Nascimento", VarArrayOf({Variant(31000)}), 0, 2},
      {"Nascimento", VarArrayOf({Variant(host::DateToStr(32000))}), 0, 4},
      {"Nome", VarArrayOf({Variant("CARLA")}), host::kLocateCaseInsensitive, 3},
      {"Nome", VarArrayOf({Variant("car")}), host::kLocateCaseInsensitive, 0},
      {"Nome", VarArrayOf({Variant("car")}), host::kLocateCaseInsensitive | host::kLocatePartialKey,
       3},
      {"Nome", VarArrayOf({Variant("car")}), host::kLocatePartialKey, 3},
      {"Nome", VarArrayOf({Variant("Car")}), host::kLocatePartialKey, 0},
      {"Nome", VarArrayOf({Variant("Jo")}), host::kLocatePartialKey, 6},
      {"Nome", VarArrayOf({Variant("Jo\xC3\x83")}),
       host::kLocateCaseInsensitive | host::kLocatePartialKey, 0},
      {"Nome", VarArrayOf({Variant("Anastasia")}), host::kLocatePartialKey, 0},
      {"Nome", VarArrayOf({Variant("")}), host::kLocatePartialKey, 1},
      {"Nome;Codigo", VarArrayOf({Variant("a"), Variant(4)}),
       host::kLocatePartialKey | host::kLocateCaseInsensitive, 4},
      {"Codigo", VarArrayOf({Variant(5)}), host::kLocateCaseInsensitive, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fields) + " = " + host::DebugString(c.keys.Get(0)) + " options " +
                 std::to_string(c.options));
    // Starting on record 2 tests two things: a match in record 1 shows that the search begins at
    // the first record and not at the cursor, and after a failure the cursor must still be on 2.
    data->First();
    data->Next();  // on Codigo 2
    bool found = data->Locate(c.fields, c.keys, c.options);
    EXPECT_EQ(found, c.found != 0);
    EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), c.found != 0 ? c.found : 2)
        << "a failed locate stays where it was";
  }
}

TEST(HostMemDataSet, LocateWithASingleVariantAndAfterwardsNavigation) {
  auto data = People();
  // A single variant stands for an array of one key.
  EXPECT_TRUE(data->Locate("Codigo", Variant(4), 0));
  data->Next();
  EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), 5);
  EXPECT_TRUE(data->Locate("Codigo", Variant(6), 0));
  // Record 6 is the last, so a single step after locating it reaches the end: Locate really moved
  // the position that Next() goes on from.
  data->Next();
  EXPECT_TRUE(data->Eof());
}

TEST(HostMemDataSet, LocateArgumentErrors) {
  auto data = People();
  EXPECT_EQ(MessageOf<EDatabaseError>([&] {
              data->Locate("Codigo;Apelido", VarArrayOf({1, 2}), 0);
            }),
            "Field 'Apelido' not found");
  // The number of keys must equal the number of fields: too few, too many and none at all raise an
  // error, as does an empty field list. These are mistakes in the call and not searches without a
  // result.
  EXPECT_THROW(data->Locate("Codigo;Nome", Variant(1), 0), EDatabaseError);
  EXPECT_THROW(data->Locate("Codigo", VarArrayOf({1, 2}), 0), EDatabaseError);
  EXPECT_THROW(data->Locate("Codigo", VarArrayOf({}), 0), EDatabaseError);
  EXPECT_THROW(data->Locate("", Variant(1), 0), EDatabaseError);
  // Keys must form an array of one dimension, so this one is refused for its shape.
  host::VariantArray two_dims({{0, 0}, {0, 0}}, host::VarType::kVariant);
  EXPECT_THROW(data->Locate("Codigo", two_dims, 0), EDatabaseError);
}

TEST(HostMemDataSet, LocateSeesOnlyVisibleRecordsAsTheFilterChanges) {
  auto data = People();
  // Build the index over every record first.
  EXPECT_TRUE(data->Locate("Nome", Variant("Ana"), 0));
  EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), 1);

  CodeFilter filter{{3, 4, 6}};
  data->SetOnFilterRecord(filter.Event());
  data->SetFiltered(true);
  EXPECT_TRUE(data->Locate("Nome", Variant("Ana"), 0));
  EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), 4) << "record 1 is not visible";
  EXPECT_FALSE(data->Locate("Codigo", Variant(1), 0));
  // Goes back to record 3, the first visible one, so that a result of 4 comes from the next search
  // and is not left over from the earlier one.
  data->First();
  EXPECT_TRUE(
      data->Locate("Nome", Variant("AN"), host::kLocateCaseInsensitive | host::kLocatePartialKey));
  EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), 4);
  // Navigation goes on among the visible records from the located one.
  data->Next();
  EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), 6);

  // The new list hides record 4 and shows record 1, the reverse of before for the name "Ana".
  // Switching off and on applies it.
  filter.accepted = {1, 2};
  data->SetFiltered(false);
  data->SetFiltered(true);
  EXPECT_FALSE(data->Locate("Codigo", Variant(4), 0));
  EXPECT_TRUE(data->Locate("Nome", Variant("Ana"), 0));
  EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), 1);

  data->SetFiltered(false);
  EXPECT_TRUE(data->Locate("Codigo", Variant(6), 0));
}

TEST(HostMemDataSet, LocateFindsRecordsAppendedAfterAnEarlierLocate) {
  MemDataSet data;
  const int code = data.DefineField("Codigo", FieldKind::kInteger);
  const int name = data.DefineField("Nome", FieldKind::kText);
  data.Append();
  data.SetInteger(code, 1);
  data.SetText(name, "um");
  data.First();
  // The failed search matters: it runs while just one record exists, and its outcome must not be
  // remembered once record 2 is appended.
  EXPECT_FALSE(data.Locate("Codigo", Variant(2), 0));
  data.Append();
  data.SetInteger(code, 2);
  data.SetText(name, "dois");
  EXPECT_TRUE(data.Locate("Codigo", Variant(2), 0));
  EXPECT_EQ(data.FieldByName("Nome").AsString(), "dois");
}

TEST(HostMemDataSet, LocateOverManyRecordsWithRepeatedKeys) {
  MemDataSet data;
  const int a = data.DefineField("A", FieldKind::kInteger);
  const int b = data.DefineField("B", FieldKind::kText);
  const int n = data.DefineField("N", FieldKind::kInteger);
  const int kRecords = 20000;
  for (int r = 0; r < kRecords; ++r) {
    data.Append();
    // The pair repeats after 100 * 7 = 700 records, as 100 and 7 share no factor. Each pair
    // therefore has its first record below 700 and more than 20 later ones.
    data.SetInteger(a, r % 100);
    data.SetText(b, "k" + std::to_string(r % 7));
    data.SetInteger(n, r);
  }
  data.First();
  // The first record of each (A, B) pair: r % 100 == x and r % 7 == y.
  int wrong = 0;
  for (int x = 0; x < 100; x += 3) {
    for (int y = 0; y < 7; ++y) {
      // The expected record comes from a plain scan that does not depend on Locate. For x = 3 and
      // y = 0, records 3 and 103 leave 3 and 5 when divided by 7, so the first match is 203.
      int first = -1;
      for (int r = 0; r < kRecords; ++r) {
        if (r % 100 == x && r % 7 == y) {
          first = r;
          break;
        }
      }
      bool found =
          data.Locate("A;B", VarArrayOf({Variant(x), Variant("k" + std::to_string(y))}), 0);
      if (!found || data.FieldByName("N").AsInteger() != first) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  // A stays below 100 and B ends at "k6". In each of these two searches one key exists and the
  // other does not, so a match on half of the pair must not count.
  EXPECT_FALSE(data.Locate("A;B", VarArrayOf({Variant(100), Variant("k0")}), 0));
  EXPECT_FALSE(data.Locate("A;B", VarArrayOf({Variant(1), Variant("k7")}), 0));
}

}  // namespace

// Keys read from a dataset's own records remember them, and Locate tries
// that record first; the answer must stay the first visible match whatever
// record a key was read from: a later duplicate, a record the filter hides,
// another dataset, a record whose value has changed since.
TEST(HostMemDataSet, LocateByKeysReadFromRecordsFindsTheFirstVisibleMatch) {
  // Codigo 10 is in records 0 and 2, and 20 in records 1 and 4. Grupo tells the duplicates apart:
  // groups 1 and 2 for the first code, 1 and 3 for the second.
  auto data = MakeDataSet({{"Codigo", FieldKind::kInteger}, {"Grupo", FieldKind::kInteger}},
                          {{Variant(10), Variant(1)},
                           {Variant(20), Variant(1)},
                           {Variant(10), Variant(2)},
                           {Variant(30), Variant(2)},
                           {Variant(20), Variant(3)}});
  // The Codigo of every record, as variants read from it.
  auto codes = [](DataSet& d) {
    std::vector<Variant> values;
    for (d.First(); !d.Eof(); d.Next()) values.push_back(d.FieldByName("Codigo").AsVariant());
    return values;
  };
  auto grupo_after_locate = [](DataSet& d, const Variant& key) {
    // -1 stands for not found. Without it the group of the record where the cursor stayed would be
    // taken for a result.
    return d.Locate("Codigo", VarArrayOf({key}), 0) ? d.FieldByName("Grupo").AsInteger() : -1;
  };
  // Read while no filter is on, so the index in `read` is the record's number in storage.
  const std::vector<Variant> read = codes(*data);
  struct Case {
    std::size_t from;  // the record the key was read from
    int grupo;         // of the record Locate must find
  };
  // The keys from records 2 and 4 are later duplicates. Taking the record they came from would
  // give groups 2 and 3, but the first match is in group 1 both times.
  for (const Case& c : std::vector<Case>{{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 1}}) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(grupo_after_locate(*data, read[c.from]), c.grupo);
  }

  // Records 0 and 1 hidden: the key read from record 2 finds record 2, the
  // one read from record 0 finds it too.
  data->SetOnFilterRecord(
      [](DataSet& d, bool& accept) { accept = d.FieldByName("Grupo").AsInteger() >= 2; });
  data->SetFiltered(true);
  EXPECT_EQ(grupo_after_locate(*data, read[0]), 2);
  EXPECT_EQ(grupo_after_locate(*data, read[2]), 2);
  // Code 20 was read from record 1, now hidden, so the search must go on to record 4, in group 3.
  EXPECT_EQ(grupo_after_locate(*data, read[1]), 3);
  data->SetFiltered(false);
  data->SetOnFilterRecord(nullptr);

  // Keys read from another dataset, whose records hold other values.
  auto other = MakeDataSet({{"Codigo", FieldKind::kInteger}},
                           {{Variant(30)}, {Variant(20)}, {Variant(10)}, {Variant(40)}});
  // The positions do not agree between the two datasets: 30 comes from record 0 there, while
  // record 0 here holds 10. The last key, 40, does not exist here at all.
  const std::vector<Variant> foreign = codes(*other);
  EXPECT_EQ(grupo_after_locate(*data, foreign[0]), 2);
  EXPECT_EQ(grupo_after_locate(*data, foreign[1]), 1);
  EXPECT_EQ(grupo_after_locate(*data, foreign[2]), 1);
  EXPECT_EQ(grupo_after_locate(*data, foreign[3]), -1);

  // A record changed after its key was read.
  MemDataSet changing;
  const int code = changing.DefineField("Codigo", FieldKind::kInteger);
  changing.Append();
  changing.SetInteger(code, 5);
  changing.Append();
  changing.SetInteger(code, 6);
  changing.First();
  changing.Next();
  // Read from the second record, which is also the last and so the one the setter below changes.
  const Variant six = changing.FieldByName("Codigo").AsVariant();
  EXPECT_TRUE(changing.Locate("Codigo", six, 0));
  changing.SetInteger(code, 7);
  // The record the key came from now holds 7. Going there without comparing the value, or using an
  // index built before the change, would wrongly report a match.
  EXPECT_FALSE(changing.Locate("Codigo", six, 0));
  EXPECT_TRUE(changing.Locate("Codigo", Variant(7), 0));
}

namespace {

// Records 1..count in Codigo, for visits long enough to be shared out.
std::unique_ptr<MemDataSet> Numbered(int count) {
  auto data = std::make_unique<MemDataSet>();
  const int code = data->DefineField("Codigo", FieldKind::kInteger);
  for (int i = 1; i <= count; ++i) {
    data->Append();
    // Codes start at 1, so 0 never occurs as a value, and VisitCodes can use it to mark a place
    // not yet seen.
    data->SetInteger(code, i);
  }
  data->First();
  return data;
}

// What a visit saw: the code at each place (each call writes only the
// places of its own stretch), the places seen more than once, and how many
// stretches there were.
struct Visited {
  std::vector<int> codes;
  // Stretches may run on several threads at once, so the shared counters are atomic. The codes
  // need no lock as long as no two stretches share a place, and `repeated` is there to report a
  // place seen twice.
  std::atomic<int> repeated{0};
  std::atomic<int> stretches{0};
};

void VisitCodes(DataSet& data, host::FilterCalls calls, int visible_from_here, Visited& seen) {
  // Sized before the visit, because the threads write into the vector and it must not grow under
  // them. `visible_from_here` has to be the number of visible records from the cursor on; at()
  // raises if a place lies beyond it.
  seen.codes.assign(static_cast<std::size_t>(visible_from_here), 0);
  // One Field object is shared by the stretches. Within a visit a read through it gives the record
  // on which the calling stretch stands.
  const host::Field& code = data.FieldByName("Codigo");
  data.VisitRecords(
      [&](host::RecordStretch& stretch) {
        ++seen.stretches;
        while (stretch.Next()) {
          // Places count from 0 at the current record, not at the start of the dataset: with two
          // records skipped, place 0 holds code 3.
          int& slot = seen.codes.at(static_cast<std::size_t>(stretch.Place()));
          if (slot != 0) ++seen.repeated;
          slot = code.AsInteger();
        }
      },
      calls);
}

}  // namespace

TEST(HostMemDataSet, VisitRecordsCoversTheVisibleRecordsFromTheCurrentOne) {
  // Worker threads even on a machine of one or two cores.
  testing_support::ScopedEnvironment threads("RWHOST_THREADS", "4");
  struct Case {
    host::FilterCalls calls;
    int records;
    bool odd_only;  // filtered to the odd codes
    int skipped;    // visible records passed with Next() before the visit
  };
  // The small cases can be checked by hand, while the large ones are long enough to be shared out
  // among threads. The last skips 99999 of 100000 records and leaves a single one to visit.
  const Case cases[] = {
      {host::FilterCalls::kInOrder, 6, false, 0},
      {host::FilterCalls::kInOrder, 6, true, 1},
      {host::FilterCalls::kConcurrent, 6, false, 2},
      {host::FilterCalls::kInOrder, 100000, true, 3},
      {host::FilterCalls::kConcurrent, 100000, false, 0},
      {host::FilterCalls::kConcurrent, 100000, true, 5},
      {host::FilterCalls::kConcurrent, 100000, false, 99999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "concurrent " << (c.calls == host::FilterCalls::kConcurrent)
                                    << ", " << c.records << " records, odd only " << c.odd_only
                                    << ", " << c.skipped << " skipped");
    auto data = Numbered(c.records);
    if (c.odd_only) {
      data->SetOnFilterRecord(
          [](DataSet& d, bool& accept) { accept = d.FieldByName("Codigo").AsInteger() % 2 == 1; });
      data->SetFiltered(true);
    }
    for (int k = 0; k < c.skipped; ++k) data->Next();
    std::vector<int> expected;
    for (int i = 1; i <= c.records; ++i) {
      if (!c.odd_only || i % 2 == 1) expected.push_back(i);
    }
    // Next() passes visible records, so the skipped ones are taken from the list after filtering:
    // odd codes with 5 skipped begin at 11.
    expected.erase(expected.begin(), expected.begin() + c.skipped);

    Visited seen;
    VisitCodes(*data, c.calls, static_cast<int>(expected.size()), seen);
    EXPECT_EQ(seen.codes, expected);
    EXPECT_EQ(seen.repeated, 0);
    // In order means one stretch for the whole visit. Several are demanded just above 50000
    // records, which holds for the full concurrent case; the odd one has 50000 - 5 = 49995 and may
    // be split or not.
    if (c.calls == host::FilterCalls::kInOrder) {
      EXPECT_EQ(seen.stretches, 1);
    } else if (expected.size() > 50000) {
      EXPECT_GT(seen.stretches, 1) << "shared out";
    }
    // Where a walk with Next() leaves it: at its end, reading the last record.
    EXPECT_TRUE(data->Eof());
    // The cursor is past the end, yet field reads still give the last visible record. No case
    // skips all of its records, so `expected` is not empty here.
    EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), expected.back());
  }
}

TEST(HostMemDataSet, VisitRecordsAtTheEndVisitsNothing) {
  for (host::FilterCalls calls : {host::FilterCalls::kInOrder, host::FilterCalls::kConcurrent}) {
    auto data = Numbered(3);
    // Three steps pass the third and last record, so nothing is left from the cursor on.
    for (int k = 0; k < 3; ++k) data->Next();
    int calls_made = 0;
    data->VisitRecords([&](host::RecordStretch&) { ++calls_made; }, calls);
    // The callback must not run at all, not even with an empty stretch, so callers need not handle
    // that case.
    EXPECT_EQ(calls_made, 0);
    EXPECT_TRUE(data->Eof());
    EXPECT_EQ(data->FieldByName("Codigo").AsInteger(), 3);
  }
}

TEST(HostMemDataSet, AFailingVisitRaisesTheErrorOfTheLowestPlace) {
  testing_support::ScopedEnvironment threads("RWHOST_THREADS", "4");
  for (host::FilterCalls calls : {host::FilterCalls::kInOrder, host::FilterCalls::kConcurrent}) {
    auto data = Numbered(100000);
    const host::Field& code = data->FieldByName("Codigo");
    // Records 30000, 60000 and 90000 fail. On threads a later one may well fail first in time, but
    // the error raised must be that of the lowest place, so that both ways of calling give the
    // same message.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] {
                data->VisitRecords(
                    [&](host::RecordStretch& stretch) {
                      while (stretch.Next()) {
                        if (code.AsInteger() % 30000 == 0) {
                          throw EDatabaseError("bad record " + code.AsString());
                        }
                      }
                    },
                    calls);
              }),
              "bad record 30000");
    // A failed visit also leaves the cursor at the end, not on the record that failed.
    EXPECT_TRUE(data->Eof());
  }
}
