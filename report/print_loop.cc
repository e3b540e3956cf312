/*
 * Walks the sorted rows once and prints them as nested groups, setting text parameters and then
 * asking for the section that shows them. GroupLevels holds the key and description of each open
 * group; the loop compares the record it has moved to with them, closes changed groups from the
 * deepest up and reopens them from the coarsest down. RowTable moves the dataset, so the record's
 * fields change under the loop with every NextRow.
 */
#include "report/print_loop.h"

#include <string_view>

#include "host/base_dll.h"
#include "host/dataset.h"
#include "host/report.h"
#include "host/text.h"
#include "report/group_levels.h"
#include "report/row_table.h"
#include "report/settings.h"

namespace report {

namespace {

std::string GroupLine(const GroupLevels& levels, std::int32_t L, std::size_t caption_from) {
  std::string caption = levels.LevelTotalCaption.Get(L).AsText();
  // Level 5 gives 3 × 2 = 6 blanks. L must be at least 3, or the unsigned count would wrap to a
  // huge one.
  std::string text(static_cast<std::size_t>(3) * static_cast<std::size_t>(L - 3), ' ');
  // Appending from beyond the end would throw, so a caption shorter than the cut adds nothing.
  if (caption_from < caption.size()) text.append(caption, caption_from);
  text += levels.LevelCurrent.Get(0, L).AsText();
  text += " - ";
  text += levels.LevelCurrent.Get(-1, L).AsText();
  return text;
}

void TitulosColunas(host::TpqPowerParam& params, std::int32_t ListKind) {
  if (ListKind == 2) {
    params.SetValues("C1", "Dependente");
    params.SetValues("C2", "Nome");
    params.SetValues("C3", "Data Nasc.");
    params.SetValues("C4", "Parentesco");
    params.SetValues("C5", "Sexo");
  } else {
    for (int i = 1; i <= 5; ++i) params.SetValues("C" + host::IntToStr(i), "");
  }
}

// Opens level L's group on the current record: its key and description.
void OpenGroup(GroupLevels& levels, std::int32_t L) {
  std::string key;
  levels.DescricaoNivel.clear();
  levels.ChaveNivel(L, levels.DescricaoNivel, key);
  // Row 0 keeps the key and row -1 the description, where GroupLine reads them back.
  levels.LevelCurrent.Put(0, L, key);
  levels.LevelCurrent.Put(-1, L, levels.DescricaoNivel);
}

}  // namespace

std::string FirstHeaderText(const GroupLevels& levels, std::int32_t L) {
  return GroupLine(levels, L, kFirstHeaderCaptionFrom);
}

std::string LaterHeaderText(const GroupLevels& levels, std::int32_t L) {
  return GroupLine(levels, L, kLaterHeaderCaptionFrom);
}

std::string TotalText(const GroupLevels& levels, std::int32_t L) { return GroupLine(levels, L, 0); }

void PrintListing(host::TrwReport& report, host::TrwBaseDll& module, host::DataSet& dataset,
                  const ReportSettings& settings, const FieldPositions& positions, RowTable& rows,
                  GroupLevels& levels) {
  host::TpqPowerParam& params = report.GetParams();
  const std::int32_t BreakDepth = settings.BreakDepth;
  // Starting from 0 makes the first row print its employee line, unless both its codes are 0.
  std::int32_t LastCompany = 0;
  std::int32_t LastContract = 0;

  TitulosColunas(params, settings.ListKind);

  for (std::int32_t L = 3; L <= BreakDepth; ++L) {
    OpenGroup(levels, L);
    if (L == 3) {
      module.RepObjCaption("Etiqueta28", "");
    } else {
      module.RepObjCaption("Etiqueta28", std::string(150, '_'));
      params.SetValues("pCabecalho", FirstHeaderText(levels, L));
      report.RepPrintSection(kSectionGroupLine);
    }
  }

  const host::Field& contract = dataset.Fields(positions.CodigoFuncContr);
  const host::Field& company = dataset.Fields(positions.CodigoEmpresa);
  while (rows.HaveRow) {
    if (contract.AsInteger() != LastContract || company.AsInteger() != LastCompany) {
      report.RepPrintSection(kSectionEmployee);
      LastContract = contract.AsInteger();
      LastCompany = company.AsInteger();
    }
    report.RepPrintSection(settings.ListKind == 2 ? kSectionColumnedDependent : kSectionDependent);

    // The dataset now stands on the next record, so the totals below take their texts from
    // LevelCurrent, not from the fields.
    rows.NextRow();

    if (report.CSLShowProgress(rows.RowCursor, rows.RecordCount)) break;

    // One past the deepest level means that no group changed. It is 64 bits wide so that the
    // addition cannot overflow.
    std::int64_t Lowest = std::int64_t{BreakDepth} + 1;
    // Stops at the first unchanged level, so a coarser change counts only when every deeper level
    // reports one too. Once the rows have run out, every level is closed.
    for (std::int32_t L = BreakDepth; L >= 3; --L) {
      if (rows.HaveRow && !levels.NivelAlterado(L)) break;
      // The total must be printed before OpenGroup replaces the closed group's key and
      // description.
      params.SetValues("pCabecalho", TotalText(levels, L));
      report.RepPrintSection(kSectionGroupLine);
      if (rows.HaveRow) OpenGroup(levels, L);
      Lowest = L;
    }
    if (!rows.HaveRow) break;

    // With PageBreakLevel 3, a change reaching level 3 starts a page, while one that stops at
    // level 4 does not.
    if (Lowest <= settings.PageBreakLevel) report.SetCSLIsPageEnd(true);
    for (std::int64_t L = Lowest; L <= BreakDepth; ++L) {
      if (L == 3) {
        report.SetPageNo(0);
      } else {
        params.SetValues("pCabecalho", LaterHeaderText(levels, static_cast<std::int32_t>(L)));
        report.RepPrintSection(kSectionGroupSpacer);
        report.RepPrintSection(kSectionGroupLine);
      }
    }
  }
}

}  // namespace report
