// The listing's group levels: keys, descriptions, captions and changes.
//
// Group level 3 is the company, 4 the establishment, 5 and deeper the
// org-chart levels, up to BreakDepth. With OrgLevelCount k > 0 the levels
// 5..4+k are keyed by the classification cut after 1..k levels; with
// OrgLevelCount 0 level 5 is keyed by the whole classification. Org-chart
// descriptions come from the stored query, only when a group opens; change
// detection compares keys alone and never queries.
//
// Keys compare as texts ignoring the case of a to z only.
#ifndef REPORT_GROUP_LEVELS_H_
#define REPORT_GROUP_LEVELS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/variant_array.h"

namespace host {
class DataSet;
class Field;
}  // namespace host

namespace report {

class OrgChartLookup;
struct FieldPositions;
struct ReportSettings;

class GroupLevels {
 public:
  // Builds the four tables over levels 3..BreakDepth. A BreakDepth below 3
  // leaves no place for the company level: EVariantError (or its bounds
  // error) before anything prints.
  GroupLevels(host::DataSet& dataset, const FieldPositions& positions,
              const ReportSettings& settings, OrgChartLookup& lookup);
  GroupLevels(const GroupLevels&) = delete;
  GroupLevels& operator=(const GroupLevels&) = delete;

  // The key K of level L for the current record and, where asked, its
  // description D: an org-chart level's description is looked up only when
  // D is empty on entry; the company's and establishment's (and those of
  // org-chart levels beyond 5 without OrgLevelCount) come from the record.
  void ChaveNivel(std::int32_t L, std::string& D, std::string& K);

  // True when the current record's key at level L, or at any coarser level
  // down to 3, differs from the open group's key in LevelCurrent.
  bool NivelAlterado(std::int32_t L);

  host::VariantArray LevelKeyField;
  host::VariantArray LevelNameField;
  host::VariantArray LevelTotalCaption;
  // [0, L] the key and [-1, L] the description of the group open at level L.
  host::VariantArray LevelCurrent;
  // The description passed to every ChaveNivel call of the listing.
  std::string DescricaoNivel;

 private:
  void DescricaoOrganograma(const std::string& K, std::string& D);
  // Whether ChaveNivel takes level l's description from the record.
  bool NameFromRecord(std::int32_t l) const;
  // The key of level l for the current record as ChaveNivel gives it, in
  // the field's own bytes or in `digits`, with `in_place` true; false when
  // only ChaveNivel can give it.
  std::string_view KeyInPlace(std::int32_t l, char (&digits)[24], bool& in_place) const;

  host::DataSet& dataset_;
  std::string key_;  // NivelAlterado's key text
  // The key and name fields of levels 3..BreakDepth, resolved once.
  std::vector<const host::Field*> key_fields_;
  std::vector<const host::Field*> name_fields_;
  const FieldPositions& positions_;
  std::int32_t org_level_count_;
  OrgChartLookup& lookup_;
};

}  // namespace report

#endif  // REPORT_GROUP_LEVELS_H_
