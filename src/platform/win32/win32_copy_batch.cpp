// The Win32 backend's batch of copies, written ahead: while the calling
// thread names one copy after another in the order told, one thread of the
// batch's own writes the temporaries of the copies told after it, up to the
// window. A host sees what copies made one at a time show: each target
// appears whole at its naming, in order, and a later one never before an
// earlier one.
//
// Under Wine the file calls of a copy are round trips to the one wine
// server and passes over the target folder (win32_copy.cpp); one thread
// writing while the other renames took 1,000 small files from about the
// bare loop's time to 0.7 of it, and more threads than one gained nothing
// in a prototype, as the server answers one request at a time.
//
// Running ahead meets a full disk, or any other failure, sooner than the
// copies made one at a time would. So the thread stops at the first copy it
// cannot write, and that copy is made again from the start on the calling
// thread, as CopyFileA makes it, and so is every one after it: the first
// failure is the one, with its cause, that copies made one at a time meet.
// A batch shorter than kStartAt is made on the calling thread alone.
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
// one of each for the thread and for the calling thread.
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
// Told copies before the thread starts: a shorter batch ends before a
// thread would pay for its start.
constexpr std::size_t kStartAt = 8;

class Win32CopyBatch final : public CopyBatch {
 public:
  Win32CopyBatch() = default;
  ~Win32CopyBatch() override {
    StopWriting();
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
  // A copy told and not yet named. The thread takes them in order, so the
  // taken ones are always the first `taken_` of `waiting_`.
  struct Slot {
    // As WidePath spells them when the copy is told, while a listed name's
    // stand-in still stands for its name.
    std::wstring source;
    std::wstring target;
    CopyWhen when;
    bool written = false;                    // the thread is done with it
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
    // The thread takes the copies in order, so while it writes it takes this
    // one too, if it has not already.
    written_.wait(hold, [this] {
      return waiting_.front().written || (taken_ == 0 && !writing_);
    });
    Slot slot = std::move(waiting_.front());
    waiting_.pop_front();
    waiting_named_ = slot.target;
    if (slot.written) --taken_;
    // Not written ahead, or its writing failed: made here, from the start,
    // as is every copy after it; the thread takes none from now on.
    const bool made_here = !slot.written || slot.error != win32_error::kNone;
    if (made_here) stop_ = true;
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
    writing_ = true;
    try {
      writer_ = std::thread([this] { WriteAhead(); });
    } catch (const std::system_error&) {
      // No thread: every copy is made at its naming.
      writing_ = false;
    }
  }

  // Ends the thread, if it runs; the copies it has not taken are then made
  // at their naming.
  void StopWriting() {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    more_.notify_one();
    if (writer_.joinable()) writer_.join();
  }

  void WriteAhead() {
    while (WriteNext()) {
    }
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      writing_ = false;
    }
    written_.notify_one();
  }

  // Writes the next copy told; false once the batch stops it, or once a
  // writing has failed.
  bool WriteNext() {
    Slot* slot = nullptr;
    {
      std::unique_lock<std::mutex> hold(mutex_);
      more_.wait(hold, [this] { return stop_ || taken_ < waiting_.size(); });
      if (stop_) return false;
      slot = &waiting_[taken_++];
    }
    // The slot stays where it is until it is named, which waits for this.
    // Nothing may leave the thread: a copy it could not write for want of
    // memory is made again at its naming, where a failure reaches the host.
    try {
      slot->at_its_turn =
          earlier_.Add(slot->target) ? AtItsTurn::kNo : AtItsTurn::kReached;
      if (slot->at_its_turn == AtItsTurn::kNo)
        slot->error =
            WriteForBatch(slot->source, slot->target, slot->when, ahead_,
                          earlier_, &slot->made, &slot->at_its_turn);
    } catch (...) {
      slot->at_its_turn = AtItsTurn::kNo;
      slot->made.reset();
      slot->error = win32_error::kNotEnoughMemory;
    }
    const bool failed = slot->error != win32_error::kNone;
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      slot->written = true;
      if (failed) stop_ = true;
    }
    written_.notify_one();
    return !failed;
  }

  std::mutex mutex_;
  std::condition_variable more_;     // a copy told, or the end
  std::condition_variable written_;  // a copy written ahead
  std::deque<Slot> waiting_;
  std::size_t taken_ = 0;
  std::size_t told_ = 0;
  bool stop_ = false;
  bool writing_ = false;  // the thread runs and takes the copies told
  bool started_ = false;
  std::thread writer_;
  // The calling thread's, for the copies made at their naming.
  TargetNames names_;
  ChunkBuffer chunk_;
  // The thread's.
  TargetNames ahead_names_;
  ChunkBuffer ahead_chunk_;
  EarlierTargets earlier_;
  // Decided once for the batch: its temporaries flushed before their
  // renames, on the thread that writes them, and its folders at its end.
  const bool flush_ = FlushesCopies();
  StandingReaders standing_;
  const BatchThread here_{names_, chunk_, flush_, standing_};
  const BatchThread ahead_{ahead_names_, ahead_chunk_, flush_, standing_};
  std::wstring waiting_named_;          // the target Make named last
  std::vector<std::wstring> named_in_;  // a target in each folder named
};

}  // namespace

std::unique_ptr<CopyBatch> BeginCopyBatch() {
  return std::make_unique<Win32CopyBatch>();
}

}  // namespace tw::win32
