#include "runner/pdf_font.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

#include "host/exceptions.h"
#include "host/text.h"

namespace runner {

namespace {

// FreeType's library lives as long as the last face made from it.
struct FreeTypeLibrary {
  FT_Library library = nullptr;
  FreeTypeLibrary() {
    if (FT_Init_FreeType(&library) != 0) throw host::Exception("cannot start FreeType");
  }
  ~FreeTypeLibrary() { FT_Done_FreeType(library); }
};

struct FaceHolder {
  std::shared_ptr<FreeTypeLibrary> library;
  FT_Face face = nullptr;
  ~FaceHolder() {
    if (face != nullptr) FT_Done_Face(face);
  }
};

const cairo_user_data_key_t kFaceKey{};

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
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
      FcFontMatch(nullptr, pattern.get(), &result), &FcPatternDestroy);
  if (!match) NotInstalled(family, "");
  // fontconfig always offers something: only the family asked for will do.
  FcChar8* found_family = nullptr;
  bool same = false;
  for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &found_family) == FcResultMatch;
       ++i) {
    if (host::SameText(reinterpret_cast<const char*>(found_family), family)) same = true;
  }
  FcChar8* file = nullptr;
  if (!same || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
    NotInstalled(family, "");
  }
  FontFile font{reinterpret_cast<const char*>(file), 0};
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &font.index);
  return font;
}

cairo_font_face_t* Open(const std::shared_ptr<FreeTypeLibrary>& library, const std::string& family,
                        const FontFile& file) {
  auto holder = std::make_unique<FaceHolder>();
  holder->library = library;
  if (FT_New_Face(library->library, file.path.c_str(), file.index, &holder->face) != 0) {
    NotInstalled(family, ": cannot open " + file.path);
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(holder->face, 0);
  if (cairo_font_face_set_user_data(face, &kFaceKey, holder.get(), [](void* data) {
        delete static_cast<FaceHolder*>(data);
      }) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    throw host::Exception("cannot keep the PDF font '" + family + "'");
  }
  holder.release();
  return face;
}

}  // namespace

PdfFontFaces::~PdfFontFaces() {
  if (regular != nullptr) cairo_font_face_destroy(regular);
  if (bold != nullptr) cairo_font_face_destroy(bold);
}

void OpenPdfFont(const std::string& family, PdfFontFaces& faces) {
  auto library = std::make_shared<FreeTypeLibrary>();
  FontFile regular = Find(family, FC_WEIGHT_REGULAR);
  FontFile bold = Find(family, FC_WEIGHT_BOLD);
  faces.regular = Open(library, family, regular);
  faces.bold = Open(library, family, bold);
  faces.regular_path = regular.path;
  faces.regular_index = regular.index;
  faces.bold_path = bold.path;
  faces.bold_index = bold.index;

  // The advance of "0" in ems: every character's, in a monospaced font.
  FT_Face face = nullptr;
  if (FT_New_Face(library->library, regular.path.c_str(), regular.index, &face) == 0) {
    FT_UInt glyph = FT_Get_Char_Index(face, '0');
    if (glyph != 0 && FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0 && face->units_per_EM > 0) {
      faces.advance_em = static_cast<double>(face->glyph->advance.x) / face->units_per_EM;
    }
    FT_Done_Face(face);
  }
}

}  // namespace runner
