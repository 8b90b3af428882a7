#include "core/host_hooks.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "core/failure.h"

namespace tw {
namespace {

struct FileCount {
  std::uint64_t done = 0;
  std::int64_t total = -1;
  bool stopped = false;  // the progress hook or the host's flag said stop
};
thread_local FileCount file_count;
thread_local const volatile int* stop_flag = nullptr;

// The calling thread's error slot (errno, GetLastError()) as it stands, put
// back when this ends.
class KeptErrorSlot {
 public:
  KeptErrorSlot()
      : process_(ActiveProcess()), value_(process_.ReadErrorSlot()) {}
  ~KeptErrorSlot() {
    // Held as a failure's cause is, in the one numbering each build reads.
    const SystemError held{Win32Error{static_cast<std::uint32_t>(value_)},
                           value_};
    process_.SetErrorSlot(true, held, value_);
  }
  KeptErrorSlot(const KeptErrorSlot&) = delete;
  KeptErrorSlot& operator=(const KeptErrorSlot&) = delete;

 private:
  Process& process_;
  const int value_;
};

// A host's handler may call the library itself, and each such call begins
// by forgetting the thread's failure and file count and ends by setting
// its error slot: all of it belongs to the call around the handler, and is
// put back once the handler returns (the error slot last, after anything
// else that could touch it), so that this call's answer, failure, log line
// and count are its own.
class AroundHandler {
 public:
  AroundHandler() : count_(file_count) {}
  ~AroundHandler() { file_count = count_; }
  AroundHandler(const AroundHandler&) = delete;
  AroundHandler& operator=(const AroundHandler&) = delete;

 private:
  KeptErrorSlot error_slot_;  // first made, last put back
  KeptFailure failure_;
  const FileCount count_;
};

template <typename Hook>
struct SetHook {
  Hook hook = nullptr;
  HostFunction host = nullptr;
  void* context = nullptr;
  HostRelease release = nullptr;
};

// A hook as a call holds it: the last holder to let go, the slot or a call,
// tells the host that its handler is free.
template <typename Hook>
using HeldHook = std::shared_ptr<const SetHook<Hook>>;

template <typename Hook>
void Release(const SetHook<Hook>* hook) {
  if (hook->release != nullptr) {
    const AroundHandler around;
    hook->release(hook->context);
  }
  delete hook;
}

// A hook read whole: a call on another thread never sees one host's
// function with another's context.
template <typename Hook>
class HookSlot {
 public:
  void Set(const SetHook<Hook>& hook) {
    HeldHook<Hook> replaced;
    HeldHook<Hook> fresh;
    if (hook.hook != nullptr)
      fresh.reset(new SetHook<Hook>(hook), Release<Hook>);
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      replaced = std::move(held_);
      held_ = std::move(fresh);
      set_.store(held_ != nullptr, std::memory_order_release);
    }
    // The replaced hook is let go of here, outside the lock: the release
    // that may come with it is the host's own code.
  }
  // The one check the fast path pays for.
  bool IsSet() const { return set_.load(std::memory_order_acquire); }
  HeldHook<Hook> Get() {
    if (!IsSet()) return nullptr;
    const std::lock_guard<std::mutex> hold(mutex_);
    return held_;
  }

 private:
  std::mutex mutex_;
  HeldHook<Hook> held_;
  std::atomic<bool> set_{false};
};

// Never destroyed: a hook still set at exit is not released into a host
// that may have ended its runtime by then.
HookSlot<NoticeHook>& Notices() {
  static auto* const slot = new HookSlot<NoticeHook>;
  return *slot;
}

HookSlot<ProgressHook>& Progress() {
  static auto* const slot = new HookSlot<ProgressHook>;
  return *slot;
}

template <typename Hook, typename... Arguments>
auto CallHandler(const SetHook<Hook>& hook, Arguments&&... arguments) {
  const AroundHandler around;
  return hook.hook(hook.host, hook.context,
                   std::forward<Arguments>(arguments)...);
}

class ToldCopy final : public CopyProgress {
 public:
  // The paths are told as the OS is given them, as a failure tells them.
  ToldCopy(HeldHook<ProgressHook> hook, FileSystem& files,
           const std::string& source, const std::string& target)
      : hook_(std::move(hook)),
        source_(files.SystemPath(source.c_str())),
        target_(files.SystemPath(target.c_str())) {}

  bool BytesCopied(std::uint64_t done, std::uint64_t total) override {
    done_ = done;
    total_ = total;
    // The last piece is told once, as the file's end.
    if (done < total) Tell(false);
    return !StopAsked();
  }
  void Finished() {
    if (total_ < done_) total_ = done_;
    done_ = total_;
    Tell(true);
  }

 private:
  void Tell(bool finished) {
    const ProgressReport report{
        source_.c_str(), target_.c_str(),  done_,   total_,
        file_count.done, file_count.total, finished};
    // Kept past the handler, whose own calls' counts are put back.
    if (!CallHandler(*hook_, report)) file_count.stopped = true;
  }

  HeldHook<ProgressHook> hook_;
  std::string source_;
  std::string target_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace

void SetNoticeHook(NoticeHook hook, HostFunction host, void* context,
                   HostRelease release) {
  Notices().Set({hook, host, context, release});
}

bool AskNoticeHook(const NoticeQuestion& question, int* answer) {
  const HeldHook<NoticeHook> hook = Notices().Get();
  if (hook == nullptr) return false;
  *answer = CallHandler(*hook, question);
  return true;
}

void SetProgressHook(ProgressHook hook, HostFunction host, void* context,
                     HostRelease release) {
  Progress().Set({hook, host, context, release});
}

bool ProgressWatched() { return Progress().IsSet(); }

void SetStopFlag(const volatile int* flag) { stop_flag = flag; }

bool StopAsked() {
  if (!file_count.stopped && stop_flag != nullptr && *stop_flag != 0)
    file_count.stopped = true;
  return file_count.stopped;
}

void BeginFileCount(std::int64_t files_total) {
  file_count = FileCount{0, files_total, false};
}

Win32Result CopyFileTold(FileSystem& files, const std::string& source,
                         const std::string& target, bool fail_if_exists) {
  if (StopAsked()) return files.Win32Refusal(win32_error::kRequestAborted);
  HeldHook<ProgressHook> hook = Progress().Get();
  if (hook == nullptr)
    return files.Copy(source.c_str(), target.c_str(), fail_if_exists);
  ToldCopy told(std::move(hook), files, source, target);
  const Win32Result copied =
      files.CopyReporting(source.c_str(), target.c_str(), fail_if_exists, told);
  if (copied.Succeeded()) {
    ++file_count.done;
    told.Finished();
  }
  // Whatever the backend says of a copy it was told to stop.
  if (!copied.Succeeded() && file_count.stopped)
    return files.Win32Refusal(win32_error::kRequestAborted);
  return copied;
}

}  // namespace tw
