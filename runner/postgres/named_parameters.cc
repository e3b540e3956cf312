/*
 * Scans SQL text once from left to right and copies it through, turning ":name" into "$n". Each
 * turn of the loop consumes one whole lexical unit (a comment, a quoted string, a word, a cast),
 * so a ":name" inside such a unit is copied, not translated. The position `i` and the growing
 * result are shared by the branches, and a name's place in the list gives its number. "a = :x or b
 * = :y or c = :x" becomes "a = $1 or b = $2 or c = $1", with names x and y.
 */
#include "runner/postgres/named_parameters.h"

#include <algorithm>

namespace runner {

namespace {

// Bytes from 0x80 up count as letters, so a UTF-8 name is not cut in the middle of a character.
bool IdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IdentifierPart(char c) { return IdentifierStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// The end of a dollar-quote opening at `i` ("$$" or "$tag$"), or npos.
std::size_t DollarTagEnd(std::string_view sql, std::size_t i) {
  std::size_t j = i + 1;
  if (j < sql.size() && sql[j] == '$') return j + 1;
  // A tag cannot start with a digit, so "$1" yields npos and is not taken for a dollar quote.
  if (j >= sql.size() || !IdentifierStart(sql[j])) return std::string_view::npos;
  while (j < sql.size() && IdentifierPart(sql[j]) && sql[j] != '$') ++j;
  return j < sql.size() && sql[j] == '$' ? j + 1 : std::string_view::npos;
}

}  // namespace

NumberedSql NumberParameters(std::string_view sql) {
  NumberedSql result;
  result.sql.reserve(sql.size());
  std::size_t i = 0;
  auto copy_to = [&](std::size_t end) {
    // Callers may pass an end beyond the text, as when a backslash is the last character of an
    // unclosed E'...'; the clamp keeps `i` within it.
    end = std::min(end, sql.size());
    result.sql.append(sql.substr(i, end - i));
    i = end;
  };
  while (i < sql.size()) {
    char c = sql[i];
    char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
    if (c == '-' && next == '-') {
      std::size_t end = sql.find('\n', i);
      copy_to(end == std::string_view::npos ? sql.size() : end);
    } else if (c == '/' && next == '*') {
      std::size_t j = i + 2;
      int depth = 1;
      while (j < sql.size() && depth > 0) {
        if (sql.substr(j, 2) == "/*") {
          ++depth;
          j += 2;
        } else if (sql.substr(j, 2) == "*/") {
          --depth;
          j += 2;
        } else {
          ++j;
        }
      }
      copy_to(j);
    } else if (c == '\'' || c == '"') {
      // E'...' takes backslash escapes; both take a doubled quote.
      bool escapes = c == '\'' && i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                     (i < 2 || !IdentifierPart(sql[i - 2]));
      std::size_t j = i + 1;
      while (j < sql.size()) {
        if (escapes && sql[j] == '\\') {
          j += 2;
        } else if (sql[j] == c) {
          if (j + 1 < sql.size() && sql[j + 1] == c) {
            j += 2;
          } else {
            ++j;
            break;
          }
        } else {
          ++j;
        }
      }
      copy_to(j);
    } else if (c == '$') {
      if (next >= '0' && next <= '9' && (i == 0 || !IdentifierPart(sql[i - 1]))) {
        result.positional = true;
        copy_to(i + 1);
      } else if (std::size_t tag_end = DollarTagEnd(sql, i);
                 tag_end != std::string_view::npos && (i == 0 || !IdentifierPart(sql[i - 1]))) {
        std::string_view tag = sql.substr(i, tag_end - i);
        // The body is skipped by searching for the same tag, so quotes or other tags within it
        // have no effect.
        std::size_t close = sql.find(tag, tag_end);
        copy_to(close == std::string_view::npos ? sql.size() : close + tag.size());
      } else {
        copy_to(i + 1);
      }
    } else if (c == ':' && next == ':') {
      copy_to(i + 2);  // a cast: the type name that follows is no parameter
      while (i < sql.size() && sql[i] == ' ') copy_to(i + 1);
      std::size_t j = i;
      while (j < sql.size() && IdentifierPart(sql[j])) ++j;
      copy_to(j);
    } else if (c == ':' && IdentifierStart(next)) {
      std::size_t j = i + 1;
      while (j < sql.size() && IdentifierPart(sql[j]) && sql[j] != '$') ++j;
      std::string name(sql.substr(i + 1, j - i - 1));
      auto it = std::find(result.names.begin(), result.names.end(), name);
      // Computed before push_back, which may invalidate `it`. For a new name `it` is end(), so
      // with two names known the third gets 3.
      std::size_t number = static_cast<std::size_t>(it - result.names.begin()) + 1;
      if (it == result.names.end()) result.names.push_back(name);
      result.sql += "$" + std::to_string(number);
      i = j;
    } else if (IdentifierStart(c)) {
      // A whole word, so that "E'" and "$" inside names are seen as such.
      std::size_t j = i;
      while (j < sql.size() && IdentifierPart(sql[j])) ++j;
      if (j < sql.size() && sql[j] == '\'' && j == i + 1 && (c == 'E' || c == 'e')) j = i + 1;
      copy_to(j);
    } else {
      copy_to(i + 1);
    }
  }
  return result;
}

}  // namespace runner
