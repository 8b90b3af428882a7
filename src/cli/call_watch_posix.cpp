// Natively the library tells everything itself: each file and its bytes
// through the progress handler, the cause through TarnwickLastFailure.
#include <errno.h>

#include <algorithm>

#include "cli/call_watch.h"
#include "tarnwick.h"

namespace tarnwick_cli {
namespace {

// A path the library joined, as the system (and the failure details) spell
// it: natively both separators separate, and the join's backslash is a
// slash to the system.
std::string SystemSpelling(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

class NativeWatch final : public CallWatch {
 public:
  explicit NativeWatch(CallListener* listener) : listener_(listener) {}

  std::int32_t Run(const std::function<std::int32_t()>& call) override {
    if (listener_ != nullptr) TarnwickSetProgressHandler(&Told, this);
    const std::int32_t answer = call();
    if (answer == 0) SaveFailure();
    if (listener_ != nullptr) TarnwickSetProgressHandler(nullptr, nullptr);
    return answer;
  }

  std::string Explain() const override { return explained_; }

 private:
  static void Told(void* context, const TarnwickProgress* progress) {
    static_cast<NativeWatch*>(context)->Advance(*progress);
  }

  void Advance(const TarnwickProgress& progress) {
    const std::uint64_t bytes = bytes_before_ + progress.file_bytes_done;
    if (progress.file_finished != 0) {
      bytes_before_ = bytes;
      listener_->FileCopied(SystemSpelling(progress.source),
                            SystemSpelling(progress.target));
    }
    Progress told;
    told.files_done = progress.files_done;
    told.files_total = progress.files_total;
    told.bytes_done = bytes;
    if (progress.file_finished == 0) {
      told.file = SystemSpelling(progress.source);
      told.file_bytes_done = progress.file_bytes_done;
      told.file_bytes_total = progress.file_bytes_total;
    }
    listener_->Advanced(told);
  }

  // Read at once: the details last only until the thread's next call.
  void SaveFailure() {
    const int cause = errno;
    const TarnwickFailure* failure = TarnwickLastFailure();
    if (failure == nullptr || failure->message == nullptr) {
      explained_ = "failed (errno " + std::to_string(cause) + ")";
      return;
    }
    explained_ = failure->message;
    if (failure->step == TARNWICK_STEP_COPY &&
        failure->side == TARNWICK_SIDE_PATH && failure->native_errno == EISDIR)
      explained_ += kFolderHint;
  }

  CallListener* listener_;
  std::uint64_t bytes_before_ = 0;
  std::string explained_;
};

}  // namespace

bool WatchTellsAsItGoes() { return true; }

std::unique_ptr<CallWatch> WatchCall(const Request& /*request*/,
                                     CallListener* listener) {
  return std::make_unique<NativeWatch>(listener);
}

}  // namespace tarnwick_cli
