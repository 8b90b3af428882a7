// The batch copies made ahead: while the calling thread names one copy
// after another in the order told, a few threads of the batch's own open
// the sources, look at the targets and fill the new, unnamed files of the
// copies told after it, up to a window ahead. What a host can see of it is
// only what the copies made one at a time show: targets appear whole, in
// order, and a later one never before an earlier one.
//
// Running ahead meets a full disk, a quota or the limit of open files
// sooner than the copies made one at a time would (each copy ahead holds
// descriptors and blocks). So any failure ahead, and any naming that does
// not go as its check foresaw, ends the threads and discards every copy
// made ahead; the copy is then made again from the start, on the calling
// thread, as CopyFileA makes it, and so is every one after it. The first
// failure is therefore the one, with the cause, that the copies made one at
// a time meet.
//
// The targets are not looked at ahead while none has been found to exist:
// a look from another thread waits on the folder's lock as the naming does.
// Once a naming finds its target there, the threads look at each target
// ahead, make the refusals' checks, and hold an existing one open until
// after its naming: the check is made again at the naming and must still
// hold for the same file, and the old file is freed when the thread that
// takes the slot for a later copy lets go of it, not inside the rename on
// the naming thread.
//
// Where copies are to survive a power cut (posix_flush.h), each one's data
// is on the disk before its name is given: flushed by the thread that made
// it, or by one flush of the file system for the run of copies ready when
// the first of them is named, while the threads go on with the next. Every
// name is on the disk before the batch is done: its folders are flushed
// once, at its end (Settle).
#include "platform/posix/posix_pipeline.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/posix/posix_batch_folders.h"
#include "platform/posix/posix_batch_workers.h"
#include "platform/posix/posix_copy.h"
#include "platform/posix/posix_environment.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_flush.h"
#include "platform/posix/posix_leftovers.h"
#include "platform/posix/posix_path_text.h"
#include "platform/posix/posix_run_flusher.h"
#include "platform/posix/posix_target_refusals.h"
#include "platform/posix/posix_text.h"

namespace tw::posix {
namespace {

// Copies made ahead of the one named next: fewer left the threads waiting,
// more gained nothing and only hold more descriptors.
constexpr std::size_t kWindow = 64;
// Where the data is flushed by runs, a run is a quarter of the window, so
// that the threads fill the rest while the run is flushed: a wider window
// makes fewer, longer flushes, each a commit of the file system's journal.
// Each copy ahead holds its new file open, so the window also keeps within
// a quarter of the process's descriptors.
constexpr std::size_t kFlushingWindow = 1024;
// A waiting thread is woken once this many copies wait for one, so that
// the calling thread does not pay a wake-up for every copy it tells.
constexpr std::uint64_t kWakeAfter = 8;
// The naming thread, once it has had to sleep, is woken when this many
// copies are ready for it in a row (or when no more are on their way), so
// that it names them without sleeping between them.
constexpr std::uint64_t kWakeNamingAfter = 8;
// How long the naming thread looks for the next copy to be ready before it
// sleeps: a copy of a small file ahead takes a few microseconds on a file
// system in memory, less than the sleep and the wake-up would.
constexpr std::chrono::microseconds kSpinBeforeSleep{50};
// A batch shorter than this ends before threads would pay for starting:
// for files of 4 KiB on ext4 the threads came even at 8 and gained from 16.
constexpr std::uint64_t kSmallBatch = 16;

class AheadBatch final : public CopyBatch {
 public:
  AheadBatch(const ByteRules& rules, int workers, std::uint64_t start_at)
      : rules_(rules),
        workers_(workers),
        start_at_(start_at),
        window_(MayFlushCopies() ? FlushingWindow() : kWindow) {}
  ~AheadBatch() override {
    Drain();
    // Failed or dropped, the copies named so far are kept all the same.
    (void)Settle();
  }
  AheadBatch(const AheadBatch&) = delete;
  AheadBatch& operator=(const AheadBatch&) = delete;

  std::size_t Window() const override { return window_; }

  Win32Result Settle() override {
    int error = 0;
    for (const std::string& folder : named_folders_)
      if (error == 0) error = FlushNames(folder, true);
    named_folders_.clear();
    return error == 0 ? Win32Result{} : Win32FromErrno(error);
  }

 private:
  // The batch holds at most window_ copies unnamed, so the slot is that of
  // a copy named already.
  void Begin(const Copy& copy) override {
    Slot& slot = slots_[told_ % kFlushingWindow];
    slot.source = ToPosixPath(copy.source.c_str(), rules_);
    slot.target = ToPosixPath(copy.target.c_str(), rules_);
    slot.when = copy.when;
    if (told_ == 0) {
      file_system_type_ = FileSystemTypeOf(FolderOf(slot.target));
      data_flush_ = DataFlushFor(file_system_type_);
    }
    LookForLeftoversBeside(slot.target);
    bool wake = false;
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      slot.ready.store(false, std::memory_order_relaxed);
      ++told_;
      wake = idle_ > 0 && told_ - taken_ >= kWakeAfter;
    }
    if (!started_ && workers_ != 0 && told_ >= start_at_) Start(slot.target);
    if (wake) work_.notify_one();
  }

  Win32Result Make(const Copy&) override {
    const Win32Result answer = MakeInOrder();
    if (answer.Succeeded())
      NamedIn(slots_[(named_ - 1) % kFlushingWindow].target);
    return answer;
  }

  Win32Result MakeInOrder() {
    Slot& slot = slots_[named_ % kFlushingWindow];
    ++named_;
    if (running_) {
      if (!Spin(slot)) {
        std::unique_lock<std::mutex> hold(mutex_);
        if (!slot.ready.load(std::memory_order_relaxed)) {
          // The threads may be waiting for more than there is.
          if (idle_ > 0) work_.notify_all();
          naming_waits_ = true;
          waits_for_ = named_ - 1;
          ready_.wait(
              hold, [&] { return slot.ready.load(std::memory_order_relaxed); });
          naming_waits_ = false;
        }
      }
      if (slot.answer.Succeeded() && slot.copy.WaitsForItsTurn()) {
        // Read now, after the copies before it; the threads go on with
        // the copies after it.
        const Win32Result answer = MakeAtItsTurn(slot);
        if (answer.Succeeded()) return answer;
      } else if (slot.answer.Succeeded() && FlushedBeforeNaming(named_ - 1) &&
                 Name(slot.copy, slot.target)) {
        return {};
      }
      // What the threads hold may be why it failed (descriptors, space).
      Drain();
    }
    return MakeAtItsTurn(slot);
  }

  struct Slot {
    std::string source;
    std::string target;
    CopyWhen when = CopyWhen::kAlways;
    PreparedCopy copy;
    Win32Result answer;
    // Set, under mutex_, once copy and answer are the thread's finished
    // work; read without it by the naming thread's look before it sleeps.
    std::atomic<bool> ready{false};
  };

  // Whether the slot became ready within a short look, without sleeping.
  static bool Spin(const Slot& slot) {
    const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
    for (unsigned looks = 1;; ++looks) {
      if (slot.ready.load(std::memory_order_acquire)) return true;
      if (looks % 64 != 0) continue;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::yield();
    }
  }

  // Whether the sleeping naming thread is to be woken, under mutex_: when
  // a run of copies is ready from the one it waits for, or when what is
  // ready is all it will get before it tells more.
  bool NamingHasEnough() const {
    std::uint64_t ready = 0;
    for (std::uint64_t at = waits_for_;
         at < taken_ && ready < kWakeNamingAfter &&
         slots_[at % kFlushingWindow].ready.load(std::memory_order_relaxed);
         ++at)
      ++ready;
    if (ready >= kWakeNamingAfter) return true;
    return ready > 0 && preparing_ == 0 && taken_ == told_;
  }

  // Whether the data of the copy made ahead at this place is on the disk,
  // where the batch flushes it by runs. False when the flush failed; the
  // copy is then made again, flushing its own.
  bool FlushedBeforeNaming(std::uint64_t at) {
    if (flusher_ == nullptr) return true;
    {
      // The run may wait for copies that fewer than kWakeAfter left
      // waiting for a thread.
      const std::lock_guard<std::mutex> hold(mutex_);
      if (idle_ > 0 && taken_ < told_) work_.notify_all();
    }
    return flusher_->WaitFlushed(at, told_);
  }

  // The window of a batch that flushes its data by runs.
  static std::size_t FlushingWindow() {
    struct rlimit files;
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 ||
        files.rlim_cur == RLIM_INFINITY)
      return kFlushingWindow;
    const rlim_t quarter = files.rlim_cur / 4;
    return quarter < kWindow           ? kWindow
           : quarter > kFlushingWindow ? kFlushingWindow
                                       : static_cast<std::size_t>(quarter);
  }

  // Remembers the folder of a target named, for Settle to flush.
  void NamedIn(const std::string& target) {
    if (data_flush_ == DataFlush::kNone) return;
    std::string folder = FolderOf(target);
    for (const std::string& known : named_folders_)
      if (known == folder) return;
    named_folders_.push_back(std::move(folder));
  }

  // What the copies flush themselves before their naming: made ahead, only
  // where each file pays its own; made at its turn, wherever the batch
  // flushes at all.
  PrepareOptions::Flush OwnFlush(bool ahead) const {
    const bool flushes = ahead ? data_flush_ == DataFlush::kEachFile
                               : data_flush_ != DataFlush::kNone;
    return flushes ? PrepareOptions::Flush::kData
                   : PrepareOptions::Flush::kNothing;
  }

  bool Name(PreparedCopy& copy, const std::string& target) {
    bool found_existing = false;
    const bool named = NameAhead(copy, target, &found_existing);
    // The targets of this batch exist: from now on they are looked at
    // first, and ahead also checked and held.
    if (found_existing) look_at_targets_.store(true, std::memory_order_relaxed);
    return named;
  }

  // A copy made on the calling thread at its naming. While no target of
  // the batch has been found to exist, the absent target is not looked up
  // first: the link that names the copy tells. Whatever does not go that
  // way is made again as CopyFileA makes it, so that a failure's answer and
  // cause are CopyFileA's own.
  Win32Result MakeAtItsTurn(Slot& slot) {
    slot.copy = PreparedCopy();
    const PrepareOptions options =
        PrepareOptions::InBatch(slot.when, &refusals_, &folders_)
            .Flushing(OwnFlush(false));
    if (!look_at_targets_.load(std::memory_order_relaxed)) {
      const bool named = PrepareCopy(slot.source, slot.target,
                                     options.LookingAtTarget(false), &slot.copy)
                             .Succeeded() &&
                         Name(slot.copy, slot.target);
      // Its descriptors go now, as CopyFileA's do.
      slot.copy = PreparedCopy();
      if (named) return {};
    }
    return CopyPath(slot.source, slot.target, options);
  }

  // The threads begin with every signal blocked: a host's handlers run on
  // its own threads, never on one of the library's.
  void Start(const std::string& first_target) {
    started_ = true;
    taken_ = named_;
    if (workers_ < 0)
      workers_ = DefaultWorkersFor(first_target, file_system_type_);
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    // Before the threads, which tell it of every copy they make.
    if (data_flush_ == DataFlush::kByRun) {
      flusher_ = std::make_unique<RunFlusher>(kFlushingWindow, window_ / 4);
      // Without its thread every copy ahead is made again, flushing its own.
      (void)flusher_->Start();
    }
    try {
      for (int n = 0; n < workers_; ++n)
        threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked for, or none: the batch goes on with them.
    }
    if (threads_.empty()) flusher_.reset();
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    running_ = !threads_.empty();
  }

  void Work() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      ++idle_;
      work_.wait(hold, [this] { return stopping_ || taken_ < told_; });
      --idle_;
      if (stopping_) return;
      const std::uint64_t at = taken_;
      Slot& slot = slots_[at % kFlushingWindow];
      ++taken_;
      ++preparing_;
      hold.unlock();
      Win32Result answer = Win32Refusal(win32_error::kNotEnoughMemory);
      try {
        // What the slot held before, the target a copy replaced among it,
        // is let go of here.
        slot.copy = PreparedCopy();
        answer = PrepareCopy(
            slot.source, slot.target,
            PrepareOptions::InBatch(slot.when, &refusals_, &folders_)
                .Flushing(OwnFlush(true))
                .MadeAhead()
                .LookingAtTarget(
                    look_at_targets_.load(std::memory_order_relaxed)),
            &slot.copy);
      } catch (...) {
        // Made again on the calling thread, which tells the failure.
      }
      if (flusher_ != nullptr) flusher_->Written(at, FolderOf(slot.target));
      hold.lock();
      slot.answer = answer;
      slot.ready.store(true, std::memory_order_release);
      --preparing_;
      if (naming_waits_ && NamingHasEnough()) ready_.notify_one();
    }
  }

  // Ends the threads and discards what they made; from here on each copy
  // is made at its naming.
  void Drain() {
    if (!running_) return;
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    flusher_.reset();
    running_ = false;
    for (Slot& slot : slots_) slot.copy = PreparedCopy();
  }

  const ByteRules& rules_;
  int workers_;  // below 0 until the first target's file system decides
  const std::uint64_t start_at_;
  // Before the slots, whose new files may be in them.
  BatchFolders folders_;
  std::array<Slot, kFlushingWindow> slots_;
  // Wide where copies may be flushed, so that a run is long; the same for
  // the whole batch, which a caller may ask before its first copy.
  const std::size_t window_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable ready_;
  std::uint64_t told_ = 0;       // written under mutex_ by the calling thread
  std::uint64_t taken_ = 0;      // under mutex_
  std::uint64_t named_ = 0;      // the calling thread's alone
  bool stopping_ = false;        // under mutex_
  int idle_ = 0;                 // threads waiting for work, under mutex_
  bool naming_waits_ = false;    // under mutex_
  std::uint64_t waits_for_ = 0;  // the copy it waits for, under mutex_
  int preparing_ = 0;            // threads with a copy in hand, under mutex_
  bool started_ = false;         // the calling thread's alone
  bool running_ = false;         // the calling thread's alone
  std::atomic<bool> look_at_targets_{false};
  TargetRefusals refusals_;
  // Decided by the first target's folder's file system, looked at once,
  // before any thread starts.
  long file_system_type_ = 0;
  DataFlush data_flush_ = DataFlush::kNone;
  // Started with the threads where the data is flushed by runs.
  std::unique_ptr<RunFlusher> flusher_;
  std::vector<std::string> named_folders_;  // the calling thread's alone
};

}  // namespace

std::unique_ptr<CopyBatch> BeginAheadBatch(const ByteRules& rules) {
  const std::string setting = Environment("TARNWICK_THREADS");
  // A count asked for is given to every batch; the default waits to see
  // that a batch is long enough, and its first target's file system
  // decides it then. A setting that is no count is told and left out.
  if (!setting.empty() && !ThreadsSettingIsACount(setting))
    TellUnreadThreads(setting);
  if (!ThreadsSettingIsACount(setting))
    return std::make_unique<AheadBatch>(rules, -1, kSmallBatch);
  return std::make_unique<AheadBatch>(rules,
                                      BatchWorkers(setting, AllowedCores()), 1);
}

}  // namespace tw::posix
