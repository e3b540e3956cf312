// BackgroundSync: brings a file that is being written to the storage device
// on a thread of its own, while the writer goes on.
//
// A file's final sync waits for whatever the device still holds in its
// cache, however long ago it was written: some 0.15 s for a listing of a
// hundred MiB on a virtual disk. Synced every few tens of MiB in the
// background, the finished file leaves its final sync only the last part to
// wait for. Nothing becomes durable later than before.
//
// The thread starts with the first request. Each request asks for one sync
// of all that was written before it; requests that come while a sync runs
// are answered by one more sync after it. A failed sync is kept and given by
// Stop: a system reports a write-back failure to one sync only, so the
// writer's own final sync may no longer see it.
//
// Request and Stop are the writer's calls: they may come from different
// threads over time (a document's pieces are written by whichever worker
// adds them) but never at once.
#ifndef RUNNER_BACKGROUND_SYNC_H_
#define RUNNER_BACKGROUND_SYNC_H_

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "runner/system/files.h"

namespace runner {

class BackgroundSync {
 public:
  // Borrows `file`, which must stay open until Stop returns (or this goes).
  explicit BackgroundSync(system::WritableFile& file) : file_(file) {}
  // Waits for a sync that runs, makes none that is only requested (the file
  // is given up), and ends the thread; a writer that keeps the file calls
  // Stop itself, for its failure.
  ~BackgroundSync();
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;

  // Asks for a sync of what was written so far and returns at once. When
  // no thread can be started, syncs on the caller's thread instead.
  void Request();
  // Waits for the syncs requested, ends the thread and returns the first
  // failure of any sync made. A request after Stop starts a new thread.
  std::error_code Stop();

 private:
  void Run();

  system::WritableFile& file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool requested_ = false;   // guarded by mutex_
  bool stopping_ = false;    // guarded by mutex_
  std::error_code failure_;  // guarded by mutex_; the first one
  std::thread thread_;       // started and joined by the writer's calls
};

}  // namespace runner

#endif  // RUNNER_BACKGROUND_SYNC_H_
