/*
 * Builds the bytes that give a finished PDF a new information dictionary. PdfInfoUpdate reads the
 * object count, root and table offset from the document's tail, then writes one object, a
 * cross-reference section for it and a trailer. Offsets are counted from `size` as the text grows,
 * so the parts must keep their order and the result must be appended exactly there.
 */
#include "runner/pdf_info.h"

#include <fmt/format.h>
#include <utf8proc.h>

#include <charconv>

#include "host/exceptions.h"

namespace runner {

namespace {

[[noreturn]] void Unreadable() {
  throw host::Exception("the PDF library wrote a document whose trailer cannot be read");
}

// The integer that follows `key` (and blanks) in `text`, searched from the end.
std::uint64_t NumberAfter(std::string_view text, std::string_view key) {
  std::size_t at = text.rfind(key);
  if (at == std::string_view::npos) Unreadable();
  at += key.size();
  while (at < text.size() && (text[at] == ' ' || text[at] == '\r' || text[at] == '\n')) ++at;
  std::uint64_t value = 0;
  // Reading stops at the first character that is not a digit, so "/Root 12 0 R" gives 12. No
  // digits, or a number beyond 64 bits, is an error.
  auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + at) Unreadable();
  return value;
}

}  // namespace

std::string PdfDate(std::string_view iso) {
  // YYYY-MM-DDThh:mm:ss then Z or +hh:mm.
  if (iso.size() < 19) return {};
  std::string date = "D:";
  // The positions left out are the separators at 4, 7, 10, 13 and 16. Only the length has been
  // checked, not that these are digits.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) date += iso[i];
  std::string_view zone = iso.substr(19);
  if (zone == "Z" || zone.empty()) return date + "Z";
  // "-03:00" becomes -03'00'; a zone of any other length is left out.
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
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
  for (std::size_t i = 0; i < utf8.size();) {
    utf8proc_int32_t code = 0;
    utf8proc_ssize_t length =
        utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(utf8.size() - i), &code);
    // A malformed byte becomes U+FFFD and is skipped alone, so the loop always moves on.
    if (length <= 0) {
      code = 0xFFFD;
      length = 1;
    }
    i += static_cast<std::size_t>(length);
    if (code >= 0x10000) {
      // Splits the code into a surrogate pair: U+1F600 leaves 0xF600, which gives D83D and DE00.
      code -= 0x10000;
      text += fmt::format("{:04X}{:04X}", 0xD800 + (code >> 10), 0xDC00 + (code & 0x3FF));
    } else {
      text += fmt::format("{:04X}", code);
    }
  }
  return text + ">";
}

std::string PdfInfoUpdate(std::string_view tail, std::uint64_t size, const PdfInfo& info) {
  std::size_t trailer = tail.rfind("trailer");
  if (trailer == std::string_view::npos) Unreadable();
  // Searching from the trailer on keeps a /Size or /Root in an earlier object from being taken.
  std::string_view dictionary = tail.substr(trailer);
  const std::uint64_t objects = NumberAfter(dictionary, "/Size");
  const std::uint64_t root = NumberAfter(dictionary, "/Root");
  const std::uint64_t previous = NumberAfter(tail, "startxref");

  std::string update = "\n";
  // The newline counts: for a document of 1000 bytes the object starts at 1001.
  const std::uint64_t object_at = size + update.size();
  // /Size is one above the highest object number, so it is free for the new object: 14 makes
  // object 14 and a new /Size of 15.
  update += fmt::format("{} 0 obj\n<< /Title {}\n   /Subject {}\n   /Creator {}\n", objects,
                        PdfTextString(info.title), PdfTextString(info.subject),
                        PdfTextString(info.creator));
  update += fmt::format("   /Producer {}\n   /CreationDate {}\n>>\nendobj\n",
                        PdfTextString(info.producer), PdfTextString(PdfDate(info.creation_date)));
  const std::uint64_t xref_at = size + update.size();
  // Each entry must be exactly 20 bytes, which is why a space stands before its newline.
  update +=
      fmt::format("xref\n0 1\n0000000000 65535 f \n{} 1\n{:010} 00000 n \n", objects, object_at);
  // /Prev leads readers to the older table for every object not listed here.
  update += fmt::format(
      "trailer\n<< /Size {}\n   /Root {} 0 R\n   /Info {} 0 R\n   /Prev {}\n>>\nstartxref\n{}\n"
      "%%EOF\n",
      objects + 1, root, objects, previous, xref_at);
  return update;
}

}  // namespace runner
