#include "report/row_table.h"

#include <string>
#include <string_view>

#include "host/counter.h"
#include "host/dataset.h"
#include "host/qsort.h"
#include "host/text.h"
#include "report/settings.h"

namespace report {

namespace {

std::int32_t LastColumn(const ReportSettings& settings) {
  std::int32_t n = 2;
  if (settings.BreakDepth >= 4) ++n;
  if (settings.BreakDepth >= 5) ++n;
  if (settings.OrderByName) n += 2;
  return n;
}

}  // namespace

FieldPositions CacheFieldPositions(const host::DataSet& dataset) {
  FieldPositions p{};
  p.CodigoEmpresa = dataset.FieldByName("CodigoEmpresa").Index();
  p.CodigoEstab = dataset.FieldByName("CodigoEstab").Index();
  p.ClassifOrgan = dataset.FieldByName("ClassifOrgan").Index();
  p.CodigoFuncContr = dataset.FieldByName("CodigoFuncContr").Index();
  p.NomeFunc = dataset.FieldByName("NomeFunc").Index();
  p.NomeEmpresa = dataset.FieldByName("NomeEmpresa").Index();
  p.NomeEstab = dataset.FieldByName("NomeEstab").Index();
  p.DescrOrgan = dataset.FieldByName("DescrOrgan").Index();
  p.CodigoDepend = dataset.FieldByName("CodigoDepend").Index();
  p.NomeDepend = dataset.FieldByName("NomeDepend").Index();
  return p;
}

RowTable::RowTable(host::DataSet& dataset, const FieldPositions& positions,
                   const ReportSettings& settings)
    : RecordCount(dataset.RecordCount()),
      N(LastColumn(settings)),
      SortColumnMap({{0, N}}, host::VarType::kInteger),
      Rows({{1, RecordCount}, {0, N}}, host::VarType::kVariant),
      dataset_(dataset) {
  std::int32_t column = 0;
  SortColumnMap.Put(host::iinc(column, 1), positions.CodigoEmpresa);
  if (settings.BreakDepth >= 4) SortColumnMap.Put(host::iinc(column, 1), positions.CodigoEstab);
  if (settings.BreakDepth >= 5) SortColumnMap.Put(host::iinc(column, 1), positions.ClassifOrgan);
  if (settings.OrderByName) {
    SortColumnMap.Put(host::iinc(column, 1), positions.NomeFunc);
    SortColumnMap.Put(host::iinc(column, 1), positions.NomeDepend);
  }
  SortColumnMap.Put(host::iinc(column, 1), positions.CodigoFuncContr);
  SortColumnMap.Put(host::iinc(column, 1), positions.CodigoDepend);

  // The field of each column, resolved once rather than per cell.
  std::vector<const host::Field*> fields;
  for (std::int32_t c = 0; c <= N; ++c) {
    fields.push_back(&dataset.Fields(SortColumnMap.Get(c).AsInteger()));
  }
  const auto levels = static_cast<std::int8_t>(settings.OrgLevelCount);
  // Each record fills its own row from its own fields, and what a stretch
  // keeps between its records (the last name normalised) is its own: the
  // dataset may fill stretches of the table at once. The fields' list, the
  // positions and the settings are only read.
  dataset.VisitRecords(
      [&](host::RecordStretch& stretch) {
        // An employee's dependents come together in the query: normalise
        // each name once and share the cell.
        std::string last_name;
        host::Variant last_normalised;
        bool have_last = false;
        while (stretch.Next()) {
          const std::int32_t r = stretch.Place() + 1;
          for (std::int32_t c = 0; c <= N; ++c) {
            const host::Field& field = *fields[static_cast<std::size_t>(c)];
            if (field.Index() == positions.ClassifOrgan && settings.OrgLevelCount != 0) {
              Rows.Put(r, c, host::PontoIdenta(field.AsString(), levels));
            } else if (field.Index() == positions.NomeFunc) {
              // A text field is compared in place: most names are too long
              // to copy without an allocation.
              std::string copied;
              std::string_view name;
              if (field.Kind() == host::FieldKind::kText) {
                name = field.TextView();
              } else {
                copied = field.AsString();
                name = copied;
              }
              if (!have_last || name != last_name) {
                last_normalised = host::Variant(host::UpperCase(host::LimparAcentuacao(name)));
                last_name.assign(name);
                have_last = true;
              }
              Rows.Put(r, c, last_normalised);
            } else {
              Rows.Put(r, c, field.AsVariant());
            }
          }
        }
      },
      host::FilterCalls::kConcurrent);

  host::QSort(Rows, host::Variant(N), 1, RecordCount, host::QSFuncCEAllCols);
  RowCursor = 1;
  PosicionarLinha();
}

void RowTable::PosicionarLinha() {
  host::VariantArray keys = host::VarArrayOf(
      {Rows.Get(RowCursor, 0), Rows.Get(RowCursor, N - 1), Rows.Get(RowCursor, N)});
  HaveRow = dataset_.Locate("CodigoEmpresa;CodigoFuncContr;CodigoDepend", keys, 0);
}

void RowTable::NextRow() {
  ++RowCursor;
  HaveRow = RowCursor <= RecordCount;
  if (HaveRow) PosicionarLinha();
}

}  // namespace report
