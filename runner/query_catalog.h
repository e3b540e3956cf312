// The catalog of stored queries: a folder with one NAME.sql per query, or
// per dialect where the SQL differs: NAME.sqlite.sql, NAME.postgresql.sql. A
// query of the catalog's dialect is taken before the one for every dialect.
//
// A query name comes from the report module, so it is checked before it
// touches the file system: it must be a plain file name, so that no name
// reaches a file outside the catalog folder.
#ifndef RUNNER_QUERY_CATALOG_H_
#define RUNNER_QUERY_CATALOG_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace runner {

class QueryCatalog {
 public:
  // Raises host::EDatabaseError when `folder` is not an existing folder.
  // `dialect` ("sqlite", "postgresql") picks the queries written for it.
  explicit QueryCatalog(std::filesystem::path folder, std::string dialect = "sqlite");

  const std::filesystem::path& Folder() const { return folder_; }
  const std::string& Dialect() const { return dialect_; }

  // The file that holds query `name`: Folder()/name.DIALECT.sql when there is
  // one, else Folder()/name.sql. Raises host::EDatabaseError for a name that
  // is empty, holds a slash, a backslash, "..", a NUL or a control
  // character, or starts with a dot.
  std::filesystem::path FileOf(std::string_view name) const;
  // The SQL text of query `name`. Raises host::EDatabaseError for a refused
  // name, or naming the file when it is missing or cannot be read.
  std::string Text(std::string_view name) const;

 private:
  std::filesystem::path folder_;
  std::string dialect_;
};

}  // namespace runner

#endif  // RUNNER_QUERY_CATALOG_H_
