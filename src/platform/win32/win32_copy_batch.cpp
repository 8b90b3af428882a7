// The Win32 backend's batch of copies, written ahead: while the calling
// thread names one copy after another in the order told, threads of the
// batch's own write the temporaries of the copies told after it, up to the
// window, and a durable batch's are flushed by threads of their own. A host
// sees what copies made one at a time show: each target appears whole at
// its naming, in order, and a later one never before an earlier one.
//
// Under Wine the file calls of a copy are round trips to the one wine
// server and passes over the target folder (win32_copy.cpp); one thread
// writing while the other renames took 1,000 small files from about the
// bare loop's time to 0.75 of it, two writing threads to 0.6 (the passes
// over the folder are the copying process's own, and run side by side),
// and four no further.
//
// Running ahead meets a full disk, or any other failure, sooner than the
// copies made one at a time would. So the threads stop at the first copy
// they cannot write or flush, and that copy is made again from the start on
// the calling thread, as CopyFileA makes it, and so is every one after it:
// the first failure is the one, with its cause, that copies made one at a
// time meet. A batch shorter than kStartAt is made on the calling thread
// alone.
//
// What a host can see of it is what copies made one at a time show, whatever
// other programs do meanwhile. A copy that an earlier copy of the batch may
// reach is not written ahead but made at its turn (win32_earlier_targets.h);
// a source is closed as soon as it is read, so that no handle of the batch
// keeps a later rename from replacing it, or another program from saving
// over it; and a copy written ahead is named only when its source, and its
// target when it had one, look as they did before it was read. Otherwise
// it is made again at its turn, from the start.
//
// What the batch learns once serves all of its copies: the names each
// target folder held (win32_target_names.h), and one buffer for the bytes,
// one of each for each thread that writes and for the calling thread.
#include "platform/win32/win32_copy_batch.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_copy.h"
#include "platform/win32/win32_earlier_targets.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_flush.h"
#include "platform/win32/win32_target_holder.h"
#include "platform/win32/win32_target_names.h"
#include "platform/win32/win32_wide_path.h"

namespace tw::win32 {
namespace {

// Copies written ahead of the one named next.
constexpr std::size_t kWindow = 32;
// Told copies before the threads start: a shorter batch ends before a
// thread would pay for its start.
constexpr std::size_t kStartAt = 8;
// Threads that flush a durable batch's temporaries, given a group of this
// many at once. The journal of ext4 (under Wine), like NTFS's log, commits
// the flushes in flight together: 400 flushes of new 4 KiB files took
// 165 us each one after another here, 56 us each on 8 threads. Given to
// them one by one as they were written, they still made about a commit
// each, and every commit held up the writing threads' next new files; in
// groups, a durable batch of 1,000 small files took 0.6 s where it had
// taken 0.9 s.
constexpr std::size_t kFlushers = 8;
// Threads that write ahead. Under Wine a look for a name that is not there
// (every temporary's) reads the whole folder, in the copying process: two
// threads read two folders' worth at once, where the wine server, which
// answers one request at a time, left a second thread nothing to gain
// over small folders.
constexpr std::size_t kWriters = 2;

class Win32CopyBatch final : public CopyBatch {
 public:
  Win32CopyBatch() = default;
  ~Win32CopyBatch() override {
    StopWriting();
    StopFlushing();
    // Failed or dropped, the copies named so far are kept all the same.
    (void)Settle();
  }
  Win32CopyBatch(const Win32CopyBatch&) = delete;
  Win32CopyBatch& operator=(const Win32CopyBatch&) = delete;

  std::size_t Window() const override { return kWindow; }

  // The folders of the copies named, flushed once for all of them.
  Win32Result Settle() override {
    Win32Error error = win32_error::kNone;
    for (const std::wstring& target : named_in_)
      if (error == win32_error::kNone) error = FlushFolderOf(target);
    named_in_.clear();
    return error == win32_error::kNone ? Win32Result{} : Said(error);
  }

 private:
  // A thread that writes copies ahead, with what it keeps for them.
  struct Writer {
    TargetNames names;
    ChunkBuffer chunk;
    std::thread thread;
  };

  // A copy told and not yet named. The threads take them in order, so the
  // taken ones are always the first `taken_` of `waiting_`.
  struct Slot {
    // As WidePath spells them when the copy is told, while a listed name's
    // stand-in still stands for its name.
    std::wstring source;
    std::wstring target;
    CopyWhen when;
    bool written = false;  // the threads are done with it, flushed if durable
    AtItsTurn at_its_turn = AtItsTurn::kNo;  // not written ahead: why
    Win32Error error = win32_error::kNone;
    std::unique_ptr<WrittenCopy> made;  // null: passed over, or failed
  };

  void Begin(const Copy& copy) override {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      waiting_.push_back(Slot{WidePath(copy.source.c_str()),
                              WidePath(copy.target.c_str()), copy.when, false,
                              AtItsTurn::kNo, win32_error::kNone, nullptr});
      ++told_;
    }
    if (!started_ && told_ >= kStartAt) StartWriting();
    more_.notify_one();
  }

  Win32Result Make(const Copy&) override {
    const Win32Result answer = MakeInOrder();
    if (answer.Succeeded() && flush_) NamedIn(waiting_named_);
    return answer;
  }

  Win32Result MakeInOrder() {
    std::unique_lock<std::mutex> hold(mutex_);
    // Its flush, if it waits for one, is not to wait for a group.
    if (!waiting_.front().written) ReleaseFlushes();
    // The threads take the copies in order, so while they write they take
    // this one too, if they have not already.
    written_.wait(hold, [this] {
      return waiting_.front().written || (taken_ == 0 && writing_ == 0);
    });
    Slot slot = std::move(waiting_.front());
    waiting_.pop_front();
    waiting_named_ = slot.target;
    if (slot.written) --taken_;
    // Not written ahead, or its writing failed: made here, from the start,
    // as is every copy after it, even one that another thread had written
    // before the failure; the threads take none from now on.
    const bool made_here =
        making_here_ || !slot.written || slot.error != win32_error::kNone;
    if (made_here) stop_ = making_here_ = true;
    hold.unlock();
    if (made_here) StopWriting();
    if (made_here || slot.at_its_turn != AtItsTurn::kNo) return MadeHere(slot);
    if (slot.made == nullptr) return {};  // passed over
    Win32Error answer = win32_error::kNone;
    if (NameWritten(*slot.made, &answer)) return Said(answer);
    // Changed since it was written: its temporary goes before it is made.
    slot.made.reset();
    return MadeHere(slot);
  }

  Win32Result MadeHere(const Slot& slot) {
    return Said(CopyForBatch(slot.source, slot.target, slot.when, here_,
                             slot.at_its_turn == AtItsTurn::kStandingSeen));
  }

  // Remembers the folder of a target named, for Settle; a device has none.
  void NamedIn(const std::wstring& target) {
    if (NamesADevice(target)) return;
    const std::wstring_view folder =
        std::wstring_view(target).substr(0, FolderPartLength(target));
    for (const std::wstring& known : named_in_)
      if (std::wstring_view(known).substr(0, FolderPartLength(known)) == folder)
        return;
    named_in_.push_back(target);
  }

  void StartWriting() {
    started_ = true;
    // Before the threads that write, which read whether any flush.
    try {
      while (flush_ && flushers_.size() < kFlushers)
        flushers_.emplace_back([this] { FlushAhead(); });
    } catch (const std::system_error&) {
      // Fewer threads flush; with none, the thread that writes flushes.
    }
    for (Writer& writer : writers_) {
      // Counted before it starts, as it counts itself out when it ends.
      {
        const std::lock_guard<std::mutex> hold(mutex_);
        ++writing_;
      }
      try {
        writer.thread = std::thread([this, &writer] { WriteAhead(writer); });
      } catch (const std::system_error&) {
        // Fewer threads write; with none, every copy is made at its naming.
        const std::lock_guard<std::mutex> hold(mutex_);
        --writing_;
        break;
      }
    }
  }

  // Lets the flushing threads take every copy waiting for its flush; the
  // batch's lock is held.
  void ReleaseFlushes() {
    if (released_ == to_flush_.size()) return;
    released_ = to_flush_.size();
    to_flush_more_.notify_all();
  }

  // Ends the flushing threads once they have flushed what they were given.
  void StopFlushing() {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      flushers_stop_ = true;
      ReleaseFlushes();
    }
    to_flush_more_.notify_all();
    for (std::thread& flusher : flushers_) flusher.join();
    flushers_.clear();
  }

  void FlushAhead() {
    for (;;) {
      Slot* slot = nullptr;
      {
        std::unique_lock<std::mutex> hold(mutex_);
        to_flush_more_.wait(hold, [this] {
          return released_ > 0 || (flushers_stop_ && to_flush_.empty());
        });
        if (to_flush_.empty()) return;
        slot = to_flush_.front();
        to_flush_.pop_front();
        --released_;
      }
      Done(slot, FlushWritten(*slot->made));
    }
  }

  // The threads are done with the slot, which its naming may take from now
  // on. A failure stops the writing, and the copy is made again at its
  // naming, where the failure reaches the host as one copy at a time meets
  // it.
  void Done(Slot* slot, Win32Error error) {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      slot->error = error;
      slot->written = true;
      if (error != win32_error::kNone) stop_ = true;
    }
    written_.notify_one();
    if (error != win32_error::kNone) more_.notify_one();
  }

  // Ends the threads that write, if they run; the copies they have not
  // taken are then made at their naming.
  void StopWriting() {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    more_.notify_all();
    for (Writer& writer : writers_)
      if (writer.thread.joinable()) writer.thread.join();
  }

  void WriteAhead(Writer& writer) {
    while (WriteNext(writer)) {
    }
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      --writing_;
      ReleaseFlushes();
    }
    written_.notify_one();
  }

  // Writes the next copy told; false once the batch stops it, or once a
  // writing has failed.
  bool WriteNext(Writer& writer) {
    Slot* slot = nullptr;
    bool added = false;
    {
      std::unique_lock<std::mutex> hold(mutex_);
      more_.wait(hold, [this] { return stop_ || taken_ < waiting_.size(); });
      if (stop_) return false;
      slot = &waiting_[taken_++];
      // In the order told, whichever thread writes it: each copy is
      // written with every earlier copy's target known.
      try {
        slot->at_its_turn =
            earlier_.Add(slot->target) ? AtItsTurn::kNo : AtItsTurn::kReached;
        added = true;
      } catch (...) {
      }
    }
    // The slot stays where it is until it is named, which waits for this.
    // Nothing may leave the thread: a copy it could not write for want of
    // memory is made again at its naming, where a failure reaches the host.
    if (!added) slot->error = win32_error::kNotEnoughMemory;
    if (added && slot->at_its_turn == AtItsTurn::kNo) {
      try {
        const BatchThread ahead{writer.names, writer.chunk, flush_, standing_};
        slot->error =
            WriteForBatch(slot->source, slot->target, slot->when, ahead,
                          earlier_, &slot->made, &slot->at_its_turn);
      } catch (...) {
        slot->at_its_turn = AtItsTurn::kNo;
        slot->made.reset();
        slot->error = win32_error::kNotEnoughMemory;
      }
    }
    Win32Error error = slot->error;
    if (error == win32_error::kNone && flush_ && slot->made != nullptr) {
      if (!flushers_.empty()) {
        {
          const std::lock_guard<std::mutex> hold(mutex_);
          to_flush_.push_back(slot);
          // A group at once, so that their flushes meet in one commit; or
          // the copy that its naming may be waiting for already.
          if (to_flush_.size() >= kFlushers || slot == &waiting_.front())
            ReleaseFlushes();
        }
        return true;
      }
      error = FlushWritten(*slot->made);
    }
    Done(slot, error);
    return error == win32_error::kNone;
  }

  std::mutex mutex_;
  std::condition_variable more_;     // a copy told, or the end
  std::condition_variable written_;  // a copy written ahead
  std::deque<Slot> waiting_;
  std::size_t taken_ = 0;
  std::size_t told_ = 0;
  bool stop_ = false;
  bool making_here_ = false;  // a copy was made at its naming: all after it
  std::size_t writing_ = 0;   // threads that run and take the copies told
  bool started_ = false;
  // Durable: the copies written and not yet flushed, in order, how many of
  // them the threads that flush may take now, and those threads.
  std::deque<Slot*> to_flush_;
  std::size_t released_ = 0;
  std::condition_variable to_flush_more_;
  bool flushers_stop_ = false;
  std::vector<std::thread> flushers_;
  // The calling thread's, for the copies made at their naming.
  TargetNames names_;
  ChunkBuffer chunk_;
  Writer writers_[kWriters];  // each writing thread's own
  EarlierTargets earlier_;
  // Decided once for the batch: its temporaries flushed before their
  // renames, and its folders at its end.
  const bool flush_ = FlushesCopies();
  StandingReaders standing_{true};
  const BatchThread here_{names_, chunk_, flush_, standing_};
  std::wstring waiting_named_;          // the target Make named last
  std::vector<std::wstring> named_in_;  // a target in each folder named
};

}  // namespace

std::unique_ptr<CopyBatch> BeginCopyBatch() {
  return std::make_unique<Win32CopyBatch>();
}

}  // namespace tw::win32
