/*
 * Writes a PDF in one forward pass of numbered objects, noting each one's byte offset so that the
 * table at the end can point back to it. The constructor reserves the numbers of the shared
 * objects, so a page can refer to its parent and resources long before these are written. Pages go
 * out as they are added, while outline entries are only linked in memory until the end. Page
 * object numbers are computed, not stored, so every page must be added before the closing call,
 * which takes further numbers for fonts and outline.
 */
#include "runner/pdf_writer.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "host/exceptions.h"
#include "host/text.h"
#include "runner/atomic_output.h"

namespace runner {

namespace {

// The objects every document has, by number; pages and the rest follow.
constexpr int kCatalog = 1;
constexpr int kPages = 2;
constexpr int kResources = 3;
constexpr int kInfo = 4;
constexpr int kOutlines = 5;
// Index 0 is the regular face and 1 the bold, the same order as the character lists given to
// Finish.
constexpr int kFonts[2] = {6, 7};
constexpr int kFirstPage = 8;  // page k's content stream, then its page object

// Page 1 has its content in object 8 and its page object in 9; page 3 has 12 and 13. This holds
// only while nothing but AddPage takes numbers between pages.
int PageObject(int page) { return kFirstPage + 2 * (page - 1) + 1; }

// A face's glyphs are encoded as their indices, in two bytes: a hex string.
std::string Hex16(std::uint32_t value) { return fmt::format("{:04X}", value & 0xFFFF); }

// Code points past U+FFFF become a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D
// and lower ten bits 0x200 give D83DDE00.
std::string Utf16Hex(char32_t code) {
  if (code >= 0x10000) {
    const std::uint32_t rest = static_cast<std::uint32_t>(code) - 0x10000;
    return fmt::format("{:04X}{:04X}", 0xD800 + (rest >> 10), 0xDC00 + (rest & 0x3FF));
  }
  return Hex16(static_cast<std::uint32_t>(code));
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) bytes.clear();
  // A file that does not open and an empty one end alike here, so a returned string has at least
  // one byte.
  if (bytes.empty()) throw host::Exception("the PDF font file " + path + " cannot be read");
  return bytes;
}

// A PDF name from a font's PostScript name: only the characters a name
// holds as they are.
std::string FontName(std::string_view name) {
  std::string out;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Blanks and delimiters would end the name and '#' would start an escape, so they are dropped:
    // "Sans (Mono)" gives "SansMono".
    if (byte > 0x20 && byte < 0x7F &&
        std::string_view("()<>[]{}/%#").find(c) == std::string_view::npos) {
      out += c;
    }
  }
  return out.empty() ? "Font" : out;
}

}  // namespace

std::string Deflate(std::string_view data, int level) {
  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) throw host::Exception("cannot start zlib");
  // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete
  // and no output loop is needed.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // Released before the result is checked, so that the exception below does not leak zlib's state.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw host::Exception("zlib cannot compress the PDF's page");
  return out;
}

// Picks digits by position without checking them: "2024-06-15T14:05:00-03:00" gives
// "D:20240615140500-03'00'". Text shorter than the 19 characters of date and time gives an empty
// string.
std::string PdfDate(std::string_view iso) {
  // YYYY-MM-DDThh:mm:ss then Z or +hh:mm.
  if (iso.size() < 19) return {};
  std::string date = "D:";
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) date += iso[i];
  std::string_view zone = iso.substr(19);
  // A time without a zone is taken as UTC.
  if (zone == "Z" || zone.empty()) return date + "Z";
  if (zone.size() == 6) {
    date += zone[0];
    date += zone.substr(1, 2);
    date += '\'';
    date += zone.substr(4, 2);
    date += '\'';
  }
  return date;
}

std::string PdfTextString(std::string_view utf8) {
  bool plain = true;
  // Control characters count as not plain too, so a line break in a title sends the whole string
  // to the hexadecimal form.
  for (unsigned char c : utf8) plain = plain && c >= 0x20 && c < 0x7F;
  if (plain) {
    std::string text = "(";
    for (char c : utf8) {
      if (c == '(' || c == ')' || c == '\\') text += '\\';
      text += c;
    }
    return text + ")";
  }
  std::string text = "<FEFF";
  // NextCodePoint moves i forward, which is why the loop has no step of its own. "Año" ends up as
  // <FEFF004100F1006F>.
  for (std::size_t i = 0; i < utf8.size();) text += Utf16Hex(host::NextCodePoint(utf8, i));
  return text + ">";
}

PdfWriter::PdfWriter(Output& output, double width, double height) : output_(output) {
  media_box_ = fmt::format("[0 0 {:.3f} {:.3f}]", width, height);
  // Slots for objects 1 to 7, so the first NewObject returns 8, which is kFirstPage.
  object_offsets_.assign(kFirstPage - 1, 0);
  // The second line's bytes above 127 mark the file as binary.
  Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

// An object's number is its index in object_offsets_ plus one. The offset stays 0 until
// BeginObject, so each number taken must be written before the cross-reference table.
int PdfWriter::NewObject() {
  object_offsets_.push_back(0);
  return static_cast<int>(object_offsets_.size());
}

// Records the current offset, so it must come directly before the object's own bytes.
void PdfWriter::BeginObject(int id) {
  object_offsets_[static_cast<std::size_t>(id - 1)] = offset_;
  Write(fmt::format("{} 0 obj\n", id));
}

// All output passes through here; a write around it would leave offset_ behind and shift every
// later entry of the cross-reference table.
void PdfWriter::Write(std::string_view bytes) {
  output_.Write(bytes);
  offset_ += bytes.size();
}

// `dictionary` holds extra entries and brings its own leading space. /Length counts the deflated
// bytes alone, not the line break before endstream.
void PdfWriter::WriteStream(int id, std::string_view dictionary, std::string_view deflated) {
  BeginObject(id);
  Write(fmt::format("<< /Length {} /Filter /FlateDecode{} >>\nstream\n", deflated.size(),
                    dictionary));
  Write(deflated);
  Write("\nendstream\nendobj\n");
}

void PdfWriter::AddPage(std::string_view deflated_content) {
  // The content stream takes its number first, then the page: PageObject counts on this order.
  const int content = NewObject();
  const int page = NewObject();
  ++pages_;
  WriteStream(content, "", deflated_content);
  BeginObject(page);
  buffer_.clear();
  fmt::format_to(std::back_inserter(buffer_),
                 "<< /Type /Page /Parent {} 0 R /MediaBox {} /Resources {} 0 R /Contents {} 0 R "
                 ">>\nendobj\n",
                 kPages, media_box_, kResources, content);
  Write(buffer_);
}

void PdfWriter::AddOutlineEntry(int level, std::string_view title, int page, double x, double y) {
  // The first entry is always level 1, and a level 4 right after a level 1 becomes 2.
  level = std::clamp(level, 1, static_cast<int>(open_levels_.size()) + 1);
  // Keeps only the ancestors, so that back() is the parent: after levels 1, 2, 3, a new level 2
  // leaves just the level 1 entry.
  open_levels_.resize(static_cast<std::size_t>(level - 1));
  OutlineEntry entry{PdfTextString(title), page, static_cast<float>(x), static_cast<float>(y)};
  entry.open = level == 1;
  const int index = static_cast<int>(outline_.size());
  entry.parent = level == 1 ? -1 : open_levels_.back();
  // The previous entry at this level is the parent's last child (or, at the
  // top, the last top-level entry).
  int& first =
      entry.parent >= 0 ? outline_[static_cast<std::size_t>(entry.parent)].first : top_first_;
  int& last = entry.parent >= 0 ? outline_[static_cast<std::size_t>(entry.parent)].last : top_last_;
  entry.previous = last;
  if (last >= 0) outline_[static_cast<std::size_t>(last)].next = index;
  if (first < 0) first = index;
  last = index;
  // `first` and `last` may refer into outline_, so they are set before this call, which can move
  // the elements.
  outline_.push_back(std::move(entry));
  open_levels_.push_back(index);
}

void PdfWriter::WriteOutline() {
  // The entries take consecutive numbers before any is written, so that /Next and /First can name
  // entries that come later.
  const int first_id = static_cast<int>(object_offsets_.size()) + 1;
  for (std::size_t i = 0; i < outline_.size(); ++i) NewObject();
  auto id = [&](int index) { return first_id + index; };
  // What opening an entry shows: its children, and theirs where open.
  std::vector<int> shown(outline_.size(), 0);
  int top_shown = 0;
  // Children always follow their parent in outline_, so going backwards finds each count complete.
  // For A holding B holding C, C adds 1 to B, the closed B adds 1 to A, and the open A adds 2 to
  // the top.
  for (std::size_t i = outline_.size(); i-- > 0;) {
    const OutlineEntry& entry = outline_[i];
    const int adds = 1 + (entry.open ? shown[i] : 0);
    if (entry.parent >= 0) {
      shown[static_cast<std::size_t>(entry.parent)] += adds;
    } else {
      top_shown += adds;
    }
  }
  for (std::size_t i = 0; i < outline_.size(); ++i) {
    const OutlineEntry& entry = outline_[i];
    BeginObject(id(static_cast<int>(i)));
    buffer_.clear();
    auto out = std::back_inserter(buffer_);
    fmt::format_to(out, "<< /Title {} /Parent {} 0 R", entry.title,
                   entry.parent < 0 ? kOutlines : id(entry.parent));
    if (entry.previous >= 0) fmt::format_to(out, " /Prev {} 0 R", id(entry.previous));
    if (entry.next >= 0) fmt::format_to(out, " /Next {} 0 R", id(entry.next));
    if (entry.first >= 0) {
      // A negative count marks a closed entry; its size is what opening it would show. In the
      // example above, A has 1 and B has -1.
      fmt::format_to(out, " /First {} 0 R /Last {} 0 R /Count {}", id(entry.first), id(entry.last),
                     entry.open ? shown[i] : -shown[i]);
    }
    fmt::format_to(out, " /Dest [{} 0 R /XYZ {:.2f} {:.2f} null] >>\nendobj\n",
                   PageObject(entry.page), entry.x, entry.y);
    Write(buffer_);
  }
  // Written even without entries, since the catalog always refers to this object.
  BeginObject(kOutlines);
  if (outline_.empty()) {
    Write("<< /Type /Outlines /Count 0 >>\nendobj\n");
  } else {
    Write(fmt::format("<< /Type /Outlines /First {} 0 R /Last {} 0 R /Count {} >>\nendobj\n",
                      id(top_first_), id(top_last_), top_shown));
  }
}

void PdfWriter::WriteFont(int type0_id, const PdfFace& face, const PdfGlyphCharacters& characters) {
  // All four numbers are taken up front because each dictionary names objects written after it:
  // the Type 0 font leads to the CID font, that to the descriptor, and that to the font file.
  const int cid_font = NewObject();
  const int descriptor = NewObject();
  const int file = NewObject();
  const int to_unicode = NewObject();
  const std::string name = FontName(face.postscript_name);

  BeginObject(type0_id);
  Write(fmt::format(
      "<< /Type /Font /Subtype /Type0 /BaseFont /{} /Encoding /Identity-H /DescendantFonts [{} 0 "
      "R] /ToUnicode {} 0 R >>\nendobj\n",
      name, cid_font, to_unicode));
  // With no /W array, the default width /DW applies to every glyph, which fits a monospaced face.
  BeginObject(cid_font);
  Write(fmt::format(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /{} /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /FontDescriptor {} 0 R /DW {} /CIDToGIDMap "
      "/Identity >>\nendobj\n",
      name, descriptor, std::lround(face.advance)));
  BeginObject(descriptor);
  // Flags: fixed pitch (1), the Latin character set (32).
  Write(fmt::format(
      "<< /Type /FontDescriptor /FontName /{} /Flags 33 /FontBBox [{} {} {} {}] /ItalicAngle 0 "
      "/Ascent {} /Descent {} /CapHeight {} /StemV {} /FontWeight {} /FontFile2 {} 0 R "
      ">>\nendobj\n",
      name, face.bbox[0], face.bbox[1], face.bbox[2], face.bbox[3], face.ascent, face.descent,
      face.cap_height, face.bold ? 140 : 80, face.bold ? 700 : 400, file));
  const std::string program = ReadWhole(face.path);
  // /Length1 is the font program's size before compression, while /Length is the deflated one.
  WriteStream(file, fmt::format(" /Length1 {}", program.size()), Deflate(program, 9));

  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << "
      "/Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS "
      "def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  PdfGlyphCharacters sorted = characters;
  // Pairs sort by glyph, then by code point, so a glyph printed for both U+0020 and U+00A0 keeps
  // U+0020.
  std::sort(sorted.begin(), sorted.end());
  // One character a glyph: the first one printed with it.
  sorted.erase(std::unique(sorted.begin(), sorted.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               sorted.end());
  // Glyph 0 is TrueType's missing-glyph shape and stands for no one character; indices above
  // 0xFFFF do not fit the two-byte codes.
  sorted.erase(std::remove_if(sorted.begin(), sorted.end(),
                              [](const auto& c) { return c.first == 0 || c.first > 0xFFFF; }),
               sorted.end());
  // At most 100 entries a block.
  for (std::size_t start = 0; start < sorted.size(); start += 100) {
    // 250 glyphs make blocks of 100, 100 and 50; with none, the map has no block.
    const std::size_t end = std::min(sorted.size(), start + 100);
    cmap += fmt::format("{} beginbfchar\n", end - start);
    for (std::size_t i = start; i < end; ++i) {
      fmt::format_to(std::back_inserter(cmap), "<{}> <{}>\n", Hex16(sorted[i].first),
                     Utf16Hex(sorted[i].second));
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  WriteStream(to_unicode, "", Deflate(cmap, 9));
}

void PdfWriter::Finish(const PdfFontFaces& faces, const PdfGlyphCharacters (&characters)[2],
                       const PdfDocumentInfo& info) {
  // Must come before the fonts take their numbers, as page 1 is expected in objects 8 and 9.
  if (pages_ == 0) AddPage(Deflate("", 1));
  WriteFont(kFonts[0], faces.regular, characters[0]);
  WriteFont(kFonts[1], faces.bold, characters[1]);
  WriteOutline();

  BeginObject(kResources);
  Write(fmt::format("<< /Font << /F1 {} 0 R /F2 {} 0 R >> >>\nendobj\n", kFonts[0], kFonts[1]));
  BeginObject(kPages);
  Write("<< /Type /Pages /Kids [");
  buffer_.clear();
  for (int page = 1; page <= pages_; ++page) {
    fmt::format_to(std::back_inserter(buffer_), "{}{} 0 R", page == 1 ? "" : " ", PageObject(page));
    // Flushed in parts so that the buffer stays small for long documents; the separator belongs to
    // each item, so a flush can fall between any two.
    if (buffer_.size() > 60000) {
      Write(buffer_);
      buffer_.clear();
    }
  }
  Write(buffer_);
  Write(fmt::format("] /Count {} >>\nendobj\n", pages_));
  BeginObject(kInfo);
  // A date too short to convert becomes the empty string "()".
  const std::string date = PdfTextString(PdfDate(info.creation_date));
  Write(
      fmt::format("<< /Title {} /Subject {} /Creator {} /Producer {} /CreationDate {} /ModDate {} "
                  ">>\nendobj\n",
                  PdfTextString(info.title), PdfTextString(info.subject),
                  PdfTextString(info.creator), PdfTextString(info.producer), date, date));
  BeginObject(kCatalog);
  Write(fmt::format("<< /Type /Catalog /Pages {} 0 R /Outlines {} 0 R{} >>\nendobj\n", kPages,
                    kOutlines, outline_.empty() ? "" : " /PageMode /UseOutlines"));

  // Taken before the table is written: startxref must give the offset of the word xref itself.
  const std::uint64_t xref = offset_;
  Write(fmt::format("xref\n0 {}\n0000000000 65535 f \n", object_offsets_.size() + 1));
  buffer_.clear();
  for (std::uint64_t at : object_offsets_) {
    // Entries are exactly 20 bytes, which lets readers seek to one by number; the space before the
    // line break is part of that.
    fmt::format_to(std::back_inserter(buffer_), "{:010} 00000 n \n", at);
    if (buffer_.size() > 60000) {
      Write(buffer_);
      buffer_.clear();
    }
  }
  Write(buffer_);
  Write(fmt::format("trailer\n<< /Size {} /Root {} 0 R /Info {} 0 R >>\nstartxref\n{}\n%%EOF\n",
                    object_offsets_.size() + 1, kCatalog, kInfo, xref));
}

}  // namespace runner
