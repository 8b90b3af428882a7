// The batch of copies every platform has unless it makes its own: each copy
// made at its naming, on the calling thread, through CopyFileA.
#include <deque>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace tw {
namespace {

class OneAtATime final : public CopyBatch {
 public:
  explicit OneAtATime(Platform& platform) : platform_(platform) {}

  std::size_t Window() const override { return 1; }
  void Tell(const char* source, const char* target) override {
    told_.emplace_back(source, target);
  }
  std::uint32_t NameNext() override {
    const std::pair<std::string, std::string> next = std::move(told_.front());
    told_.pop_front();
    return platform_.CopyFileA(next.first.c_str(), next.second.c_str(), false);
  }

 private:
  Platform& platform_;
  std::deque<std::pair<std::string, std::string>> told_;
};

}  // namespace

std::unique_ptr<CopyBatch> Platform::BeginCopyBatch() {
  return std::make_unique<OneAtATime>(*this);
}

}  // namespace tw
