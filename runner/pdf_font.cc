/*
 * Turns a family name into two font files that a PDF can embed, with their metrics. OpenPdfFont
 * has Find locate the regular and bold files through fontconfig, then Read opens each with
 * FreeType, checks its format and scales its measures. The FreeType library lives for one call,
 * and the result holds plain copies. Failures leave as host::Exception.
 */
#include "runner/pdf_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <memory>

#include "host/exceptions.h"
#include "host/text.h"

namespace runner {

namespace {

struct FreeTypeLibrary {
  FT_Library library = nullptr;
  // When this throws, the destructor does not run, so FT_Done_FreeType is called only on a library
  // that started.
  FreeTypeLibrary() {
    if (FT_Init_FreeType(&library) != 0) throw host::Exception("cannot start FreeType");
  }
  ~FreeTypeLibrary() { FT_Done_FreeType(library); }
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
};

// Closes the face on every way out of Read. That must happen before the caller's library ends,
// because FT_Done_FreeType also destroys the faces still open in it.
struct Face {
  FT_Face face = nullptr;
  Face() = default;
  ~Face() {
    if (face != nullptr) FT_Done_Face(face);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
};

// `why` is joined on directly, so it brings its own ": " or is empty.
[[noreturn]] void NotInstalled(const std::string& family, const std::string& why) {
  throw host::Exception(
      "the PDF font '" + family + "' is not installed" + why +
      (family == "DejaVu Sans Mono" ? " (Debian package fonts-dejavu-core)" : ""));
}

// The file and face index of `family` at `weight`, by fontconfig.
struct FontFile {
  std::string path;
  int index = 0;
};
FontFile Find(const std::string& family, int weight) {
  if (FcInit() != FcTrue) NotInstalled(family, ": fontconfig does not start");
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                  &FcPatternDestroy);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // The weight is only a preference: the check below looks at the family alone, so both weights
  // may lead to the same file.
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
  // FcFontMatch expects both substitutions to have been made on the pattern first.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
      FcFontMatch(nullptr, pattern.get(), &result), &FcPatternDestroy);
  if (!match) NotInstalled(family, "");
  // fontconfig always offers something: only the family asked for will do.
  FcChar8* found_family = nullptr;
  bool same = false;
  // A font may list several family names, and one equal name is enough. If another family is
  // offered as a substitute, none is equal and the font is refused.
  for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &found_family) == FcResultMatch;
       ++i) {
    if (host::SameText(reinterpret_cast<const char*>(found_family), family)) same = true;
  }
  FcChar8* file = nullptr;
  if (!same || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
    NotInstalled(family, "");
  }
  // The file name belongs to `match`, which is destroyed on return, so it is copied into the
  // string here.
  FontFile font{reinterpret_cast<const char*>(file), 0};
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &font.index);
  return font;
}

PdfFace Read(FT_Library library, const std::string& family, const FontFile& file) {
  Face face;
  if (FT_New_Face(library, file.path.c_str(), file.index, &face.face) != 0) {
    NotInstalled(family, ": cannot open " + file.path);
  }
  FT_Face f = face.face;
  // The PDF embeds the file whole, as a TrueType font program.
  const char* format = FT_Get_Font_Format(f);
  // The null test comes first because a string_view cannot be built from null. Zero units per em
  // is refused because the scale below divides by it.
  if (format == nullptr || std::string_view(format) != "TrueType" || f->num_faces != 1 ||
      f->units_per_EM == 0) {
    throw host::Exception("the PDF font '" + family + "' cannot be embedded: " + file.path +
                          " is not a single TrueType font");
  }
  PdfFace out;
  out.path = file.path;
  out.index = file.index;
  // Taken from the face itself, not from the weight asked for, so a regular face standing in for
  // bold stays marked as regular.
  out.bold = (f->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  const char* name = FT_Get_Postscript_Name(f);
  out.postscript_name = name != nullptr ? name : "Font";
  // With 2048 units per em, an ascender of 1901 becomes 928 and a descender of -483 becomes -236.
  const double scale = 1000.0 / f->units_per_EM;
  auto scaled = [&](long units) { return static_cast<int>(std::lround(units * scale)); };
  out.bbox[0] = scaled(f->bbox.xMin);
  out.bbox[1] = scaled(f->bbox.yMin);
  out.bbox[2] = scaled(f->bbox.xMax);
  out.bbox[3] = scaled(f->bbox.yMax);
  out.ascent = scaled(f->ascender);
  out.descent = scaled(f->descender);
  // Stands in for the capital height, which the OS/2 table holds only from version 2 on.
  out.cap_height = out.ascent;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
      os2 != nullptr && os2->version >= 2 && os2->sCapHeight > 0) {
    out.cap_height = scaled(os2->sCapHeight);
  }
  // The advance of "0": every character's, in a monospaced font.
  FT_UInt glyph = FT_Get_Char_Index(f, '0');
  // Glyph 0 means the font lacks the character; the advance then keeps its default of 600.
  // FT_LOAD_NO_SCALE gives font units, which `scale` expects, and needs no size set.
  if (glyph != 0 && FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE) == 0) {
    // Whole thousandths: readers take a font's default width as an integer.
    out.advance = std::round(f->glyph->advance.x * scale);
  }
  return out;
}

}  // namespace

PdfFontFaces OpenPdfFont(const std::string& family) {
  FreeTypeLibrary library;
  FontFile regular = Find(family, FC_WEIGHT_REGULAR);
  FontFile bold = Find(family, FC_WEIGHT_BOLD);
  PdfFontFaces faces;
  faces.regular = Read(library.library, family, regular);
  faces.bold = Read(library.library, family, bold);
  return faces;
}

}  // namespace runner
