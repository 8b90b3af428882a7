#include "core/host_hooks.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "core/failure.h"

namespace tw {
namespace {

template <typename Hook>
struct SetHook {
  Hook hook = nullptr;
  HostFunction host = nullptr;
  void* context = nullptr;
};

// A hook read whole: a call on another thread never sees one host's
// function with another's context.
template <typename Hook>
class HookSlot {
 public:
  void Set(const SetHook<Hook>& hook) {
    const std::lock_guard<std::mutex> hold(mutex_);
    hook_ = hook.hook != nullptr ? hook : SetHook<Hook>{};
    set_.store(hook.hook != nullptr, std::memory_order_release);
  }
  // The one check the fast path pays for.
  bool IsSet() const { return set_.load(std::memory_order_acquire); }
  SetHook<Hook> Get() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return hook_;
  }

 private:
  std::mutex mutex_;
  SetHook<Hook> hook_;
  std::atomic<bool> set_{false};
};

HookSlot<NoticeHook>& Notices() {
  static HookSlot<NoticeHook> slot;
  return slot;
}

HookSlot<ProgressHook>& Progress() {
  static HookSlot<ProgressHook> slot;
  return slot;
}

struct FileCount {
  std::uint64_t done = 0;
  std::int64_t total = -1;
};
thread_local FileCount file_count;

// The calling thread's error slot (errno, GetLastError()) as it stands, put
// back when this ends.
class KeptErrorSlot {
 public:
  KeptErrorSlot()
      : platform_(ActivePlatform()), value_(platform_.ReadErrorSlot()) {}
  ~KeptErrorSlot() {
    // Held as a failure's cause is, in the one numbering each build reads.
    const SystemError held{static_cast<std::uint32_t>(value_), value_};
    platform_.SetErrorSlot(true, held, value_);
  }
  KeptErrorSlot(const KeptErrorSlot&) = delete;
  KeptErrorSlot& operator=(const KeptErrorSlot&) = delete;

 private:
  Platform& platform_;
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

template <typename Hook, typename... Arguments>
auto CallHandler(const SetHook<Hook>& hook, Arguments&&... arguments) {
  const AroundHandler around;
  return hook.hook(hook.host, hook.context,
                   std::forward<Arguments>(arguments)...);
}

class ToldCopy final : public CopyProgress {
 public:
  // The paths are told as the OS is given them, as a failure tells them.
  ToldCopy(const SetHook<ProgressHook>& hook, Platform& platform,
           const std::string& source, const std::string& target)
      : hook_(hook),
        source_(platform.SystemPath(source.c_str())),
        target_(platform.SystemPath(target.c_str())) {}

  void BytesCopied(std::uint64_t done, std::uint64_t total) override {
    done_ = done;
    total_ = total;
    // The last piece is told once, as the file's end.
    if (done < total) Tell(false);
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
    CallHandler(hook_, report);
  }

  SetHook<ProgressHook> hook_;
  std::string source_;
  std::string target_;
  std::uint64_t done_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace

void SetNoticeHook(NoticeHook hook, HostFunction host, void* context) {
  Notices().Set({hook, host, context});
}

bool AskNoticeHook(const NoticeQuestion& question, int* answer) {
  if (!Notices().IsSet()) return false;
  const SetHook<NoticeHook> hook = Notices().Get();
  if (hook.hook == nullptr) return false;
  *answer = CallHandler(hook, question);
  return true;
}

void SetProgressHook(ProgressHook hook, HostFunction host, void* context) {
  Progress().Set({hook, host, context});
}

bool ProgressWatched() { return Progress().IsSet(); }

void BeginFileCount(std::int64_t files_total) {
  file_count = FileCount{0, files_total};
}

Win32Result CopyFileTold(Platform& platform, const std::string& source,
                         const std::string& target, bool fail_if_exists) {
  const SetHook<ProgressHook> hook =
      Progress().IsSet() ? Progress().Get() : SetHook<ProgressHook>{};
  if (hook.hook == nullptr)
    return platform.CopyFileA(source.c_str(), target.c_str(), fail_if_exists);
  ToldCopy told(hook, platform, source, target);
  const Win32Result copied = platform.CopyFileReporting(
      source.c_str(), target.c_str(), fail_if_exists, told);
  if (copied.Succeeded()) {
    ++file_count.done;
    told.Finished();
  }
  return copied;
}

}  // namespace tw
