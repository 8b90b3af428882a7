#include "core/host_hooks.h"

#include <atomic>
#include <mutex>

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
    hook_.hook(hook_.host, hook_.context, report);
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
  *answer = hook.hook(hook.host, hook.context, question);
  return true;
}

void SetProgressHook(ProgressHook hook, HostFunction host, void* context) {
  Progress().Set({hook, host, context});
}

bool ProgressWatched() { return Progress().IsSet(); }

void BeginFileCount(std::int64_t files_total) {
  file_count = FileCount{0, files_total};
}

std::uint32_t CopyFileTold(Platform& platform, const std::string& source,
                           const std::string& target, bool fail_if_exists) {
  const SetHook<ProgressHook> hook =
      Progress().IsSet() ? Progress().Get() : SetHook<ProgressHook>{};
  if (hook.hook == nullptr)
    return platform.CopyFileA(source.c_str(), target.c_str(), fail_if_exists);
  ToldCopy told(hook, platform, source, target);
  const std::uint32_t error = platform.CopyFileReporting(
      source.c_str(), target.c_str(), fail_if_exists, told);
  if (error == win32_error::kNone) {
    ++file_count.done;
    told.Finished();
  }
  return error;
}

}  // namespace tw
