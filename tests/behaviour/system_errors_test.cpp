// The Windows numbers a copy answers for causes that only the system can
// produce: each case makes the system itself fail (a chain of links that
// never ends, a process out of descriptors), so that the errno behind the
// answer is the system's own and not one typed into the test.
#include <errno.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::ScratchFolder;

// Winerror.h's numbers for these causes; the Windows build holds the
// library's own constants to that header.
constexpr std::uint32_t kErrorTooManyOpenFiles = 4;
constexpr std::uint32_t kErrorCantResolveFilename = 1921;

// The copy of `source` onto `target` under `during` (which makes the system
// refuse), and what its failure details say.
struct Seen {
  std::int32_t answer;
  std::uint32_t win32_error;
  int native_errno;
};

Seen CopyWhile(
    const std::string& source, const std::string& target,
    const std::function<void(const std::function<void()>&)>& during) {
  Seen seen{-1, 0, 0};
  during([&] {
    seen.answer = DoMoveFile(target.c_str(), source.c_str(), 0);
    const TarnwickFailure* failure = TarnwickLastFailure();
    if (failure != nullptr) {
      seen.win32_error = failure->win32_error;
      seen.native_errno = failure->native_errno;
    }
  });
  return seen;
}

TEST(SystemErrorsTest, ALinkLoopIsACantResolveFilename) {
  ScratchFolder data;
  const std::string loop = tw_test::Native(data / "loop");
  ASSERT_EQ(symlink("loop", loop.c_str()), 0);
  // The system's own answer for the loop, to hold the copy's errno to.
  ASSERT_EQ(access(loop.c_str(), R_OK), -1);
  const int said = errno;
  ASSERT_EQ(said, ELOOP);
  const Seen seen =
      CopyWhile(data / "loop", data / "copy.txt",
                [](const std::function<void()>& copy) { copy(); });
  EXPECT_EQ(seen.answer, 0);
  EXPECT_EQ(seen.native_errno, said);
  EXPECT_EQ(seen.win32_error, kErrorCantResolveFilename);
}

TEST(SystemErrorsTest, NoDescriptorLeftIsTooManyOpenFiles) {
  ScratchFolder data;
  tw_test::WriteFile(data / "a.txt", "a");
  // Every descriptor below the limit taken, and the limit lowered to it.
  rlimit kept{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &kept), 0);
  const Seen seen =
      CopyWhile(data / "a.txt", data / "copy.txt",
                [&](const std::function<void()>& copy) {
                  const int highest = dup(0);
                  ASSERT_GE(highest, 0);
                  close(highest);
                  rlimit lowered = kept;
                  lowered.rlim_cur = static_cast<rlim_t>(highest);
                  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
                  const int refused = dup(0);
                  const int said = errno;
                  copy();
                  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &kept), 0);
                  ASSERT_EQ(refused, -1);
                  ASSERT_EQ(said, EMFILE);
                });
  EXPECT_EQ(seen.answer, 0);
  EXPECT_EQ(seen.native_errno, EMFILE);
  EXPECT_EQ(seen.win32_error, kErrorTooManyOpenFiles);
}

}  // namespace
