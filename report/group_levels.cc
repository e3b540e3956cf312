#include "report/group_levels.h"

#include <charconv>

#include "host/dataset.h"
#include "host/text.h"
#include "report/org_chart_lookup.h"
#include "report/row_table.h"
#include "report/settings.h"

namespace report {

GroupLevels::GroupLevels(host::DataSet& dataset, const FieldPositions& positions,
                         const ReportSettings& settings, OrgChartLookup& lookup)
    : LevelKeyField({{3, settings.BreakDepth}}, host::VarType::kInteger),
      LevelNameField({{3, settings.BreakDepth}}, host::VarType::kInteger),
      LevelTotalCaption({{3, settings.BreakDepth}}, host::VarType::kVariant),
      LevelCurrent({{-1, 0}, {3, settings.BreakDepth}}, host::VarType::kVariant),
      dataset_(dataset),
      positions_(positions),
      org_level_count_(settings.OrgLevelCount),
      lookup_(lookup) {
  const std::int32_t depth = settings.BreakDepth;
  LevelKeyField.Put(3, positions.CodigoEmpresa);
  if (depth >= 4) LevelKeyField.Put(4, positions.CodigoEstab);
  for (std::int32_t L = 5; L <= depth; ++L) LevelKeyField.Put(L, positions.ClassifOrgan);

  LevelNameField.Put(3, positions.NomeEmpresa);
  if (depth >= 4) LevelNameField.Put(4, positions.NomeEstab);
  for (std::int32_t L = 5; L <= depth; ++L) LevelNameField.Put(L, positions.DescrOrgan);

  LevelTotalCaption.Put(3, "Total da Empresa: ");
  if (depth >= 4) LevelTotalCaption.Put(4, "Total da Filial: ");
  if (depth >= 5) {
    if (settings.OrgLevelCount == 0) {
      LevelTotalCaption.Put(5, "Total do Organograma: ");
    } else {
      for (std::int32_t L = 5; L <= depth; ++L) {
        LevelTotalCaption.Put(L, "Total do Organograma[" + host::IntToStr(L - 4) + "]: ");
      }
    }
  }
  for (std::int32_t L = 3; L <= depth; ++L) {
    key_fields_.push_back(&dataset.Fields(LevelKeyField.Get(L).AsInteger()));
    name_fields_.push_back(&dataset.Fields(LevelNameField.Get(L).AsInteger()));
  }
}

namespace {

// The decimal digits of an integer field's value, its text form, in
// `digits`; empty for a null.
std::string_view IntegerDigits(const host::Field& field, char (&digits)[24]) {
  if (field.IsNull()) return {};
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, field.AsLargeInt());
  return std::string_view(digits, static_cast<std::size_t>(end.ptr - digits));
}

// `to` := the field's text. A text field's bytes are copied into the
// string's own buffer: change detection reads keys and names of every row,
// and a string reused from row to row then needs no allocation.
void AssignText(std::string& to, const host::Field& field) {
  if (field.Kind() == host::FieldKind::kText) {
    to.assign(field.TextView());
  } else if (field.Kind() == host::FieldKind::kInteger) {
    char digits[24];
    to.assign(IntegerDigits(field, digits));
  } else {
    to = field.AsString();
  }
}

}  // namespace

void GroupLevels::ChaveNivel(std::int32_t L, std::string& D, std::string& K) {
  if (L >= 5 && org_level_count_ > 0) {
    const host::Field& field = dataset_.Fields(LevelKeyField.Get(5).AsInteger());
    K = host::PontoIdenta(field.AsString(), static_cast<std::int8_t>(L - 4));
    DescricaoOrganograma(K, D);
  } else if (L == 5) {
    AssignText(K, dataset_.Fields(LevelKeyField.Get(5).AsInteger()));
    DescricaoOrganograma(K, D);
  } else {
    AssignText(K, dataset_.Fields(LevelKeyField.Get(L).AsInteger()));
    AssignText(D, dataset_.Fields(LevelNameField.Get(L).AsInteger()));
  }
}

void GroupLevels::DescricaoOrganograma(const std::string& K, std::string& D) {
  if (!D.empty()) return;
  D = lookup_.Describe(dataset_.Fields(positions_.CodigoEmpresa).AsInteger(),
                       dataset_.Fields(positions_.CodigoEstab).AsInteger(), K);
}

bool GroupLevels::NameFromRecord(std::int32_t l) const {
  return !(l >= 5 && org_level_count_ > 0) && l != 5;
}

std::string_view GroupLevels::KeyInPlace(std::int32_t l, char (&digits)[24], bool& in_place) const {
  // The key ChaveNivel would give, read without a copy where the fields
  // allow: the text of a text field (or the part PontoIdenta keeps), an
  // integer's decimal digits. Where ChaveNivel would also read a name, that
  // name must be one that reads without fail (a text or an integer). Any
  // other case goes through ChaveNivel itself.
  in_place = false;
  if (l < 3 || static_cast<std::size_t>(l - 3) >= key_fields_.size()) return {};
  const host::Field& field = *key_fields_[static_cast<std::size_t>(l - 3)];
  const bool cut = l >= 5 && org_level_count_ > 0;
  if (NameFromRecord(l)) {
    const host::FieldKind name = name_fields_[static_cast<std::size_t>(l - 3)]->Kind();
    if (name != host::FieldKind::kText && name != host::FieldKind::kInteger) return {};
  }
  if (field.Kind() == host::FieldKind::kText) {
    in_place = true;
    const std::string_view text = field.TextView();
    return cut ? host::PontoIdentaView(text, static_cast<std::int8_t>(l - 4)) : text;
  }
  if (field.Kind() == host::FieldKind::kInteger && !cut) {
    in_place = true;
    return IntegerDigits(field, digits);
  }
  return {};
}

bool GroupLevels::NivelAlterado(std::int32_t L) {
  // `k` is the call's own key text; its buffer is kept for the next call.
  std::string& k = key_;
  // Each level's key is compared where it lies; ChaveNivel runs only for a
  // key that has to be converted. DescricaoNivel is left as ChaveNivel
  // would leave it: "8", or the name of the last level scanned when that
  // level takes its name from the record.
  std::int32_t last = 0;
  bool result = false;
  for (std::int32_t l = L; l >= 3; --l) {
    char digits[24];
    bool in_place = false;
    std::string_view key = KeyInPlace(l, digits, in_place);
    if (!in_place) {
      DescricaoNivel = "8";  // not empty: detecting a change never queries
      k.clear();
      ChaveNivel(l, DescricaoNivel, k);
      key = k;
      last = 0;
    } else {
      last = l;
    }
    const host::Variant& current = LevelCurrent.Get(0, l);
    const bool same = current.IsText() || current.IsEmpty()
                          ? host::SameText(current.TextView(), key)
                          : host::SameText(current.AsText(), key);
    if (!same) {
      result = true;
      break;
    }
  }
  if (last != 0) {
    if (NameFromRecord(last)) {
      AssignText(DescricaoNivel, *name_fields_[static_cast<std::size_t>(last - 3)]);
    } else {
      DescricaoNivel = "8";
    }
  }
  return result;
}

}  // namespace report
