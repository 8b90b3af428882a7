// The Ex setters of the extended API: a handler's release once no call can
// call it any more, and a progress handler that stops its call.
#include <errno.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "support/process_state.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::ScratchFolder;

// ---- Release ------------------------------------------------------------

struct Released {
  std::atomic<int> count{0};
};

void CountRelease(void* context) { ++static_cast<Released*>(context)->count; }

int Continue(void*, const TarnwickProgress*) {
  return TARNWICK_PROGRESS_CONTINUE;
}

int AnswerOk(void*, const char*, const char*, const char*, const char*,
             unsigned) {
  return 1;
}

TEST(HandlerReleaseTest, AHandlerNoCallHoldsIsReleasedByItsReplacement) {
  Released progress, notices;
  TarnwickSetProgressHandlerEx(Continue, &progress, CountRelease);
  TarnwickSetNoticeHandlerEx(AnswerOk, &notices, CountRelease);
  EXPECT_EQ(progress.count, 0);
  EXPECT_EQ(notices.count, 0);
  TarnwickSetProgressHandlerEx(Continue, nullptr, nullptr);
  TarnwickSetNoticeHandler(nullptr, nullptr);
  EXPECT_EQ(progress.count, 1);
  EXPECT_EQ(notices.count, 1);
  TarnwickSetProgressHandler(nullptr, nullptr);
  EXPECT_EQ(progress.count, 1);  // once only
}

// A handler that clears itself is still running, and its call may call it
// again for the next file: it is released when the call lets it go.
struct SelfClearing {
  Released released;
  int calls = 0;
  int released_while_called = -1;
};

int ClearItself(void* context, const TarnwickProgress*) {
  auto& host = *static_cast<SelfClearing*>(context);
  if (host.calls++ == 0) TarnwickSetProgressHandler(nullptr, nullptr);
  host.released_while_called = host.released.count;
  return TARNWICK_PROGRESS_CONTINUE;
}

TEST(HandlerReleaseTest, AHandlerIsReleasedOnlyOnceItsCallHasLetGo) {
  ScratchFolder data;
  tw_test::WriteFile(data / "a", "a");
  tw_test::WriteFile(data / "b", "b");
  SelfClearing host;
  TarnwickSetProgressHandlerEx(ClearItself, &host, CountRelease);
  tarnwick::PathList list{data / "a", data / "b"};
  ASSERT_EQ(DoMoveMultiFile((data / "out").c_str(), 0, list.Array(), 0), 1);
  EXPECT_GE(host.calls, 1);
  EXPECT_EQ(host.released_while_called, 0);
  EXPECT_EQ(host.released.count, 1);
}

// ---- Stop ---------------------------------------------------------------

// Files of one batch: a small one, then a large one told as its bytes go,
// then another small one.
constexpr std::size_t kLarge = (std::size_t{9} << 20) + 3;

struct StopCase {
  const char* name;
  std::string stop_in;  // the file whose report stops the call
  bool on_its_end;      // at its file_finished report, else at its first
  std::vector<std::string> kept;
  std::string failed_source;  // the file the failure names
  std::size_t large_target_size;
};

struct Stopper {
  StopCase want;
  int told_after_stop = 0;
  bool stopped = false;
};

int StopAt(void* context, const TarnwickProgress* progress) {
  auto& host = *static_cast<Stopper*>(context);
  if (host.stopped) {
    ++host.told_after_stop;
    return TARNWICK_PROGRESS_STOP;
  }
  const std::string source = progress->source;
  const bool named = source.size() >= host.want.stop_in.size() &&
                     source.compare(source.size() - host.want.stop_in.size(),
                                    std::string::npos, host.want.stop_in) == 0;
  if (!named || (progress->file_finished != 0) != host.want.on_its_end)
    return TARNWICK_PROGRESS_CONTINUE;
  host.stopped = true;
  return TARNWICK_PROGRESS_STOP;
}

class StopTest : public testing::TestWithParam<StopCase> {};

TEST_P(StopTest, TheCallAnswersAbortedWithTheFilesBeforeItKept) {
  const StopCase& want = GetParam();
  ScratchFolder data;
  tw_test::MakeFolder(data / "in");
  tw_test::MakeFolder(data / "out");
  tw_test::WriteFile(data / "in\\first", "1");
  tw_test::WriteFile(data / "in\\large", std::string(kLarge, 'z'));
  tw_test::WriteFile(data / "in\\last", "3");
  // An existing target that the stopped copy would have replaced.
  tw_test::WriteFile(data / "out\\large", "old");
  tw_test::ScopedVariable quiet("TARNWICK_NOTICES", "none");
  Stopper host{want};
  TarnwickSetProgressHandlerEx(StopAt, &host, nullptr);
  tarnwick::PathList list{data / "in\\first", data / "in\\large",
                          data / "in\\last"};
  errno = 0;
  const int answer =
      DoMoveMultiFile((data / "out").c_str(), 0, list.Array(), 0);
  const int error = errno;
  const TarnwickFailure* failure = TarnwickLastFailure();
  TarnwickSetProgressHandler(nullptr, nullptr);

  EXPECT_EQ(answer, 0);
  EXPECT_EQ(error, ECANCELED);
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->win32_error, 1235u);
  EXPECT_EQ(failure->native_errno, ECANCELED);
  EXPECT_EQ(failure->step, TARNWICK_STEP_COPY);
  EXPECT_EQ(std::string(failure->path),
            tw_test::Native(data / ("in\\" + want.failed_source)));
  EXPECT_EQ(host.told_after_stop, 0);
  EXPECT_EQ(tw_test::ListNames(data / "out"), want.kept);
  EXPECT_EQ(tw_test::ReadFile(data / "out\\large").size(),
            want.large_target_size);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StopTest,
    testing::Values(
        // Part way through the large file: it is removed, its old target
        // kept, and nothing after it is copied.
        StopCase{"InTheMiddle", "large", false, {"first", "large"}, "large", 3},
        // At the first file's end: it stays, and the next is not begun.
        StopCase{"AtAFilesEnd", "first", true, {"first", "large"}, "large", 3},
        StopCase{"AtTheLargeEnd",
                 "large",
                 true,
                 {"first", "large"},
                 "last",
                 kLarge}),
    [](const testing::TestParamInfo<StopCase>& param) {
      return std::string(param.param.name);
    });

// The host's flag, set before the call or by another thread while it runs
// (as a Ctrl-C's handler sets it), stops the batch before its next file,
// with or without a progress handler (with none, the copies are made
// ahead on threads). The flag belongs to the thread that set it.
struct FlagCase {
  const char* name;
  bool watched;
  int flag;
};

class StopFlagTest : public testing::TestWithParam<FlagCase> {};

TEST_P(StopFlagTest, AFlagSetBeforeTheCallStopsItBeforeItsFirstFile) {
  ScratchFolder data;
  tw_test::MakeFolder(data / "in");
  for (const char* name : {"a", "b", "c"})
    tw_test::WriteFile(data / (std::string("in\\") + name), name);
  tw_test::ScopedVariable quiet("TARNWICK_NOTICES", "none");
  if (GetParam().watched)
    TarnwickSetProgressHandlerEx(Continue, nullptr, nullptr);
  volatile int flag = GetParam().flag;
  TarnwickSetStopFlag(&flag);
  errno = 0;
  const int answer =
      DoCopyMultiFile((data / "out").c_str(), (data / "in").c_str());
  const int error = errno;
  // Another thread's calls are not this thread's flag's.
  int other = -1;
  std::thread([&] {
    other = DoCopyMultiFile((data / "other").c_str(), (data / "in").c_str());
  }).join();
  TarnwickSetStopFlag(nullptr);
  TarnwickSetProgressHandler(nullptr, nullptr);

  EXPECT_EQ(other, 1);
  EXPECT_EQ(tw_test::ListNames(data / "other").size(), 3u);
  if (GetParam().flag == 0) {
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(tw_test::ListNames(data / "out").size(), 3u);
    return;
  }
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(error, ECANCELED);
  EXPECT_TRUE(tw_test::ListNames(data / "out").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StopFlagTest,
                         testing::Values(FlagCase{"Watched", true, 1},
                                         FlagCase{"MadeAhead", false, 1},
                                         FlagCase{"Clear", false, 0}),
                         [](const testing::TestParamInfo<FlagCase>& param) {
                           return std::string(param.param.name);
                         });

// Set part way, from another thread, the flag stops the batch at once:
// the files named before it stay, nothing after it is begun, and nothing
// half-made is left.
TEST(StopFlagTest, AFlagSetFromAnotherThreadStopsTheBatchPartWay) {
  ScratchFolder data;
  tw_test::MakeFolder(data / "in");
  constexpr int kFiles = 3000;
  for (int n = 0; n < kFiles; ++n)
    tw_test::WriteFile(data / ("in\\f" + std::to_string(n)), "x");
  tw_test::ScopedVariable quiet("TARNWICK_NOTICES", "none");
  volatile int flag = 0;
  TarnwickSetStopFlag(&flag);
  std::thread stopper([&] {
    // Once the first copies are named.
    for (int wait = 0; wait < 20000; ++wait) {
      if (tw_test::ListNames(data / "out").size() > 10) break;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    flag = 1;
  });
  const int answer =
      DoCopyMultiFile((data / "out").c_str(), (data / "in").c_str());
  stopper.join();
  TarnwickSetStopFlag(nullptr);
  const std::vector<std::string> kept = tw_test::ListNames(data / "out");
  EXPECT_EQ(answer, 0);
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), static_cast<std::size_t>(kFiles));
  for (const std::string& name : kept)
    EXPECT_EQ(name[0], 'f') << name;  // no temporaries left
}

}  // namespace
