// The printed listing, call by call, for the group layouts a payroll office
// uses: by company, by establishment and by org-chart unit.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "host/exceptions.h"
#include "report/morvalde.h"
#include "tests/report/listing_fixture.h"

namespace {

using testing_support::Dependent;
using testing_support::Listing;

// Ends every line with a newline, the last one too, because the trace is compared as one string:
// {"a", "b"} gives "a\nb\n" and an empty list gives an empty string.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The bracket holds company, contract and dependent of the record that is current when the section
// prints. Section 9 comes once per employee and section 8 once per dependent, so contract 10 with
// two dependents gives 9, 8, 8 and contract 20 gives 9, 8. Progress follows each row as the row's
// number plus one over the row count: 2/3, 3/3, then 4/3. The total comes after the last progress
// call, with the last record still current.
TEST(PrintListing, OneCompanyFullTrace) {
  Listing listing(
      {{1, 1, "1", 10, "Ana", 1}, {1, 1, "1", 10, "Ana", 2}, {1, 1, "1", 20, "Rui", 1}});
  // Depth 1 groups by company alone, which prints a total when it ends but no header when it
  // opens, and leaves the Etiqueta28 caption empty.
  listing.SetParam("pQuebra", "1");
  listing.Print();
  EXPECT_EQ(listing.Trace(), Lines({
                                 "SetValues C1=\"Dependente\"",
                                 "SetValues C2=\"Nome\"",
                                 "SetValues C3=\"Data Nasc.\"",
                                 "SetValues C4=\"Parentesco\"",
                                 "SetValues C5=\"Sexo\"",
                                 "RepObjCaption Etiqueta28=\"\"",
                                 "RepPrintSection 9 [1,10,1]",
                                 "RepPrintSection 8 [1,10,1]",
                                 "CSLShowProgress 2/3",
                                 "RepPrintSection 8 [1,10,2]",
                                 "CSLShowProgress 3/3",
                                 "RepPrintSection 9 [1,20,1]",
                                 "RepPrintSection 8 [1,20,1]",
                                 "CSLShowProgress 4/3",
                                 "SetValues pCabecalho=\"Total da Empresa: 1 - Empresa 1\"",
                                 "RepPrintSection 13 [1,20,1]",
                             }));
}

// The kind decides two things together: the captions C1 to C5, and whether a dependent prints in
// section 8 or 10. Employee line, progress and company total stay as they are for kind 2.
TEST(PrintListing, ListKindOtherThanTwoEmptiesCaptionsAndPrintsSectionTen) {
  for (const char* kind : {"1", "0", "3", ""}) {
    SCOPED_TRACE(std::string("pTipo ") + kind);
    Listing listing({{1, 1, "1", 10, "Ana", 1}});
    listing.SetParam("pQuebra", "1");
    listing.SetParam("pTipo", kind);
    listing.Print();
    EXPECT_EQ(listing.Trace(), Lines({
                                   "SetValues C1=\"\"",
                                   "SetValues C2=\"\"",
                                   "SetValues C3=\"\"",
                                   "SetValues C4=\"\"",
                                   "SetValues C5=\"\"",
                                   "RepObjCaption Etiqueta28=\"\"",
                                   "RepPrintSection 9 [1,10,1]",
                                   "RepPrintSection 10 [1,10,1]",
                                   "CSLShowProgress 2/1",
                                   "SetValues pCabecalho=\"Total da Empresa: 1 - Empresa 1\"",
                                   "RepPrintSection 13 [1,10,1]",
                               }));
  }
}

// Sections and page requests only, with section 13's "pCabecalho".
struct PrintCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // Input order need not be print order: with poStep_1 at "1" the rows print by employee name,
  // with "2" by code, so contracts 20 and 10 print as 10, 20.
  std::vector<Dependent> dependents;
  // Applied in order after the constructor's defaults, so an entry here replaces a default such as
  // pTipo.
  std::vector<std::pair<std::string, std::string>> params;
  // Without newlines, which Lines adds. Spacing counts as well as order, since the indentation of
  // a caption shows the level of its group.
  std::vector<std::string> expected;
};

class PrintSections : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintSections, PrintsExactly) {
  const PrintCase& c = GetParam();
  Listing listing(c.dependents);
  // These descriptions are common to all cases and are found by exact key only. A case that needs
  // a unit without a description uses a classification outside the list, such as "9.99", and
  // expects a caption ending in "9.99 - ".
  listing.Describe("1.01.001", "Vendas");
  listing.Describe("1.01.002", "Compras");
  listing.Describe("2.01.001", "Produção");
  listing.Describe("1", "Diretoria");
  listing.Describe("1.01", "Comercial");
  for (const auto& [name, value] : c.params) listing.SetParam(name, value);
  // Leaves column captions and progress out of the trace, so a case lists only what its grouping
  // decides; lookup queries are still recorded.
  listing.Report().SetSectionsOnly(true);
  listing.Print();
  // The employee line depends on the row before: it prints when company or contract changes.
  // Contract 10 under company 2 thus expects a new section 9 after contract 10 under company 1,
  // while a first record with both at 0 counts as no change and starts with section 8.
  EXPECT_EQ(listing.Trace(), Lines(c.expected));
}

// A total prints after the dataset has moved on, so its bracket shows the next record while its
// caption names the closed group: "[2,10,1] Total da Empresa: 1". Groups close from the deepest
// level up and open from the top down. Each level indents by three more spaces; a header opened
// after the first row has one extra space and a section 12 before it. On a company change,
// pQuebraPagina 0 only resets the page number, while 1 also requests a page end. An establishment
// change requests one at 2 but not at 1.
const PrintCase kPrintCases[] = {
    {"TwoCompaniesPageBreakAtCompany",
     {{1, 1, "1", 10, "Ana", 1}, {2, 1, "1", 10, "Bia", 1}},
     {{"pQuebra", "1"}, {"pQuebraPagina", "1"}},
     {
         // The same contract under another company is another employee.
         "RepPrintSection 9 [1,10,1]",
         "RepPrintSection 8 [1,10,1]",
         "RepPrintSection 13 [2,10,1] Total da Empresa: 1 - Empresa 1",
         "SetCSLIsPageEnd true",
         "SetPageNo 0",
         "RepPrintSection 9 [2,10,1]",
         "RepPrintSection 8 [2,10,1]",
         "RepPrintSection 13 [2,10,1] Total da Empresa: 2 - Empresa 2",
     }},
    {"FirstRecordWithContractAndCompanyZero",
     {{0, 1, "1", 0, "Ana", 1}, {0, 1, "1", 0, "Ana", 2}},
     {{"pQuebra", "1"}},
     {
         "RepPrintSection 8 [0,0,1]",
         "RepPrintSection 8 [0,0,2]",
         "RepPrintSection 13 [0,0,2] Total da Empresa: 0 - Empresa 0",
     }},
    {"OrgChartCompanyChange",
     {{1, 1, "1.01.001", 10, "Ana", 1}, {2, 5, "2.01.001", 30, "Bia", 1}},
     {{"pQuebra", "3"}, {"pNivelOrg", "0"}, {"pQuebraPagina", "1"}},
     {
         "RepPrintSection 13 [1,10,1]    Filial: 1 - Filial 1",
         "ExecutarSQL CalculoEvento19 [1,1,\"1.01.001\"]",
         "RepPrintSection 13 [1,10,1]       Organograma: 1.01.001 - Vendas",
         "RepPrintSection 9 [1,10,1]",
         "RepPrintSection 8 [1,10,1]",
         "RepPrintSection 13 [2,30,1]       Total do Organograma: 1.01.001 - Vendas",
         "RefreshSQL [2,5,\"2.01.001\"]",
         "RepPrintSection 13 [2,30,1]    Total da Filial: 1 - Filial 1",
         "RepPrintSection 13 [2,30,1] Total da Empresa: 1 - Empresa 1",
         "SetCSLIsPageEnd true",
         "SetPageNo 0",
         "RepPrintSection 12 [2,30,1]",
         "RepPrintSection 13 [2,30,1]     Filial: 5 - Filial 5",
         "RepPrintSection 12 [2,30,1]",
         "RepPrintSection 13 [2,30,1]        Organograma: 2.01.001 - Produção",
         "RepPrintSection 9 [2,30,1]",
         "RepPrintSection 8 [2,30,1]",
         "RepPrintSection 13 [2,30,1]       Total do Organograma: 2.01.001 - Produção",
         "RepPrintSection 13 [2,30,1]    Total da Filial: 5 - Filial 5",
         "RepPrintSection 13 [2,30,1] Total da Empresa: 2 - Empresa 2",
     }},
    {"OrgChartEstablishmentChangeOnly",
     {{1, 1, "1.01.001", 10, "Ana", 1}, {1, 2, "1.01.001", 30, "Bia", 1}},
     {{"pQuebra", "3"}, {"pQuebraPagina", "1"}},
     {
         "RepPrintSection 13 [1,10,1]    Filial: 1 - Filial 1",
         "ExecutarSQL CalculoEvento19 [1,1,\"1.01.001\"]",
         "RepPrintSection 13 [1,10,1]       Organograma: 1.01.001 - Vendas",
         "RepPrintSection 9 [1,10,1]",
         "RepPrintSection 8 [1,10,1]",
         "RepPrintSection 13 [1,30,1]       Total do Organograma: 1.01.001 - Vendas",
         "RefreshSQL [1,2,\"1.01.001\"]",
         "RepPrintSection 13 [1,30,1]    Total da Filial: 1 - Filial 1",
         "RepPrintSection 12 [1,30,1]",
         "RepPrintSection 13 [1,30,1]     Filial: 2 - Filial 2",
         "RepPrintSection 12 [1,30,1]",
         "RepPrintSection 13 [1,30,1]        Organograma: 1.01.001 - Vendas",
         "RepPrintSection 9 [1,30,1]",
         "RepPrintSection 8 [1,30,1]",
         "RepPrintSection 13 [1,30,1]       Total do Organograma: 1.01.001 - Vendas",
         "RepPrintSection 13 [1,30,1]    Total da Filial: 2 - Filial 2",
         "RepPrintSection 13 [1,30,1] Total da Empresa: 1 - Empresa 1",
     }},
    {"DeepestLevelChangeRequestsPageAtThatLevel",
     {{1, 1, "1", 10, "Ana", 1}, {1, 2, "1", 10, "Ana", 2}},
     {{"pQuebra", "2"}, {"pQuebraPagina", "2"}},
     {
         "RepPrintSection 13 [1,10,1]    Filial: 1 - Filial 1",
         "RepPrintSection 9 [1,10,1]",
         "RepPrintSection 8 [1,10,1]",
         "RepPrintSection 13 [1,10,2]    Total da Filial: 1 - Filial 1",
         "SetCSLIsPageEnd true",
         "RepPrintSection 12 [1,10,2]",
         "RepPrintSection 13 [1,10,2]     Filial: 2 - Filial 2",
         // Same employee, same company: no new employee line.
         "RepPrintSection 8 [1,10,2]",
         "RepPrintSection 13 [1,10,2]    Total da Filial: 2 - Filial 2",
         "RepPrintSection 13 [1,10,2] Total da Empresa: 1 - Empresa 1",
     }},
    {"DeepestLevelChangeAboveThePageBreakLevel",
     {{1, 1, "1", 10, "Ana", 1}, {1, 2, "1", 10, "Ana", 2}},
     {{"pQuebra", "2"}, {"pQuebraPagina", "1"}},
     {
         "RepPrintSection 13 [1,10,1]    Filial: 1 - Filial 1",
         "RepPrintSection 9 [1,10,1]",
         "RepPrintSection 8 [1,10,1]",
         "RepPrintSection 13 [1,10,2]    Total da Filial: 1 - Filial 1",
         "RepPrintSection 12 [1,10,2]",
         "RepPrintSection 13 [1,10,2]     Filial: 2 - Filial 2",
         "RepPrintSection 8 [1,10,2]",
         "RepPrintSection 13 [1,10,2]    Total da Filial: 2 - Filial 2",
         "RepPrintSection 13 [1,10,2] Total da Empresa: 1 - Empresa 1",
     }},
    {"NoPageBreakLevelStillRestartsPageNumbers",
     {{1, 1, "1", 10, "Ana", 1}, {2, 1, "1", 10, "Bia", 1}},
     {{"pQuebra", "1"}, {"pQuebraPagina", "0"}},
     {
         "RepPrintSection 9 [1,10,1]",
         "RepPrintSection 8 [1,10,1]",
         "RepPrintSection 13 [2,10,1] Total da Empresa: 1 - Empresa 1",
         "SetPageNo 0",
         "RepPrintSection 9 [2,10,1]",
         "RepPrintSection 8 [2,10,1]",
         "RepPrintSection 13 [2,10,1] Total da Empresa: 2 - Empresa 2",
     }},
    {"OrgUnitWithoutDescription",
     {{1, 1, "9.99", 10, "Ana", 1}},
     {{"pQuebra", "3"}},
     {
         "RepPrintSection 13 [1,10,1]    Filial: 1 - Filial 1",
         "ExecutarSQL CalculoEvento19 [1,1,\"9.99\"]",
         "RepPrintSection 13 [1,10,1]       Organograma: 9.99 - ",
         "RepPrintSection 9 [1,10,1]",
         "RepPrintSection 8 [1,10,1]",
         "RepPrintSection 13 [1,10,1]       Total do Organograma: 9.99 - ",
         "RepPrintSection 13 [1,10,1]    Total da Filial: 1 - Filial 1",
         "RepPrintSection 13 [1,10,1] Total da Empresa: 1 - Empresa 1",
     }},
    {"ThreeOrgChartLevelsChangeAtTheDeepest",
     {{1, 1, "1.01.001", 10, "Ana", 1}, {1, 1, "1.01.002", 20, "Bia", 1}},
     {{"pQuebra", "3"}, {"pNivelOrg", "3"}, {"pQuebraPagina", "5"}},
     {
         "RepPrintSection 13 [1,10,1]    Filial: 1 - Filial 1",
         "ExecutarSQL CalculoEvento19 [1,1,\"1\"]",
         "RepPrintSection 13 [1,10,1]       Organograma[1]: 1 - Diretoria",
         "RefreshSQL [1,1,\"1.01\"]",
         "RepPrintSection 13 [1,10,1]          Organograma[2]: 1.01 - Comercial",
         "RefreshSQL [1,1,\"1.01.001\"]",
         "RepPrintSection 13 [1,10,1]             Organograma[3]: 1.01.001 - Vendas",
         "RepPrintSection 9 [1,10,1]",
         "RepPrintSection 8 [1,10,1]",
         "RepPrintSection 13 [1,20,1]             Total do Organograma[3]: 1.01.001 - Vendas",
         "RefreshSQL [1,1,\"1.01.002\"]",
         // Level 7 is below the page-break cap of level 5.
         "RepPrintSection 12 [1,20,1]",
         "RepPrintSection 13 [1,20,1]              Organograma[3]: 1.01.002 - Compras",
         "RepPrintSection 9 [1,20,1]",
         "RepPrintSection 8 [1,20,1]",
         "RepPrintSection 13 [1,20,1]             Total do Organograma[3]: 1.01.002 - Compras",
         "RepPrintSection 13 [1,20,1]          Total do Organograma[2]: 1.01 - Comercial",
         "RepPrintSection 13 [1,20,1]       Total do Organograma[1]: 1 - Diretoria",
         "RepPrintSection 13 [1,20,1]    Total da Filial: 1 - Filial 1",
         "RepPrintSection 13 [1,20,1] Total da Empresa: 1 - Empresa 1",
     }},
    {"LevelWithoutCaptionUsesTheRecordsDescription",
     {{1, 1, "1.01.001", 10, "Ana", 1}},
     {{"pQuebra", "4"}, {"pNivelOrg", "0"}},
     {
         "RepPrintSection 13 [1,10,1]    Filial: 1 - Filial 1",
         "ExecutarSQL CalculoEvento19 [1,1,\"1.01.001\"]",
         "RepPrintSection 13 [1,10,1]       Organograma: 1.01.001 - Vendas",
         "RepPrintSection 13 [1,10,1]          1.01.001 - Registro 1.01.001",
         "RepPrintSection 9 [1,10,1]",
         "RepPrintSection 8 [1,10,1]",
         "RepPrintSection 13 [1,10,1]          1.01.001 - Registro 1.01.001",
         "RepPrintSection 13 [1,10,1]       Total do Organograma: 1.01.001 - Vendas",
         "RepPrintSection 13 [1,10,1]    Total da Filial: 1 - Filial 1",
         "RepPrintSection 13 [1,10,1] Total da Empresa: 1 - Empresa 1",
     }},
    {"KeysDifferingOnlyInCaseAreOneGroup",
     {{1, 1, "a.01", 10, "Ana", 1}, {1, 1, "A.01", 20, "Bia", 1}},
     {{"pQuebra", "3"}},
     {
         "RepPrintSection 13 [1,10,1]    Filial: 1 - Filial 1",
         "ExecutarSQL CalculoEvento19 [1,1,\"a.01\"]",
         "RepPrintSection 13 [1,10,1]       Organograma: a.01 - ",
         "RepPrintSection 9 [1,10,1]",
         "RepPrintSection 8 [1,10,1]",
         "RepPrintSection 9 [1,20,1]",
         "RepPrintSection 8 [1,20,1]",
         "RepPrintSection 13 [1,20,1]       Total do Organograma: a.01 - ",
         "RepPrintSection 13 [1,20,1]    Total da Filial: 1 - Filial 1",
         "RepPrintSection 13 [1,20,1] Total da Empresa: 1 - Empresa 1",
     }},
    {"OrderByNameFoldsAccentsAndCaseOfEmployees",
     {{1, 1, "1", 10, "ÉRICA", 1, "Zeca"},
      {1, 1, "1", 20, "érica", 1, "Alice"},
      {1, 1, "1", 30, "Ana", 1, "Bruno"},
      {1, 1, "1", 40, "Zuleica", 1, "Caio"}},
     {{"pQuebra", "1"}, {"poStep_1", "1"}},
     {
         // ANA, then the two ERICAs interleaved by dependent name, then ZULEICA.
         "RepPrintSection 9 [1,30,1]",
         "RepPrintSection 8 [1,30,1]",
         "RepPrintSection 9 [1,20,1]",
         "RepPrintSection 8 [1,20,1]",
         "RepPrintSection 9 [1,10,1]",
         "RepPrintSection 8 [1,10,1]",
         "RepPrintSection 9 [1,40,1]",
         "RepPrintSection 8 [1,40,1]",
         "RepPrintSection 13 [1,40,1] Total da Empresa: 1 - Empresa 1",
     }},
    {"OrderByCodeUnlessStepIsExactlyOne",
     {{1, 1, "1", 20, "Ana", 1}, {1, 1, "1", 10, "Zuleica", 1}},
     {{"pQuebra", "1"}, {"poStep_1", "2"}},
     {
         "RepPrintSection 9 [1,10,1]",
         "RepPrintSection 8 [1,10,1]",
         "RepPrintSection 9 [1,20,1]",
         "RepPrintSection 8 [1,20,1]",
         "RepPrintSection 13 [1,20,1] Total da Empresa: 1 - Empresa 1",
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrintSections, ::testing::ValuesIn(kPrintCases),
                         [](const ::testing::TestParamInfo<PrintCase>& param_info) {
                           // Gives names such as
                           // Cases/PrintSections.PrintsExactly/OrgChartCompanyChange in place of
                           // an index, so a failure points at its table entry.
                           return std::string(param_info.param.name);
                         });

// With pNivelOrg at 3, "1.01.001" opens the groups 1, 1.01 and 1.01.001. The second record shares
// the first two, so only 1.01.002 is looked up after them, and the totals add no lookup of their
// own: four in all, one execution and three refreshes.
TEST(PrintListing, FirstHeadersSetTheRuleCaptionAndTheOrgChartLookupRunsOncePerOpeningGroup) {
  Listing listing({{1, 1, "1.01.001", 10, "Ana", 1}, {1, 1, "1.01.002", 20, "Bia", 1}});
  // Only one of the four units has a description; a lookup that finds no record counts the same.
  listing.Describe("1.01.001", "Vendas");
  listing.SetParam("pQuebra", "3");
  listing.SetParam("pNivelOrg", "3");
  listing.Print();
  std::string trace = listing.Trace();
  const std::string rule(150, '_');
  // The caption is emptied before the listing and set to the rule when first headers print, so
  // both values must appear. These searches check presence, not order.
  EXPECT_NE(trace.find("RepObjCaption Etiqueta28=\"\"\n"), std::string::npos);
  EXPECT_NE(trace.find("RepObjCaption Etiqueta28=\"" + rule + "\"\n"), std::string::npos);
  // One lookup per opening org-chart group: three first headers, then the
  // one group that opens at level 7. The first opens the query, the others
  // run it again; nothing is left open.
  EXPECT_EQ(listing.Queries().Executions(), 1);
  EXPECT_EQ(listing.Queries().Refreshes(), 3);
  EXPECT_EQ(listing.Queries().OpenDataSets(), 0);
  EXPECT_NE(trace.find("ExecutarSQL CalculoEvento19 [1,1,\"1\"]\n"), std::string::npos);
  EXPECT_NE(trace.find("RefreshSQL [1,1,\"1.01\"]\n"), std::string::npos);
  EXPECT_NE(trace.find("RefreshSQL [1,1,\"1.01.001\"]\n"), std::string::npos);
  EXPECT_NE(trace.find("RefreshSQL [1,1,\"1.01.002\"]\n"), std::string::npos);
}

// Progress after row 2 of 2 reports 3/2, and the stop is set on that position. Every row is
// printed by then, yet the stop still drops the establishment and company totals that a normal end
// would print.
TEST(PrintListing, StopAtTheProgressAfterTheLastRowPrintsNoTotal) {
  Listing listing({{1, 1, "1", 10, "Ana", 1}, {1, 1, "1", 10, "Ana", 2}});
  listing.SetParam("pQuebra", "2");
  listing.Report().StopAt(3);
  listing.Print();
  EXPECT_EQ(listing.Trace(), Lines({
                                 "SetValues C1=\"Dependente\"",
                                 "SetValues C2=\"Nome\"",
                                 "SetValues C3=\"Data Nasc.\"",
                                 "SetValues C4=\"Parentesco\"",
                                 "SetValues C5=\"Sexo\"",
                                 "RepObjCaption Etiqueta28=\"\"",
                                 "RepObjCaption Etiqueta28=\"" + std::string(150, '_') + "\"",
                                 "SetValues pCabecalho=\"   Filial: 1 - Filial 1\"",
                                 "RepPrintSection 13 [1,10,1]",
                                 "RepPrintSection 9 [1,10,1]",
                                 "RepPrintSection 8 [1,10,1]",
                                 "CSLShowProgress 2/2",
                                 "RepPrintSection 8 [1,10,2]",
                                 "CSLShowProgress 3/2 stop",
                             }));
  // The dataset outlives the run, so a stopped listing must leave neither its filter nor its
  // filter handler on it.
  EXPECT_FALSE(listing.Data().Filtered());
  EXPECT_FALSE(listing.Data().OnFilterRecord());
}

// Position 2 is reported after row 1, so company 2 prints nothing, and company 1 gets no total
// although its only row is done.
TEST(PrintListing, StopInTheMiddleEndsWithoutTotals) {
  Listing listing({{1, 1, "1", 10, "Ana", 1}, {2, 1, "1", 10, "Ana", 2}});
  listing.SetParam("pQuebra", "1");
  listing.Report().StopAt(2);
  listing.Report().SetSectionsOnly(true);
  listing.Print();
  EXPECT_EQ(listing.Trace(), Lines({"RepPrintSection 9 [1,10,1]", "RepPrintSection 8 [1,10,1]"}));
}

// A dataset whose locate misses at chosen calls, as a host's would when a
// record vanished between collecting and printing.
class MissingRecordData : public host::MemDataSet {
 public:
  // Takes the 1-based number of the locate that is to fail; the default 0 matches none, because
  // the count is raised before it is compared. The count is not reset here, so call this before
  // the first locate.
  void MissAt(int call) { miss_at_ = call; }

 protected:
  // A miss returns before the base class can move to a record, so the dataset stays on the one it
  // had. The tests below depend on this: their brackets show the record that was current before
  // the failing call.
  bool DoLocate(const std::vector<int>& fields, std::span<const host::Variant> values,
                host::LocateOptions options) override {
    // Tests for equality, so a single call fails and later ones reach the base class again.
    if (++calls_ == miss_at_) return false;
    return host::MemDataSet::DoLocate(fields, values, options);
  }

 private:
  int calls_ = 0;
  int miss_at_ = 0;
};

// Gives establishments 1 and 2 of company 1 and establishment 1 of company 2, with contracts 10,
// 20 and 30. The rows have to live in a MissingRecordData for its DoLocate to run, so they are
// filled here by field position. Employee and dependent names stay unset, as a sections-only trace
// does not show them.
std::unique_ptr<MissingRecordData> ThreeDependents() {
  auto data = std::make_unique<MissingRecordData>();
  // Definition order gives the positions used below: 0 and 1 are the company and its name, 2 and 3
  // the establishment and its name, 4 the classification, 6 the contract, 8 the dependent and 10
  // the birth date.
  for (const auto& field : testing_support::ListingFields())
    data->DefineField(field.name, field.kind);
  const int keys[][3] = {{1, 1, 10}, {1, 2, 20}, {2, 1, 30}};
  for (const auto& k : keys) {
    data->Append();
    data->SetInteger(0, k[0]);
    data->SetText(1, "Empresa " + std::to_string(k[0]));
    data->SetInteger(2, k[1]);
    data->SetText(3, "Filial " + std::to_string(k[1]));
    data->SetText(4, "1");
    data->SetInteger(6, k[2]);
    data->SetInteger(8, 1);
    // A dependent born on 1 June 2015 is nine at the pDataEmissao of 31/12/2024, well below the
    // pIdadeFinal of 99, so the age window keeps all three rows.
    data->SetNumber(10, host::EncodeDate(2015, 6, 1));
  }
  return data;
}

// Runs the module without a Listing and so without installing a query service. That works because
// pQuebra 2 ends at the establishment level; at 3 the org-chart lookup would run.
std::string PrintWithMissingRecord(int miss_at) {
  auto data = ThreeDependents();
  data->MissAt(miss_at);
  testing_support::RecordingReport report(data.get());
  for (const auto& [name, value] :
       std::vector<std::pair<const char*, const char*>>{{"pDataEmissao", "31/12/2024"},
                                                        {"pIdadeFinal", "99"},
                                                        {"pSomenteSF", "0"},
                                                        {"pSomenteIR", "0"},
                                                        {"pQuebra", "2"},
                                                        {"pTipo", "2"}}) {
    report.GetParams().SetValues(name, value);
  }
  report.SetSectionsOnly(true);
  report.Log().Clear();
  // The module is a temporary, destroyed at the end of this statement, so the filter check sees
  // the dataset after the module is gone.
  report::TMorvaldeClass().Create(report)->ImprimirInterno();
  EXPECT_FALSE(data->Filtered());
  return report.Log().Text();
}

// "Filial: 1" fits both the first and the last row, so it is the bracket [2,30,1] that shows which
// record the header was printed on. No row was printed, and so no total follows either.
TEST(PrintListing, FirstRowNotFoundPrintsOnlyTheFirstHeaders) {
  // The first headers come from the record the collection walk left
  // current, the last one.
  EXPECT_EQ(PrintWithMissingRecord(1),
            Lines({"RepPrintSection 13 [2,30,1]    Filial: 1 - Filial 1"}));
}

// Unlike a stop, a failed locate still prints the totals. They carry [1,10,1] because the miss
// left row 1 current, and row 3 is not printed although its record could be found.
TEST(PrintListing, RowNotFoundInTheMiddleEndsWithTheTotalsOfTheLastPrintedRow) {
  // The second locate misses: the listing ends as if the rows ran out, on
  // the groups of row 1.
  EXPECT_EQ(PrintWithMissingRecord(2),
            Lines({
                "RepPrintSection 13 [1,10,1]    Filial: 1 - Filial 1",
                "RepPrintSection 9 [1,10,1]",
                "RepPrintSection 8 [1,10,1]",
                "RepPrintSection 13 [1,10,1]    Total da Filial: 1 - Filial 1",
                "RepPrintSection 13 [1,10,1] Total da Empresa: 1 - Empresa 1",
            }));
}

// Depth 1, the company, is the least that prints; 0 and negative depths must raise instead of
// giving an ungrouped listing.
TEST(PrintListing, BreakDepthBelowCompanyFailsBeforeAnythingPrints) {
  for (const char* quebra : {"0", "-1", "-5"}) {
    SCOPED_TRACE(std::string("pQuebra ") + quebra);
    Listing listing({{1, 1, "1", 10, "Ana", 1}});
    listing.SetParam("pQuebra", quebra);
    EXPECT_THROW(listing.Print(), host::EVariantError);
    EXPECT_TRUE(listing.Report().Sections().empty());
    // Both the flag and the handler are checked, since either one left behind would affect the
    // next user of the dataset.
    EXPECT_FALSE(listing.Data().Filtered());
    EXPECT_FALSE(listing.Data().OnFilterRecord());
  }
}

TEST(PrintListing, LookupFailureEndsTheReportThroughTheCleanUp) {
  // At the first headers (before the row walk) and inside it.
  for (int failing_run : {1, 2}) {
    SCOPED_TRACE(failing_run);
    // Built anew in each round so that the lookup count starts at 0. The first lookup, for
    // 1.01.001, belongs to the first headers; the second, for 1.01.002, comes when the second row
    // opens its group.
    Listing listing({{1, 1, "1.01.001", 10, "Ana", 1}, {1, 1, "1.01.002", 20, "Bia", 1}});
    listing.SetParam("pQuebra", "3");
    listing.FailLookupAt(failing_run);
    try {
      listing.Print();
      // Does not end the test, so the clean-up checks below still run.
      ADD_FAILURE() << "no exception";
    } catch (const host::EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "lookup failed");
    }
    // In the second round the query is already open from the first lookup when its refresh fails,
    // so the error path has to close it.
    EXPECT_EQ(listing.Queries().OpenDataSets(), 0);
    EXPECT_FALSE(listing.Data().Filtered());
    EXPECT_FALSE(listing.Data().OnFilterRecord());
  }
}

// The dataset holds only the birth date and three IR fields, enough for the run to get as far as
// the listing's own fields, of which CodigoEmpresa is the first reported. The exact message ties
// the test to that field, so a failure at another point does not pass for this one.
TEST(PrintListing, MissingFieldOfTheListingFailsBeforeAnythingPrints) {
  auto data = testing_support::MakeDataSet({{"DataNasc", host::FieldKind::kDateTime},
                                            {"DataInicialDependPerIR", host::FieldKind::kDateTime},
                                            {"DataFinalDependPerIR", host::FieldKind::kDateTime},
                                            {"FormaControleIR", host::FieldKind::kInteger}},
                                           {{host::Variant::DateTime(host::EncodeDate(2015, 1, 1)),
                                             host::Variant(), host::Variant(), 1}});
  testing_support::RecordingReport report(data.get());
  report.GetParams().SetValues("pDataEmissao", "31/12/2024");
  report.GetParams().SetValues("pIdadeFinal", "99");
  report.GetParams().SetValues("pSomenteSF", "0");
  report.GetParams().SetValues("pSomenteIR", "0");
  try {
    report::TMorvaldeClass().Create(report)->ImprimirInterno();
    ADD_FAILURE() << "no exception";
  } catch (const host::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Field 'CodigoEmpresa' not found");
  }
  EXPECT_TRUE(report.Sections().empty());
  EXPECT_FALSE(data->Filtered());
}

}  // namespace
