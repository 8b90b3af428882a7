// The Win32 backend's batch of copies: each made on the calling thread when
// it is named, as the platform's default batch makes them, with what the
// batch learns once kept for all of its copies: the names each target
// folder held (win32_target_names.h), and one buffer for the bytes.
#include <memory>

#include "platform/platform.h"
#include "platform/win32/win32_copy.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_target_names.h"

namespace tw::win32 {
namespace {

class Win32CopyBatch final : public CopyBatch {
 public:
  std::size_t Window() const override { return 1; }

 private:
  void Begin(const Copy&) override {}
  Win32Result Make(const Copy& oldest) override {
    return Said(CopyForBatch(oldest.source.c_str(), oldest.target.c_str(),
                             oldest.when, names_, chunk_));
  }

  TargetNames names_;
  ChunkBuffer chunk_;
};

}  // namespace

std::unique_ptr<CopyBatch> BeginCopyBatch() {
  return std::make_unique<Win32CopyBatch>();
}

}  // namespace tw::win32
