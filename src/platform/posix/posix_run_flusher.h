// The flush of a batch's data by runs (DataFlush::kByRun): one syncfs of
// the target's file system puts every copy written before it on the disk,
// so a thread of its own flushes whatever run of copies is written while
// the naming thread names the run flushed before: the wait for the disk
// and the naming overlap, and the journal commits a run at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tw::posix {

class RunFlusher {
 public:
  // Copies are numbered from 0 in the batch's order; at most `slots` are
  // written and not yet named at once. A run of `run` written in a row is
  // flushed without waiting to be asked.
  RunFlusher(std::size_t slots, std::size_t run);
  // Stops the thread; a flush under way ends first.
  ~RunFlusher();
  RunFlusher(const RunFlusher&) = delete;
  RunFlusher& operator=(const RunFlusher&) = delete;

  // Starts the thread; false when it could not be started, and then every
  // WaitFlushed answers false.
  bool Start();

  // Copy `at`, whose target is in folder, is written (or made nothing to
  // flush: every copy is told, in any order, so that runs are whole).
  void Written(std::uint64_t at, const std::string& folder);

  // Waits until copy `at`, written, is on the disk; false when the flush
  // that was to take it failed (the copy is then made again, flushing its
  // own data). The flush that takes it waits for the copies up to
  // `run_end` (those told so far, within a run) to be written too: a flush
  // of a few at a time would pay a commit of the journal for each few.
  bool WaitFlushed(std::uint64_t at, std::uint64_t run_end);

 private:
  void Flush();
  // How many copies from flushed_ on are written in a row, under mutex_.
  std::uint64_t WrittenInARow() const;
  bool HasWork() const;

  const std::size_t slots_;
  const std::size_t run_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable flushed_cv_;
  std::vector<std::string> folders_;    // by copy number modulo slots_
  std::vector<std::uint64_t> written_;  // the copy number + 1 there, or 0
  std::uint64_t flushed_ = 0;           // every copy before it is on the disk
  std::uint64_t asked_ = 0;  // the naming thread waits for copies before it
  bool failed_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tw::posix
