#include "runner/pdf_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <regex>
#include <string>

#include "runner/atomic_output.h"
#include "runner/pdf_font.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/temp_folder.h"

namespace runner {
namespace {

TEST(PdfWriter, DatesAndTextsAsThePdfWritesThem) {
  EXPECT_EQ(PdfDate("2024-06-15T14:05:09Z"), "D:20240615140509Z");
  EXPECT_EQ(PdfDate("2024-06-15T14:05:09-03:00"), "D:20240615140509-03'00'");
  EXPECT_EQ(PdfTextString("rwprint 1.1.0"), "(rwprint 1.1.0)");
  EXPECT_EQ(PdfTextString("a (b) \\"), "(a \\(b\\) \\\\)");
  EXPECT_EQ(PdfTextString("RELAÇÃO"), "<FEFF00520045004C004100C700C3004F>");
  EXPECT_EQ(PdfTextString("\xF0\x9F\x98\x80"), "<FEFFD83DDE00>");
}

std::string Inflate(std::string_view data) {
  std::string out(1 << 20, '\0');
  uLongf size = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(data.data()), data.size()),
            Z_OK);
  out.resize(size);
  return out;
}

TEST(PdfWriter, DeflateGivesWhatZlibReadsBack) {
  for (const std::string& data : {std::string(), std::string("BT /F1 7 Tf ET\n"),
                                  std::string(100000, 'x') + std::string("\0\xFF(", 3)}) {
    for (int level : {1, 9}) {
      EXPECT_EQ(Inflate(Deflate(data, level)), data) << data.size() << " bytes at " << level;
    }
  }
}

// A document written to a file and read back as a reader's parser would:
// every object where the cross-reference table says, the outline linked
// both ways with its counts, the fonts with their Unicode maps.
class PdfWriterFile : public ::testing::Test {
 protected:
  std::string WriteDocument(const std::function<void(PdfWriter&)>& fill) {
    const std::filesystem::path path = dir_ / "doc.pdf";
    {
      std::unique_ptr<Output> output = Output::ToFile(path);
      PdfWriter writer(*output, 841.89, 595.28);
      fill(writer);
      const PdfGlyphCharacters characters[2] = {{{36, U'A'}, {3, U' '}, {300, U'Ç'}},
                                                {{36, U'A'}, {36, U'\u0391'}}};
      writer.Finish(OpenPdfFont("DejaVu Sans Mono"), characters,
                    {"Título", "pQuebra=1", "rwprint 9", "rwprint 9", "2024-06-15T14:05:09Z"});
      output->Commit();
    }
    return runner_testing::ReadFile(path);
  }

  // Object number -> its text, up to "endobj"; checks the xref on the way.
  static std::map<int, std::string> Objects(const std::string& pdf) {
    std::map<int, std::string> objects;
    const std::size_t startxref = pdf.rfind("startxref\n");
    EXPECT_NE(startxref, std::string::npos);
    const std::size_t xref = std::stoull(pdf.substr(startxref + 10));
    EXPECT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    const int count = std::stoi(pdf.substr(xref + 7));
    std::size_t row = pdf.find('\n', xref + 5) + 1 + 20;  // past object 0
    for (int id = 1; id < count; ++id, row += 20) {
      const std::size_t at = std::stoull(pdf.substr(row, 10));
      const std::string head = std::to_string(id) + " 0 obj\n";
      EXPECT_EQ(pdf.compare(at, head.size(), head), 0) << "object " << id << " at " << at;
      objects[id] = pdf.substr(at + head.size(), pdf.find("endobj", at) - at - head.size());
    }
    EXPECT_NE(pdf.find("/Size " + std::to_string(count) + " "), std::string::npos);
    return objects;
  }

  testing_support::TempDir dir_;
};

TEST_F(PdfWriterFile, EveryObjectIsWhereTheTableSays) {
  const std::string pdf = WriteDocument([](PdfWriter& writer) {
    writer.AddPage(Deflate("BT /F1 7 Tf 1 0 0 1 40 500 Tm (\0$) Tj ET\n", 1));
    writer.AddPage(Deflate("", 1));
  });
  EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
  EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
  std::map<int, std::string> objects = Objects(pdf);
  std::string all;
  for (const auto& [id, text] : objects) all += text;
  EXPECT_NE(all.find("/Type /Pages /Kids [9 0 R 11 0 R] /Count 2"), std::string::npos) << all;
  EXPECT_NE(all.find("/Title <FEFF005400ED00740075006C006F> /Subject (pQuebra=1)"),
            std::string::npos);
  EXPECT_NE(all.find("/CreationDate (D:20240615140509Z)"), std::string::npos);
  EXPECT_NE(all.find("/BaseFont /DejaVuSansMono-Bold /Encoding /Identity-H"), std::string::npos);
  // The regular face's map, in glyph order; the bold one keeps the first
  // character of a glyph printed for two.
  std::vector<std::string> maps;
  for (const auto& [id, text] : objects) {
    if (text.find("/Length1") != std::string::npos || text.find("stream\n") == std::string::npos) {
      continue;
    }
    const std::size_t data = text.find("stream\n") + 7;
    const std::string inflated = Inflate(text.substr(data, text.rfind("\nendstream") - data));
    if (inflated.find("beginbfchar") != std::string::npos) {
      maps.push_back(inflated.substr(inflated.find("beginbfchar"),
                                     inflated.find("endbfchar") - inflated.find("beginbfchar")));
    }
  }
  EXPECT_EQ(maps,
            (std::vector<std::string>{"beginbfchar\n<0003> <0020>\n<0024> <0041>\n<012C> <00C7>\n",
                                      "beginbfchar\n<0024> <0041>\n"}));
}

TEST_F(PdfWriterFile, TheOutlineNestsAndCountsWhatItShows) {
  const std::string pdf = WriteDocument([](PdfWriter& writer) {
    writer.AddPage(Deflate("", 1));
    writer.AddOutlineEntry(1, "Empresa 1", 1, 40, 500);
    writer.AddOutlineEntry(2, "Filial 1", 1, 40, 480);
    writer.AddOutlineEntry(3, "Setor A", 1, 40, 470);
    writer.AddOutlineEntry(3, "Setor B", 1, 40, 300);
    writer.AddOutlineEntry(2, "Filial 2", 1, 40, 200);
    writer.AddPage(Deflate("", 1));
    // A level that skips one nests one down.
    writer.AddOutlineEntry(1, "Empresa 2", 2, 40, 500);
    writer.AddOutlineEntry(3, "Filial 3", 2, 40, 480);
  });
  std::map<int, std::string> objects = Objects(pdf);
  // Pages are objects 9 and 11; the outline's entries follow the fonts.
  std::map<std::string, std::string> entries;
  static const std::regex kTitle("/Title \\(([^)]*)\\)");
  for (const auto& [id, text] : objects) {
    std::smatch title;
    if (std::regex_search(text, title, kTitle)) entries[title[1]] = text;
  }
  ASSERT_EQ(entries.size(), 7u);
  auto id_of = [&](const std::string& title) {
    for (const auto& [id, text] : objects) {
      if (text == entries[title]) return std::to_string(id) + " 0 R";
    }
    return std::string("?");
  };
  struct Case {
    std::string title, expected;  // a fragment of the entry
  };
  const std::vector<Case> cases = {
      {"Empresa 1", "/Parent 5 0 R /Next " + id_of("Empresa 2") + " /First " + id_of("Filial 1") +
                        " /Last " + id_of("Filial 2") + " /Count 2 /Dest [9 0 R /XYZ 40.00 500.00"},
      {"Filial 1", "/Parent " + id_of("Empresa 1") + " /Next " + id_of("Filial 2") + " /First " +
                       id_of("Setor A") + " /Last " + id_of("Setor B") + " /Count -2 "},
      {"Setor B", "/Parent " + id_of("Filial 1") + " /Prev " + id_of("Setor A") + " /Dest"},
      {"Filial 2", "/Prev " + id_of("Filial 1") + " /Dest [9 0 R /XYZ 40.00 200.00"},
      {"Empresa 2", "/Prev " + id_of("Empresa 1") + " /First " + id_of("Filial 3") + " /Last " +
                        id_of("Filial 3") + " /Count 1 /Dest [11 0 R"},
      {"Filial 3", "/Parent " + id_of("Empresa 2") + " /Dest [11 0 R"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(entries[c.title].find(c.expected), std::string::npos)
        << c.title << ": " << entries[c.title] << "\nexpected: " << c.expected;
  }
  EXPECT_NE(objects[5].find("/First " + id_of("Empresa 1") + " /Last " + id_of("Empresa 2") +
                            " /Count 5"),
            std::string::npos)
      << objects[5];
  EXPECT_NE(objects[1].find("/Outlines 5 0 R /PageMode /UseOutlines"), std::string::npos);
}

TEST_F(PdfWriterFile, ADocumentWithoutPagesGetsABlankOne) {
  std::map<int, std::string> objects = Objects(WriteDocument([](PdfWriter&) {}));
  EXPECT_NE(objects[2].find("/Kids [9 0 R] /Count 1"), std::string::npos) << objects[2];
  EXPECT_NE(objects[5].find("/Count 0"), std::string::npos);
}

}  // namespace
}  // namespace runner
