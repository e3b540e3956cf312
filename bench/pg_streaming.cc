// How fast libpq hands over a query's rows in each form it can stream them,
// so that rwprint's loading of the main query uses the fastest:
//
//   single         single-row results, text values (what rwprint uses)
//   single-binary  single-row results, binary values
//   copy           COPY (query) TO STDOUT, text rows
//   copy-binary    COPY (query) TO STDOUT (FORMAT binary), each row's
//                  fields walked
//
// Every value is received and its length read, nothing is stored or
// converted: what is timed is the server running the query and the protocol
// carrying its rows. The forms alternate, RUNS times each; the median of each
// is printed.
//
// Run: build-bench/bin/pg_streaming CONNECTION QUERY_FILE [RUNS]
//   e.g. pg_streaming "host=/tmp/rwpg.X user=postgres dbname=bench1000000"
//        runner/bundled_report/queries/Dependentes.postgresql.sql 7
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Finish {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct Clear {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, Clear>;

struct Received {
  std::int64_t rows = 0;
  std::int64_t bytes = 0;
};

Received SingleRows(PGconn* connection, const std::string& sql, int format) {
  if (PQsendQueryParams(connection, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, format) ==
          0 ||
      PQsetSingleRowMode(connection) == 0) {
    throw std::runtime_error(PQerrorMessage(connection));
  }
  Received received;
  std::string failure;
  while (Result result{PQgetResult(connection)}) {
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_SINGLE_TUPLE) {
      ++received.rows;
      for (int c = 0; c < PQnfields(result.get()); ++c) {
        received.bytes += PQgetlength(result.get(), 0, c);
      }
    } else if (status != PGRES_TUPLES_OK) {
      failure = PQresultErrorMessage(result.get());
    }
  }
  if (!failure.empty()) throw std::runtime_error(failure);
  return received;
}

Received Copy(PGconn* connection, const std::string& sql, bool binary) {
  const std::string copy = "COPY (" + sql + ") TO STDOUT" + (binary ? " (FORMAT binary)" : "");
  Result started{PQexec(connection, copy.c_str())};
  if (PQresultStatus(started.get()) != PGRES_COPY_OUT) {
    throw std::runtime_error(PQresultErrorMessage(started.get()));
  }
  Received received;
  char* buffer = nullptr;
  int length = 0;
  bool header = binary;
  while ((length = PQgetCopyData(connection, &buffer, 0)) > 0) {
    std::unique_ptr<char, decltype(&PQfreemem)> owned(buffer, &PQfreemem);
    received.bytes += length;
    if (!binary) {
      ++received.rows;
      continue;
    }
    // A binary row: a 16-bit field count, then each field's 32-bit length
    // and bytes; the first message also holds the 19-byte file header.
    const char* at = buffer + (header ? 19 : 0);
    const char* end = buffer + length;
    header = false;
    if (end - at < 2) continue;
    const int fields = (static_cast<unsigned char>(at[0]) << 8) | static_cast<unsigned char>(at[1]);
    if (fields == 0xffff) continue;  // the trailer
    ++received.rows;
    at += 2;
    for (int f = 0; f < fields && end - at >= 4; ++f) {
      std::uint32_t field = 0;
      std::memcpy(&field, at, 4);
      field = __builtin_bswap32(field);
      at += 4;
      if (field != 0xffffffffu) at += field;
    }
  }
  while (Result ended{PQgetResult(connection)}) {
    if (PQresultStatus(ended.get()) != PGRES_COMMAND_OK) {
      throw std::runtime_error(PQresultErrorMessage(ended.get()));
    }
  }
  return received;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pg_streaming CONNECTION QUERY_FILE [RUNS]\n");
    return 2;
  }
  std::ifstream file(argv[2]);
  std::stringstream text;
  text << file.rdbuf();
  const std::string sql = text.str();
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  std::unique_ptr<PGconn, Finish> connection(PQconnectdb(argv[1]));
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    std::fprintf(stderr, "pg_streaming: %s", PQerrorMessage(connection.get()));
    return 1;
  }
  const std::vector<std::string> forms = {"single", "single-binary", "copy", "copy-binary"};
  std::map<std::string, std::vector<double>> seconds;
  std::map<std::string, Received> sizes;
  try {
    for (int run = 0; run < runs; ++run) {
      for (const std::string& form : forms) {
        const auto start = std::chrono::steady_clock::now();
        Received received = form == "single" ? SingleRows(connection.get(), sql, 0)
                            : form == "single-binary"
                                ? SingleRows(connection.get(), sql, 1)
                                : Copy(connection.get(), sql, form == "copy-binary");
        seconds[form].push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        sizes[form] = received;
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pg_streaming: %s", error.what());
    return 1;
  }
  std::printf("| form | rows | bytes received | median of %d | fastest |\n|---|---|---|---|---|\n",
              runs);
  for (const std::string& form : forms) {
    std::vector<double>& times = seconds[form];
    std::sort(times.begin(), times.end());
    std::printf("| %s | %lld | %.1f MiB | %.2f s | %.2f s |\n", form.c_str(),
                static_cast<long long>(sizes[form].rows), sizes[form].bytes / 1048576.0,
                times[times.size() / 2], times.front());
  }
  return 0;
}
