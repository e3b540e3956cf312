#include "runner/postgres/connection_string.h"

#include <cctype>

namespace runner {

namespace {

constexpr std::string_view kMask = "***";

bool IsUri(std::string_view target) {
  return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

std::string MaskUri(std::string_view uri) {
  std::string masked(uri);
  const std::size_t authority = masked.find("://") + 3;
  // The user information ends at the last '@' before the path.
  std::size_t path = masked.find_first_of("/?", authority);
  std::size_t at = masked.rfind('@', path == std::string::npos ? std::string::npos : path);
  if (at != std::string::npos && at >= authority) {
    std::size_t colon = masked.find(':', authority);
    if (colon != std::string::npos && colon < at) {
      masked.replace(colon + 1, at - colon - 1, kMask);
    }
  }
  // ?...&password=...&...
  std::size_t query = masked.find('?');
  while (query != std::string::npos) {
    std::size_t start = query + 1;
    std::size_t end = masked.find('&', start);
    std::string_view pair(masked.data() + start,
                          (end == std::string::npos ? masked.size() : end) - start);
    if (pair.starts_with("password=")) {
      std::size_t value = start + 9;
      masked.replace(value, (end == std::string::npos ? masked.size() : end) - value, kMask);
      end = masked.find('&', value);
    }
    query = end;
  }
  return masked;
}

std::string MaskKeywords(std::string_view text) {
  std::string masked;
  std::size_t i = 0;
  auto space = [&] {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
      masked += text[i++];
  };
  while (i < text.size()) {
    space();
    std::size_t word = i;
    while (i < text.size() && text[i] != '=' &&
           !std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
    }
    std::string_view keyword = text.substr(word, i - word);
    masked += keyword;
    space();
    if (i >= text.size() || text[i] != '=') continue;
    masked += text[i++];
    space();
    // The value: quoted with '...' (\' and \\ escaped) or up to a blank.
    std::size_t value = i;
    if (i < text.size() && text[i] == '\'') {
      ++i;
      while (i < text.size() && text[i] != '\'') i += text[i] == '\\' ? 2 : 1;
      if (i < text.size()) ++i;
    } else {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
        i += text[i] == '\\' ? 2 : 1;
      }
    }
    if (i > text.size()) i = text.size();
    masked +=
        keyword == "password" ? std::string(kMask) : std::string(text.substr(value, i - value));
  }
  return masked;
}

}  // namespace

std::string ConnectionInfo(std::string_view target) {
  if (target == "postgresql:" || target == "postgres:") return "";
  return std::string(target);
}

std::string MaskPassword(std::string_view target) {
  if (IsUri(target)) return MaskUri(target);
  if (target.starts_with("postgresql:") || target.starts_with("postgres:")) {
    return std::string(target);
  }
  return MaskKeywords(target);
}

}  // namespace runner
