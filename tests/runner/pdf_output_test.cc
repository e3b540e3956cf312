// rwprint's PDF output read back with the poppler tools, as a reader's
// viewer would: the same pages as the text output, page for page; the page
// size; the embedded fonts; the outline; the document information; and one
// page looked at as a picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/runner/runner_test_support.h"
#include "tests/runner/rwprint_fixture.h"
#include "tests/support/environment.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using runner_testing::Lines;
using runner_testing::ProgramRun;
using runner_testing::ReadFile;
using runner_testing::RunProgram;
using testing_support::TempDir;

constexpr double kPointsPerMm = 72.0 / 25.4;

// The bundled demo, its parameters fixed, and the print time.
std::vector<std::string> DemoArguments(const std::vector<std::string>& more) {
  std::vector<std::string> all = {"--module",    MORVALDE_MODULE, "--quiet",
                                  "--no-dialog", "--param",       "pDataEmissao=23/12/2026"};
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

ProgramRun Tool(const std::string& tool, const std::vector<std::string>& arguments) {
  ProgramRun run = RunProgram("/usr/bin/" + tool, arguments);
  EXPECT_EQ(run.status, 0) << tool << ": " << run.err;
  return run;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// A page's lines as a reader sees them: trailing blanks, empty lines and
// rules (which the PDF draws, and pdftotext does not read) left out, and
// the indent common to every line taken away (the PDF's left margin).
std::vector<std::string> Seen(const std::string& page) {
  std::vector<std::string> lines;
  for (std::string line : Lines(page)) {
    line.erase(line.find_last_not_of(" \f") + 1);
    if (line.empty() || line.find_first_not_of('_') == std::string::npos) continue;
    lines.push_back(line);
  }
  std::size_t indent = std::string::npos;
  for (const std::string& line : lines) indent = std::min(indent, line.find_first_not_of(' '));
  for (std::string& line : lines) line.erase(0, indent);
  return lines;
}

std::map<std::string, std::string> Info(const fs::path& pdf) {
  std::map<std::string, std::string> info;
  for (const std::string& line : Lines(Tool("pdfinfo", {"-isodates", pdf.string()}).out)) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::size_t value = line.find_first_not_of(' ', colon + 1);
    info[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
  }
  return info;
}

// The outline, one "level page title" per entry, from pdftohtml's XML.
std::vector<std::string> Outline(const fs::path& pdf, std::size_t first_entries) {
  std::string xml =
      Tool("pdftohtml", {"-xml", "-i", "-stdout", "-q", "-f", "1", "-l", "1", pdf.string()}).out;
  std::vector<std::string> entries;
  int level = 0;
  static const std::regex kToken("<outline>|</outline>|<item page=\"([0-9]+)\">([^<]*)</item>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), kToken);
       it != std::sregex_iterator() && entries.size() < first_entries; ++it) {
    const std::string token = (*it)[0];
    if (token == "<outline>") {
      ++level;
    } else if (token == "</outline>") {
      --level;
    } else {
      entries.push_back(std::to_string(level) + " " + (*it)[1].str() + " " + (*it)[2].str());
    }
  }
  return entries;
}

class PdfOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::SetEnvironment("SOURCE_DATE_EPOCH", "1718460309");  // 2024-06-15 14:05:09 UTC
  }

  TempDir dir_;
};

TEST_F(PdfOutputTest, ThePdfHoldsTheTextOutputsPagesAndSaysWhatItIs) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::string page_size;  // as pdfinfo gives it
    double width_points;
    std::vector<std::string> outline;  // its first entries
    // Changes to the bundled layout's text, each {from, to}: none, the
    // bundled layout.
    std::vector<std::pair<std::string, std::string>> layout_changes = {};
    int columns = 150;
    double side_margins_mm = 30;
  };
  const std::vector<std::string> demo_outline = {
      "1 1 Empresa 1 - Metalúrgica Araçá Ltda", "2 1 Filial: 1 - Matriz",
      "3 1 Organograma: 1.01.001 - Setor de Segurança do Trabalho",
      "3 1 Organograma: 1.01.004 - Setor de Usinagem"};
  const std::vector<Case> cases = {
      {"the demo, A4 landscape", {}, "841.89 x 595.276 pts (A4)", 841.89, demo_outline},
      {"letter, portrait, short pages, by establishment",
       {"--paper", "letter", "--orientation", "portrait", "--page-lines", "40", "--param",
        "pQuebra=2"},
       "612 x 792 pts (letter)",
       612,
       {"1 1 Empresa 1 - Metalúrgica Araçá Ltda", "2 1 Filial: 1 - Matriz",
        "2 4 Filial: 2 - Filial Joinville", "2 6 Filial: 3 - Filial Londrina"}},
      {"org-chart levels, by name, a new page per establishment",
       {"--param", "pNivelOrg=2", "--param", "poStep_1=1", "--param", "pQuebraPagina=2"},
       "841.89 x 595.276 pts (A4)",
       841.89,
       {"1 1 Empresa 1 - Metalúrgica Araçá Ltda", "2 1 Filial: 1 - Matriz",
        "3 1 Organograma[1]: 1 - Diretoria de Logística",
        "4 1 Organograma[2]: 1.01 - Gerência de Atendimento"}},
      {"the layout's own paper: letter, portrait, 180 columns, other margins",
       {},
       "612 x 792 pts (letter)",
       612,
       demo_outline,
       {{"\"size\": \"a4\", \"orientation\": \"landscape\", \"columns\": 150",
         "\"size\": \"letter\", \"orientation\": \"portrait\", \"columns\": 180"},
        {"\"top\": 8, \"right\": 15, \"bottom\": 8, \"left\": 15",
         "\"top\": 20, \"right\": 10, \"bottom\": 12, \"left\": 25"}},
       180,
       35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pdf = dir_ / "listagem.pdf";
    std::vector<std::string> arguments = c.arguments;
    if (!c.layout_changes.empty()) {
      std::string layout = ReadFile(fs::path(RWPRINT).parent_path() / "report/dependentes.layout");
      for (const auto& [from, to] : c.layout_changes) {
        const std::size_t at = layout.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        layout.replace(at, from.size(), to);
      }
      runner_testing::WriteFile(dir_ / "custom.layout", layout);
      arguments.insert(arguments.end(), {"--layout", (dir_ / "custom.layout").string()});
    }
    std::vector<std::string> to_pdf = arguments;
    to_pdf.insert(to_pdf.end(), {"--output", pdf.string()});
    ProgramRun run = RunProgram(RWPRINT, DemoArguments(to_pdf));
    ASSERT_EQ(run.status, 0) << run.err;
    ProgramRun text = RunProgram(RWPRINT, DemoArguments(arguments));
    ASSERT_EQ(text.status, 0) << text.err;
    std::vector<std::string> pages = Split(text.out, '\f');

    std::map<std::string, std::string> info = Info(pdf);
    EXPECT_EQ(info["Pages"], std::to_string(pages.size()));
    EXPECT_EQ(info["Page size"], c.page_size);
    EXPECT_EQ(info["Title"], "RELAÇÃO DE DEPENDENTES");
    EXPECT_EQ(info["Producer"], "rwprint 1.1.0");
    EXPECT_EQ(info["CreationDate"], "2024-06-15T14:05:09Z");
    EXPECT_NE(info["Subject"].find("pDataEmissao=23/12/2026, pIdadeInicial=0, pIdadeFinal=99"),
              std::string::npos)
        << info["Subject"];

    // Each page reads as the text output's, column for column.
    const double column = (c.width_points - c.side_margins_mm * kPointsPerMm) / c.columns;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      const std::string number = std::to_string(p + 1);
      ProgramRun page = Tool("pdftotext", {"-fixed", std::to_string(column), "-f", number, "-l",
                                           number, pdf.string(), "-"});
      ASSERT_EQ(Seen(page.out), Seen(pages[p])) << "page " << number;
    }

    // Both faces embedded (whole, not as subsets), with their Unicode maps.
    std::vector<std::string> fonts = Lines(Tool("pdffonts", {pdf.string()}).out);
    ASSERT_EQ(fonts.size(), 4u) << Tool("pdffonts", {pdf.string()}).out;
    static const std::regex kEmbeddedWithUnicode("Identity-H +yes +(yes|no) +yes ");
    for (std::size_t f = 2; f < fonts.size(); ++f) {
      EXPECT_NE(fonts[f].find(f == 2 ? "DejaVuSansMono " : "DejaVuSansMono-Bold "),
                std::string::npos)
          << fonts[f];
      EXPECT_TRUE(std::regex_search(fonts[f], kEmbeddedWithUnicode)) << fonts[f];
    }
    EXPECT_EQ(Outline(pdf, c.outline.size()), c.outline);
  }
}

// "Página x de y" of every page of the text and of the PDF: each company's
// pages count from 1 to that company's page count.
TEST_F(PdfOutputTest, PageCountsPerCompanyAsTheTextShowsThem) {
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::vector<std::string> first_pages;  // "x de y" of the first pages
  };
  const std::vector<Case> cases = {
      {"a new page per company", {}, {"1 de 11", "2 de 11", "3 de 11"}},
      // The numbering restarts with each company, but no page ends: the page
      // where the second company begins is the first company's last.
      {"no page ends: restarts in the middle of pages",
       {"--param", "pQuebraPagina=0"},
       {"1 de 11", "2 de 11", "3 de 11"}},
      {"pages long enough for a company each: runs of one page",
       {"--page-lines", "3000"},
       {"1 de 1", "1 de 1", "1 de 1"}},
      {"a stop: the last company counts the pages it printed",
       {"--stop-at", "150"},
       {"1 de 6", "2 de 6", "3 de 6"}},
  };
  static const std::regex kPage("Página +([0-9]+) de +([0-9]+)");
  auto counts = [](const std::string& text) {
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kPage);
         it != std::sregex_iterator(); ++it) {
      found.push_back((*it)[1].str() + " de " + (*it)[2].str());
    }
    return found;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pdf = dir_ / "listagem.pdf";
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--output", pdf.string()});
    ProgramRun run = RunProgram(RWPRINT, DemoArguments(arguments));
    ASSERT_EQ(run.status, 0) << run.err;
    ProgramRun text = RunProgram(RWPRINT, DemoArguments(c.arguments));
    std::vector<std::string> shown = counts(text.out);
    ASSERT_GE(shown.size(), c.first_pages.size());
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 3), c.first_pages);
    EXPECT_EQ(counts(Tool("pdftotext", {"-layout", pdf.string(), "-"}).out), shown);
    // Within a run the page numbers climb by one to the count.
    for (std::size_t p = 0; p < shown.size(); ++p) {
      std::vector<std::string> parts = Split(shown[p], ' ');
      const int number = std::stoi(parts[0]);
      const int count = std::stoi(parts[2]);
      EXPECT_LE(number, count) << shown[p];
      if (number < count) {
        ASSERT_LT(p + 1, shown.size()) << "the run ends early at " << shown[p];
        EXPECT_EQ(shown[p + 1], std::to_string(number + 1) + " de " + std::to_string(count));
      }
    }
    if (c.name.rfind("a stop", 0) == 0) {
      EXPECT_EQ(shown.back().substr(0, shown.back().find(' ')),
                shown.back().substr(shown.back().rfind(' ') + 1))
          << "the last page ends its run";
    }
  }
}

// A grey picture of a page: width, height, and a byte per pixel.
struct Picture {
  int width = 0, height = 0;
  std::string pixels;
  unsigned char At(int x, int y) const {
    return static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width + x]);
  }
};

Picture ReadPgm(const fs::path& file) {
  std::string bytes = ReadFile(file);
  Picture picture;
  int maximum = 0;
  int read = 0;
  EXPECT_EQ(
      std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &picture.width, &picture.height, &maximum, &read),
      3);
  picture.pixels = bytes.substr(static_cast<std::size_t>(read) + 1);
  EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.width) * picture.height);
  return picture;
}

TEST_F(PdfOutputTest, ThePageShowsTextWithinItsMargins) {
  const fs::path pdf = dir_ / "listagem.pdf";
  ProgramRun run = RunProgram(RWPRINT, DemoArguments({"--output", pdf.string()}));
  ASSERT_EQ(run.status, 0) << run.err;
  const int dpi = 60;
  Tool("pdftoppm", {"-r", std::to_string(dpi), "-gray", "-f", "1", "-l", "1", pdf.string(),
                    (dir_ / "page").string()});
  std::string name;
  for (const auto& entry : fs::directory_iterator(dir_.Path())) {
    if (entry.path().filename().string().rfind("page", 0) == 0) name = entry.path().string();
  }
  ASSERT_FALSE(name.empty());
  Picture page = ReadPgm(name);
  EXPECT_NEAR(page.width, 701, 1);  // 297 mm at 60 dpi
  auto pixels = [&](double mm) { return static_cast<int>(mm * dpi / 25.4); };
  const int left = pixels(15) - 1, right = page.width - pixels(15) + 1;
  const int top = pixels(8) - 1, bottom = page.height - pixels(8) + 1;
  long dark = 0, outside = 0;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      if (page.At(x, y) > 128) continue;
      ++dark;
      if (x < left || x >= right || y < top || y >= bottom) ++outside;
    }
  }
  EXPECT_GT(dark, page.width * page.height / 50) << "the page is not blank";
  EXPECT_EQ(outside, 0) << "nothing is drawn in the margins";
  // The rule under the header runs across the printable width: a row that
  // is dark from margin to margin.
  int rules = 0;
  for (int y = top; y < bottom; ++y) {
    int run_length = 0, longest = 0;
    for (int x = left; x < right; ++x) {
      run_length = page.At(x, y) <= 220 ? run_length + 1 : 0;
      longest = std::max(longest, run_length);
    }
    if (longest > (right - left) * 9 / 10) ++rules;
  }
  EXPECT_GE(rules, 1) << "the rule is drawn";
}

TEST_F(PdfOutputTest, TwoPrintingsAtTheSameMomentGiveTheSameBytes) {
  const fs::path a = dir_ / "a.pdf", b = dir_ / "b.pdf";
  ASSERT_EQ(RunProgram(RWPRINT, DemoArguments({"--output", a.string()})).status, 0);
  ASSERT_EQ(RunProgram(RWPRINT, DemoArguments({"--output", b.string()})).status, 0);
  EXPECT_TRUE(ReadFile(a) == ReadFile(b));
}

TEST_F(PdfOutputTest, NothingToPrintStillGivesADocument) {
  const fs::path pdf = dir_ / "listagem.pdf";
  ProgramRun run =
      RunProgram(RWPRINT, DemoArguments({"--param", "pIdadeInicial=140", "--param",
                                         "pIdadeFinal=150", "--output", pdf.string()}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "rwprint: nothing matched the selection; the report has nothing to print\n");
  EXPECT_EQ(Info(pdf)["Pages"], "1");
}

// A name stored decomposed (letters and combining marks apart) and one
// with wide characters: the columns after them stay in place in the text,
// and the PDF's text reads the composed letters. (The PDF's font has no
// glyphs for the wide characters: they show as its missing-glyph box.)
TEST_F(PdfOutputTest, NamesOfAnyFormKeepTheirColumnsAndReadBackComposed) {
  runner_testing::ReportFolder folder;
  runner_testing::ExecuteSql(
      folder.Database(),
      "UPDATE Dependente SET NomeDepend = 'Conceic' || char(807) || 'a' || char(771) || "
      "'o Lima' WHERE NomeDepend = 'Clara Lima';"
      "UPDATE Dependente SET NomeDepend = 'Yamada ' || char(23665) || char(30000) "
      "WHERE NomeDepend = 'Pedro Souza'");
  ProgramRun text = RunProgram(RWPRINT, folder.Arguments({}));
  ASSERT_EQ(text.status, 0) << text.err;
  std::map<std::string, std::string> lines;
  for (const std::string& line : Lines(text.out)) {
    for (const char* name : {"Conc", "Yamada", "Davi Dias"}) {
      if (line.find(name) != std::string::npos) lines[name] = line;
    }
  }
  ASSERT_EQ(lines.size(), 3u) << text.out;
  // The birth date starts at the same column on every line: after the name's
  // 50 columns, whatever its bytes.
  auto date_column = [](const std::string& line) {
    std::size_t at = line.find('/') - 2;
    std::size_t columns = 0;
    for (std::size_t i = 0; i < at; ++i) {
      const auto byte = static_cast<unsigned char>(line[i]);
      if ((byte & 0xC0) == 0x80) continue;
      // Combining marks (U+0300 to U+036F) take no column; the two CJK
      // characters take two each.
      if (byte == 0xCC || byte == 0xCD) continue;
      columns += byte >= 0xE0 ? 2 : 1;
    }
    return columns;
  };
  EXPECT_EQ(date_column(lines["Conc"]), date_column(lines["Davi Dias"])) << lines["Conc"];
  EXPECT_EQ(date_column(lines["Yamada"]), date_column(lines["Davi Dias"])) << lines["Yamada"];

  const fs::path pdf = dir_ / "listagem.pdf";
  ProgramRun run = RunProgram(RWPRINT, folder.Arguments({"--output", pdf.string()}));
  ASSERT_EQ(run.status, 0) << run.err;
  std::string read = Tool("pdftotext", {"-layout", pdf.string(), "-"}).out;
  EXPECT_NE(read.find("Conceição Lima"), std::string::npos) << read;
}

// --- Faults of the PDF format: one line, exit status, nothing left. ---

TEST_F(PdfOutputTest, APdfIsNotWrittenToATerminal) {
  int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const std::string device = ::ptsname(terminal);
  int screen = ::open(device.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(screen, 0);
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    bool standard_output_on_terminal;
  };
  const std::vector<Case> cases = {
      {"standard output", {"--format", "pdf"}, true},
      {"/dev/stdout", {"--format", "pdf", "--output", "/dev/stdout"}, true},
      // Standard output elsewhere: the terminal named as the output.
      {"the terminal's device", {"--format", "pdf", "--output", device}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runner_testing::Child::Setup setup;
    if (c.standard_output_on_terminal) setup.stdout_fd = screen;
    runner_testing::Child child(RWPRINT, DemoArguments(c.arguments), setup);
    runner_testing::ExpectFailure(
        child.Wait(), 2, "a PDF is not for a terminal: name a file with --output, or redirect");
    pollfd shown{terminal, POLLIN, 0};
    EXPECT_EQ(::poll(&shown, 1, 0), 0) << "nothing reached the terminal";
  }
  ::close(screen);
  ::close(terminal);
}

TEST_F(PdfOutputTest, WithoutTheFontNothingIsWritten) {
  // A fontconfig that knows no font at all, as on a machine without fonts.
  runner_testing::WriteFile(dir_ / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" +
                                                     (dir_ / "cache").string() +
                                                     "</cachedir></fontconfig>\n");
  const fs::path pdf = dir_ / "listagem.pdf";
  ProgramRun run;
  {
    testing_support::ScopedEnvironment fonts("FONTCONFIG_FILE", (dir_ / "fonts.conf").string());
    run = RunProgram(RWPRINT, DemoArguments({"--output", pdf.string()}));
  }
  runner_testing::ExpectFailure(
      run, 1,
      "the PDF font 'DejaVu Sans Mono' is not installed (Debian package fonts-dejavu-core)");
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_EQ(runner_testing::FolderEntries(dir_.Path()), std::vector<std::string>{"fonts.conf"})
      << "no temporary file is left";
}

}  // namespace
