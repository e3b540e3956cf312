// RowAppender: fills a host::MemDataSet with the rows a data source reads,
// on a thread of its own, so that reading the rows (stepping SQLite, taking
// PostgreSQL's rows apart) and storing them (the dataset's records, its
// texts) overlap.
//
// The reader gives each row's values in the fields' kinds, already checked
// (BeginRow, then Integer / Number / Text per field that is not null). The
// values are copied into batches of a few thousand rows that the filling
// thread appends to the dataset in the order they came
// (MemDataSet::AppendRecords). At most a few batches wait, so the copy never
// grows with the rows.
//
// Made concurrent, the appender alone touches the dataset from its
// construction until Finish returns or the appender is destroyed: the
// caller must not use the dataset meanwhile. The batches pass between the
// two threads under a mutex, which orders each batch's writes before its
// reads. Not concurrent (RWHOST_THREADS=1, a single core, a small query),
// every call goes straight to the dataset on the caller's thread.
//
// A failure of the dataset (one the setters raise) is raised to the reader
// by a later BeginRow or by Finish; the rows after the failing one are not
// appended. Destroying the appender without Finish (the reader failed)
// discards what waits and joins the thread.
#ifndef RUNNER_ROW_APPENDER_H_
#define RUNNER_ROW_APPENDER_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/mem_dataset.h"

namespace runner {

class RowAppender {
 public:
  // Borrows `dataset`, whose fields are defined; `concurrent` asks for the
  // filling thread, which runs only when the process may use more than one
  // core (host::WorkerThreads, RWHOST_THREADS).
  RowAppender(host::MemDataSet& dataset, bool concurrent);
  ~RowAppender();
  RowAppender(const RowAppender&) = delete;
  RowAppender& operator=(const RowAppender&) = delete;

  // Whether the rows are appended on the filling thread.
  bool Concurrent() const { return filling_.joinable(); }

  // Starts the next row, every field null.
  void BeginRow();
  // The current row's value of `field`, which must be of the value's kind
  // (Number for floats and date-times), as the dataset's setters require.
  void Integer(int field, std::int64_t value);
  void Number(int field, double value);
  void Text(int field, std::string_view value);

  // Returns once every row is in the dataset; raises what the dataset
  // raised. Call once.
  void Finish();

 private:
  using Cell = host::MemDataSet::BulkValue;
  struct Batch {
    std::vector<Cell> cells;  // rows * fields
    std::string texts;
    std::size_t rows = 0;
  };

  Cell& At(int field) { return current_row_[field]; }
  void Send();
  void Fill();

  host::MemDataSet& dataset_;
  const int fields_;

  // The reader's side.
  std::unique_ptr<Batch> batch_;
  Cell* current_row_ = nullptr;

  // Between the two threads.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Batch>> waiting_;  // to append, in order
  std::vector<std::unique_ptr<Batch>> spare_;   // appended, to reuse
  bool no_more_rows_ = false;
  bool abandoned_ = false;
  std::exception_ptr failure_;
  std::thread filling_;
};

}  // namespace runner

#endif  // RUNNER_ROW_APPENDER_H_
