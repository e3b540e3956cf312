// The document information of a finished PDF, set by an incremental update
// appended to the document (the PDF standard's way of amending a file
// without rewriting it): the PDF library names itself as the producer and
// offers no way to say otherwise, and a reader of the document must see the
// program that made it.
#ifndef RUNNER_PDF_INFO_H_
#define RUNNER_PDF_INFO_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace runner {

struct PdfInfo {
  std::string title;
  std::string subject;
  std::string creator;
  std::string producer;
  std::string creation_date;  // ISO 8601: "2024-06-15T14:05:00Z", "...-03:00"
};

// The bytes to append to a document of `size` bytes whose last bytes are
// `tail` (they must hold its trailer, "startxref" and "%%EOF"): a new
// information dictionary, its cross-reference section and a trailer that
// points back to the document's. Raises host::Exception when the tail holds
// no trailer it can read.
std::string PdfInfoUpdate(std::string_view tail, std::uint64_t size, const PdfInfo& info);

// A date as the PDF writes it: "D:20240615140500Z", "D:20240615140500-03'00'".
std::string PdfDate(std::string_view iso);
// A PDF text string: printable ASCII in parentheses, escaped; any other
// text as UTF-16BE with its byte order mark, in hexadecimal.
std::string PdfTextString(std::string_view utf8);

}  // namespace runner

#endif  // RUNNER_PDF_INFO_H_
