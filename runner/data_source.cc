/*
 * Chooses the database backend from the text of the target alone, and words the errors that stored
 * queries raise. OpenDataSource passes the options on unchanged to the one opener that
 * IsPostgresConnection selects.
 */
#include "runner/data_source.h"

#include <cctype>

namespace runner {

void RaiseInterrupted(std::string_view query) {
  throw QueryInterrupted("stored query '" + std::string(query) + "' was interrupted by the user");
}

void RefuseOtherConnection(std::string_view query, const host::QueryOptions& options) {
  // Either setting alone is enough to refuse; with neither, the function simply returns.
  if (!options.connection_name.empty() || options.connection != nullptr) {
    throw host::EDatabaseError("stored query '" + std::string(query) +
                               "' asks for another connection than the report's database");
  }
}

std::string StatementTimeoutMessage(std::string_view query, std::chrono::milliseconds timeout) {
  return "stored query '" + std::string(query) + "' ran longer than the statement timeout (" +
         std::to_string(timeout.count()) + " ms)";
}

bool IsPostgresConnection(std::string_view target) {
  if (target.starts_with("postgresql:") || target.starts_with("postgres:")) return true;
  // A keyword string: "keyword = value ...", the keyword a plain word.
  std::size_t i = 0;
  while (i < target.size() && std::isspace(static_cast<unsigned char>(target[i]))) ++i;
  std::size_t word = i;
  while (i < target.size() &&
         (std::isalnum(static_cast<unsigned char>(target[i])) || target[i] == '_')) {
    ++i;
  }
  // An empty or blank target, or one such as "=x" or "./a=b.db", has no leading word and so counts
  // as a SQLite file.
  if (i == word) return false;
  while (i < target.size() && std::isspace(static_cast<unsigned char>(target[i]))) ++i;
  // The bound check comes first because a bare word such as "report" leaves i at the end. For
  // "host = db", i stops at 5, on the "=".
  return i < target.size() && target[i] == '=';
}

std::unique_ptr<DataSource> OpenDataSource(const DataSourceOptions& options) {
  return IsPostgresConnection(options.target) ? OpenPostgresDataSource(options)
                                              : OpenSqliteDataSource(options);
}

}  // namespace runner
