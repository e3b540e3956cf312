/*
 * Maps the name of a stored query to a file in one folder and reads its SQL. Text goes through
 * FileOf, which checks the name before building any path. File system checks use the error_code
 * overloads, so a failed check ends in a host::EDatabaseError rather than a filesystem exception.
 */
#include "runner/query_catalog.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "host/exceptions.h"

namespace runner {

namespace fs = std::filesystem;

namespace {

// Why `name` cannot be a query name, or null when it can.
const char* RefusalOf(std::string_view name) {
  if (name.empty()) return "it is empty";
  // A name starting with a slash would replace the folder when joined with the path operator.
  if (name.find('/') != std::string_view::npos) return "it holds a slash";
  if (name.find('\\') != std::string_view::npos) return "it holds a backslash";
  if (name.find("..") != std::string_view::npos) return "it holds \"..\"";
  if (name.front() == '.') return "it starts with a dot";
  for (char c : name) {
    // Without the cast, bytes above 0x7f would be negative where char is signed, and accented
    // names would be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "it holds a control character";
  }
  return nullptr;
}

}  // namespace

QueryCatalog::QueryCatalog(fs::path folder, std::string dialect)
    : folder_(std::move(folder)), dialect_(std::move(dialect)) {
  std::error_code error;
  if (!fs::is_directory(folder_, error)) {
    throw host::EDatabaseError("the query catalog '" + folder_.string() + "' is not a folder");
  }
}

fs::path QueryCatalog::FileOf(std::string_view name) const {
  if (const char* refusal = RefusalOf(name)) {
    throw host::EDatabaseError("refused stored query name '" + std::string(name) + "': " + refusal +
                               "; a query name is a file name in the catalog");
  }
  fs::path own = folder_ / (std::string(name) + "." + dialect_ + ".sql");
  std::error_code error;
  if (fs::exists(own, error)) return own;
  // Returned without a check that it exists; Text does that and names this file in its message.
  return folder_ / (std::string(name) + ".sql");
}

std::string QueryCatalog::Text(std::string_view name) const {
  fs::path file = FileOf(name);
  std::error_code error;
  if (!fs::is_regular_file(file, error)) {
    throw host::EDatabaseError("stored query '" + std::string(name) +
                               "' is not in the catalog: no file " + file.string());
  }
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  if (stream) text << stream.rdbuf();
  // An empty file passes: reading nothing marks the string stream as failed, not the file stream,
  // and the query text is empty.
  if (!stream || stream.bad()) {
    throw host::EDatabaseError("cannot read stored query '" + std::string(name) + "' from " +
                               file.string());
  }
  return std::move(text).str();
}

}  // namespace runner
