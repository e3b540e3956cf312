/*
 * Checks how dates and texts are written for a PDF's document information, and the update that
 * adds this information to the end of a finished document.
 */
#include "runner/pdf_info.h"

#include <gtest/gtest.h>

#include "host/exceptions.h"

namespace runner {
namespace {

TEST(PdfInfo, DatesAndTextsAsThePdfWritesThem) {
  EXPECT_EQ(PdfDate("2024-06-15T14:05:09Z"), "D:20240615140509Z");
  EXPECT_EQ(PdfDate("2024-06-15T14:05:09-03:00"), "D:20240615140509-03'00'");
  EXPECT_EQ(PdfTextString("rwprint 1.1.0"), "(rwprint 1.1.0)");
  EXPECT_EQ(PdfTextString("a (b) \\"), "(a \\(b\\) \\\\)");
  // Text beyond ASCII becomes UTF-16BE in hex after the byte order mark FEFF. Above U+FFFF a
  // character takes a surrogate pair, as U+1F600 does in the next check.
  EXPECT_EQ(PdfTextString("RELAÇÃO"), "<FEFF00520045004C004100C700C3004F>");
  EXPECT_EQ(PdfTextString("\xF0\x9F\x98\x80"), "<FEFFD83DDE00>");
}

TEST(PdfInfo, AnUpdatePointsBackToTheDocument) {
  const std::string tail =
      "xref\n0 3\n...\ntrailer\n<< /Size 9610\n   /Root 9609 0 R\n   /Info 9608 0 R\n>>\n"
      "startxref\n1505834\n%%EOF\n";
  PdfInfo info{"T", "S", "C", "rwprint 1.1.0", "2024-06-15T14:05:09Z"};
  const std::uint64_t size = 1600000;
  std::string update = PdfInfoUpdate(tail, size, info);
  // The new object is numbered 9610, the old /Size, and starts at 1600001: the document's 1600000
  // bytes and the update's opening newline. /Prev carries the old startxref.
  EXPECT_EQ(update,
            "\n9610 0 obj\n<< /Title (T)\n   /Subject (S)\n   /Creator (C)\n"
            "   /Producer (rwprint 1.1.0)\n   /CreationDate (D:20240615140509Z)\n>>\nendobj\n"
            "xref\n0 1\n0000000000 65535 f \n9610 1\n0001600001 00000 n \n"
            "trailer\n<< /Size 9611\n   /Root 9609 0 R\n   /Info 9610 0 R\n   /Prev 1505834\n>>\n"
            "startxref\n" +
                std::to_string(size + update.find("xref\n0 1")) + "\n%%EOF\n");
}

TEST(PdfInfo, ATailWithoutATrailerIsAnError) {
  EXPECT_THROW(PdfInfoUpdate("%PDF-1.5\n", 9, PdfInfo{}), host::Exception);
}

}  // namespace
}  // namespace runner
