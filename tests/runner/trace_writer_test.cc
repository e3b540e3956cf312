/*
 * Checks the JSON lines that TraceWriter writes for a report's calls and for the ways a run can
 * end. The tests make the calls directly, commit the output and compare the whole file, so the
 * order of keys, the spacing and the final newline all count.
 */
#include "runner/trace_writer.h"

#include <gtest/gtest.h>

#include "host/date_time.h"
#include "host/mem_dataset.h"
#include "host/params.h"
#include "runner/atomic_output.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

using runner_testing::ReadFile;
using testing_support::TempDir;

// Makes each kind of call at least once, with the edge cases beside the plain ones: an empty
// caption, quotes and a tab inside a value, null parameters and no dataset.
TEST(TraceWriter, WritesOneLinePerCallInTheTracesForms) {
  TempDir dir;
  std::unique_ptr<Output> output = Output::ToFile(dir / "trace.jsonl");
  host::MemDataSet data;
  data.DefineField("CodigoEmpresa", host::FieldKind::kInteger);
  data.DefineField("CodigoFuncContr", host::FieldKind::kInteger);
  // A text field, yet its 7 appears in the record without quotes, as the integer fields do.
  data.DefineField("CodigoDepend", host::FieldKind::kText);
  data.Append();
  data.SetInteger(0, 2);
  data.SetInteger(1, 100);
  data.SetText(2, "7");
  data.First();

  // One parameter for each form of value: a number stays bare, a text is quoted even if it looks
  // like a number, one without a value becomes null, and a date becomes a quoted day/month/year.
  host::TParams params;
  params.CreateParam(host::FieldKind::kInteger, "a", host::ParamType::kInput).SetAsInteger(1);
  params.CreateParam(host::FieldKind::kText, "b", host::ParamType::kInput).SetAsString("1.01");
  params.CreateParam(host::FieldKind::kText, "c", host::ParamType::kInput);
  params.CreateParam(host::FieldKind::kFloat, "d", host::ParamType::kInput)
      .SetValue(host::Variant::Float(2.5));
  params.CreateParam(host::FieldKind::kDateTime, "e", host::ParamType::kInput)
      .SetValue(host::Variant::DateTime(host::EncodeDate(2024, 6, 15)));

  TraceWriter trace(*output);
  trace.SetMainDataSet(&data);
  trace.OnSetValues("pCabecalho", "   Filial: 1 - \"Matriz\"\t");
  trace.OnObjectCaption("Etiqueta28", "");
  trace.OnPrintSection(13);
  trace.OnPageEnd(true);
  trace.OnPageNo(0);
  trace.OnProgress(2, 5, false);
  trace.OnProgress(3, 5, true);
  trace.OnExecute("CalculoEvento19", &params);
  trace.OnRefresh(&params);
  trace.OnRefresh(nullptr);
  // Without a dataset the record keeps its three places, each null.
  trace.SetMainDataSet(nullptr);
  trace.OnPrintSection(8);
  trace.EndOk();
  trace.EndAbort();
  trace.EndError("Field 'X' not found");
  trace.EndDialog("pIdadeInicial", "A Idade Inicial não pode ser superior que a Idade Final!");
  output->Commit();

  EXPECT_EQ(ReadFile(dir / "trace.jsonl"),
            R"({"call":"SetValues","name":"pCabecalho","value":"   Filial: 1 - \"Matriz\"\t"}
{"call":"RepObjCaption","object":"Etiqueta28","caption":""}
{"call":"RepPrintSection","section":13,"record":[2,100,7]}
{"call":"SetCSLIsPageEnd","value":true}
{"call":"SetPageNo","value":0}
{"call":"CSLShowProgress","current":2,"total":5,"result":false}
{"call":"CSLShowProgress","current":3,"total":5,"result":true}
{"call":"ExecutarSQL","query":"CalculoEvento19","params":[1,"1.01",null,2.5,"15/06/2024"]}
{"call":"RefreshSQL","params":[1,"1.01",null,2.5,"15/06/2024"]}
{"call":"RefreshSQL","params":[]}
{"call":"RepPrintSection","section":8,"record":[null,null,null]}
{"end":"ok"}
{"end":"abort"}
{"end":"error","message":"Field 'X' not found"}
{"end":"dialog","param":"pIdadeInicial","message":"A Idade Inicial não pode ser superior que a Idade Final!"}
)");
}

// The byte FF cannot occur in UTF-8, so the writer puts U+FFFD, the bytes EF BF BD, in its place
// and keeps the letters around it.
TEST(TraceWriter, TextThatIsNotUtf8StillMakesALine) {
  TempDir dir;
  std::unique_ptr<Output> output = Output::ToFile(dir / "trace.jsonl");
  TraceWriter trace(*output);
  // The literal is split because the hex escape would otherwise take the b as another digit.
  trace.OnSetValues("p",
                    "a\xff"
                    "b");
  output->Commit();
  EXPECT_EQ(ReadFile(dir / "trace.jsonl"),
            "{\"call\":\"SetValues\",\"name\":\"p\",\"value\":\"a\xef\xbf\xbd"
            "b\"}\n");
}

}  // namespace
}  // namespace runner
