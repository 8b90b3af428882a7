/*
 * Copies are marked in a ring as they are written, a background thread syncs the ready run at its
 * front that shares one folder, and the naming thread blocks until the flushed count passes its
 * copy. One mutex guards the ring and the counters and is released during the sync. After a failed
 * sync or a failed start, waits for copies not yet flushed answer false.
 */
#include "platform/posix/posix_run_flusher.h"

#include <algorithm>
#include <system_error>

#include "platform/posix/posix_flush.h"

namespace tw::posix {

RunFlusher::RunFlusher(std::size_t slots, std::size_t run)
    : slots_(slots), run_(run), folders_(slots), written_(slots, 0) {}

RunFlusher::~RunFlusher() {
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool RunFlusher::Start() {
  try {
    thread_ = std::thread([this] { Flush(); });
  } catch (const std::system_error&) {
    const std::lock_guard<std::mutex> hold(mutex_);
    failed_ = true;
    return false;
  }
  return true;
}

void RunFlusher::Written(std::uint64_t at, const std::string& folder) {
  bool wake = false;
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    folders_[at % slots_] = folder;
    // With 8 slots, copy 11 lands in slot 3 as 12, so the 4 left there by copy 3 is not taken for
    // it.
    written_[at % slots_] = at + 1;
    wake = HasWork();
  }
  if (wake) work_.notify_one();
}

bool RunFlusher::WaitFlushed(std::uint64_t at, std::uint64_t run_end) {
  std::unique_lock<std::mutex> hold(mutex_);
  if (at < flushed_) return true;
  if (asked_ <= at) {
    // With flushed_ 10, run_ 4, at 11 and run_end 20, asked_ becomes 14; the max keeps a copy
    // beyond that bound covered.
    asked_ = std::max(at + 1, std::min(run_end, flushed_ + run_));
    if (HasWork()) work_.notify_one();
  }
  flushed_cv_.wait(hold, [&] { return failed_ || at < flushed_; });
  return at < flushed_;
}

std::uint64_t RunFlusher::WrittenInARow() const {
  std::uint64_t count = 0;
  while (count < slots_ &&
         written_[(flushed_ + count) % slots_] == flushed_ + count + 1)
    ++count;
  return count;
}

bool RunFlusher::HasWork() const {
  if (failed_) return false;
  const std::uint64_t ready = WrittenInARow();
  return ready >= run_ ||
         (ready > 0 && flushed_ + ready >= asked_ && asked_ > flushed_);
}

void RunFlusher::Flush() {
  std::unique_lock<std::mutex> hold(mutex_);
  for (;;) {
    work_.wait(hold, [this] { return stopping_ || HasWork(); });
    if (stopping_) return;
    // One folder's run at a time: its file system is the one flushed.
    const std::string folder = folders_[flushed_ % slots_];
    const std::uint64_t ready = WrittenInARow();
    std::uint64_t end = flushed_ + 1;
    while (end < flushed_ + ready && folders_[end % slots_] == folder) ++end;
    // Written can go on during the sync; copies told meanwhile wait for a later round, as end is
    // already fixed.
    hold.unlock();
    const bool flushed = FlushFileSystemOf(folder) == 0;
    hold.lock();
    if (flushed)
      flushed_ = end;
    else
      failed_ = true;
    flushed_cv_.notify_all();
    if (!flushed) return;
  }
}

}  // namespace tw::posix
