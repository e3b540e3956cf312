/*
 * Hides passwords in PostgreSQL connection strings and in messages that may quote them. A target
 * is read either as a URI or as keyword=value text, and both readers return the passwords as
 * ranges of the target, in ascending order, with their decoded values. Masking a target replaces
 * the ranges; masking a message searches it for both the written and the decoded form.
 */
#include "runner/postgres/connection_string.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace runner {

namespace {

constexpr std::string_view kMask = "***";

// Where a password lies in a connection string, and what libpq reads there.
struct Secret {
  // A half-open range in the target as written, including the quotes of a quoted value.
  std::size_t begin;
  std::size_t end;
  std::string value;  // percent-decoded or unquoted, as libpq takes it
};

bool IsUri(std::string_view target) {
  return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%40" as "@"; a malformed escape stays as it is.
std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a trailing "%4" is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += text[i];
  }
  return decoded;
}

std::vector<Secret> UriSecrets(std::string_view uri) {
  std::vector<Secret> secrets;
  const std::size_t authority = uri.find("://") + 3;
  const std::size_t query = uri.find('?', authority);
  // The user information ends at the last '@' before the parameters: a
  // password may hold an unencoded '/' or '@', and is masked whole.
  const std::size_t before = query == std::string_view::npos ? uri.size() : query;
  const std::size_t at = uri.substr(0, before).rfind('@');
  if (at != std::string_view::npos && at >= authority) {
    const std::size_t colon = uri.find(':', authority);
    if (colon != std::string_view::npos && colon < at) {
      secrets.push_back({colon + 1, at, PercentDecoded(uri.substr(colon + 1, at - colon - 1))});
    }
  }
  // ?...&password=...&... (libpq decodes the names too: "pass%77ord")
  std::size_t start = query;
  // Each round starts on the '?' or '&' before a parameter and ends when no further '&' is found.
  while (start != std::string_view::npos) {
    ++start;
    const std::size_t amp = uri.find('&', start);
    const std::size_t end = amp == std::string_view::npos ? uri.size() : amp;
    const std::size_t equals = uri.find('=', start);
    if (equals != std::string_view::npos && equals < end &&
        PercentDecoded(uri.substr(start, equals - start)) == "password") {
      secrets.push_back(
          {equals + 1, end, PercentDecoded(uri.substr(equals + 1, end - equals - 1))});
    }
    start = amp;
  }
  return secrets;
}

std::vector<Secret> KeywordSecrets(std::string_view text) {
  std::vector<Secret> secrets;
  std::size_t i = 0;
  auto space = [&] {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  };
  while (i < text.size()) {
    space();
    const std::size_t word = i;
    while (i < text.size() && text[i] != '=' &&
           !std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
    }
    const std::string_view keyword = text.substr(word, i - word);
    space();
    // A word without '=' is skipped, and the next round starts at the word after it.
    if (i >= text.size() || text[i] != '=') continue;
    ++i;
    space();
    // The value: quoted with '...' (\' and \\ escaped) or up to a blank.
    const std::size_t value = i;
    std::string unescaped;
    const bool quoted = i < text.size() && text[i] == '\'';
    if (quoted) ++i;
    while (i < text.size() &&
           (quoted ? text[i] != '\'' : !std::isspace(static_cast<unsigned char>(text[i])))) {
      // The backslash is dropped and the next character taken as it is, so an escaped quote does
      // not end the value.
      if (text[i] == '\\' && i + 1 < text.size()) ++i;
      unescaped += text[i++];
    }
    if (quoted && i < text.size()) ++i;
    // For "password='a b' user=x" the range covers the quotes, giving "password=*** user=x", while
    // the value is "a b".
    if (keyword == "password") secrets.push_back({value, i, unescaped});
  }
  return secrets;
}

std::vector<Secret> Secrets(std::string_view target) {
  if (IsUri(target)) return UriSecrets(target);
  // A scheme without "//" is not read as a keyword list.
  if (target.starts_with("postgresql:") || target.starts_with("postgres:")) return {};
  return KeywordSecrets(target);
}

// Replaces each whole-word occurrence of `secret` in `text` by the mask.
void MaskOccurrences(std::string& text, std::string_view secret) {
  // An empty string would match at every position.
  if (secret.empty()) return;
  std::size_t at = text.find(secret);
  while (at != std::string::npos) {
    const std::size_t end = at + secret.size();
    // A side counts as a boundary when either character there is not a word character, so the
    // password "post" leaves "postgres" alone.
    const bool alone =
        (at == 0 || !IsWordCharacter(text[at - 1]) || !IsWordCharacter(secret.front())) &&
        (end == text.size() || !IsWordCharacter(text[end]) || !IsWordCharacter(secret.back()));
    if (alone) {
      text.replace(at, secret.size(), kMask);
      // Resumes after the mask; searching the mask itself would never end for a password of "*".
      at = text.find(secret, at + kMask.size());
    } else {
      at = text.find(secret, at + 1);
    }
  }
}

}  // namespace

std::string ConnectionInfo(std::string_view target) {
  // Only the two bare schemes are changed; any other target passes through as written.
  if (target == "postgresql:" || target == "postgres:") return "";
  return std::string(target);
}

std::string MaskPassword(std::string_view target) {
  std::string masked;
  std::size_t done = 0;
  // Relies on the ranges being in order and not overlapping: the text between them is copied, and
  // each range becomes one mask whatever its length.
  for (const Secret& secret : Secrets(target)) {
    masked.append(target.substr(done, secret.begin - done));
    masked += kMask;
    done = secret.end;
  }
  masked.append(target.substr(done));
  return masked;
}

std::string MaskPasswordIn(std::string_view message, std::string_view target) {
  std::vector<std::string> secrets;
  for (const Secret& secret : Secrets(target)) {
    // A message may quote the password either way, so "p%40x" is searched for as well as "p@x".
    secrets.emplace_back(target.substr(secret.begin, secret.end - secret.begin));
    secrets.push_back(secret.value);
  }
  // The longer first, so that a password holding another is masked whole.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string masked(message);
  for (const std::string& secret : secrets) MaskOccurrences(masked, secret);
  return masked;
}

}  // namespace runner
