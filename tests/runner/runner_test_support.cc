/*
 * Moves text between tests and disk byte for byte, and builds SQLite databases from SQL scripts.
 */
#include "tests/runner/runner_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "runner/system/paths.h"

namespace runner_testing {

namespace fs = std::filesystem;

// A failed assertion returns from this helper only: the calling test is marked as failed but goes
// on.
void WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream stream(file, std::ios::binary);
  stream << text;
  ASSERT_TRUE(stream.good()) << "cannot write " << file;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

void ExecuteSql(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(runner::system::PathText(file).c_str(), &db), SQLITE_OK) << file;
  char* message = nullptr;
  int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  // Copied before SQLite's buffer is freed, as the assertion below prints it.
  std::string text = message != nullptr ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  // Checked last, since its early return would skip the free and the close.
  ASSERT_EQ(result, SQLITE_OK) << text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // A final "\n" adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace runner_testing
