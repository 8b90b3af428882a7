// The native library's extended API as a host uses it: its handlers for
// notices and progress, and the failure of the thread's last call.
#include <errno.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "behaviour/expect_boxes.h"
#include "gtest/gtest.h"
#include "support/box_watcher.h"
#include "support/process_state.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::ScratchFolder;

struct AskedNotice {
  std::string caption, text, caption_locale, text_locale;
  unsigned style;
};

struct NoticeHost {
  std::vector<AskedNotice> asked;
  int answer = 2;
};

int Answer(void* context, const char* caption, const char* text,
           const char* caption_locale, const char* text_locale,
           unsigned style) {
  auto& host = *static_cast<NoticeHost*>(context);
  host.asked.push_back({caption, text, caption_locale, text_locale, style});
  return host.answer;
}

TEST(HostHooksTest, TheNoticeHandlerAnswersInsteadOfThePrompt) {
  ScratchFolder data;
  const tw_test::BoxedCall call = tw_test::CallWithBoxes([&] {
    NoticeHost host;
    TarnwickSetNoticeHandler(Answer, &host);
    const int answer =
        DoMoveFile((data / "out").c_str(), (data / "missing").c_str(), 0);
    TarnwickSetNoticeHandler(nullptr, nullptr);
    // The child's view comes back through its answer: 1 when the handler
    // saw exactly the notice, in GBK and in the locale's UTF-8.
    const bool seen =
        host.asked.size() == 1 && host.asked[0].caption == tw_test::kCaption &&
        host.asked[0].text == tw_test::kSourceNotFound &&
        host.asked[0].caption_locale ==
            "\xe6\x8f\x90\xe7\xa4\xba\xe4\xbf\xa1\xe6\x81\xaf" &&
        host.asked[0].text_locale ==
            "\xe6\xba\x90\xe6\x96\x87\xe4\xbb\xb6\xe6\xb2\xa1\xe6\x9c\x89\xe6"
            "\x89\xbe\xe5\x88\xb0" &&
        host.asked[0].style == 1;
    return answer == 0 && seen ? 1 : 0;
  });
  EXPECT_EQ(call.answer, 1);
  EXPECT_TRUE(call.boxes.empty());
}

TEST(HostHooksTest, ANullNoticeHandlerBringsThePromptBack) {
  ScratchFolder data;
  const tw_test::BoxedCall call = tw_test::CallWithBoxes([&] {
    NoticeHost host;
    TarnwickSetNoticeHandler(Answer, &host);
    TarnwickSetNoticeHandler(nullptr, nullptr);
    return DoMoveFile((data / "out").c_str(), (data / "missing").c_str(), 0);
  });
  EXPECT_EQ(call.answer, 0);
  tw_test::ExpectNotices(call, {tw_test::kSourceNotFound});
}

struct Told {
  std::string source, target;
  std::uint64_t done, total, files_done;
  std::int64_t files_total;
  bool finished;
};

void Record(void* context, const TarnwickProgress* progress) {
  static_cast<std::vector<Told>*>(context)->push_back(
      {progress->source, progress->target, progress->file_bytes_done,
       progress->file_bytes_total, progress->files_done, progress->files_total,
       progress->file_finished != 0});
}

class Progress {
 public:
  Progress() { TarnwickSetProgressHandler(Record, &told_); }
  ~Progress() { TarnwickSetProgressHandler(nullptr, nullptr); }
  std::vector<Told> Finished() const {
    std::vector<Told> finished;
    for (const Told& t : told_)
      if (t.finished) finished.push_back(t);
    return finished;
  }
  const std::vector<Told>& All() const { return told_; }

 private:
  std::vector<Told> told_;
};

TEST(HostHooksTest, EachBatchTellsEveryFileItCopies) {
  ScratchFolder data;
  tw_test::MakeFolder(data / "in");
  tw_test::WriteFile(data / "in\\a", "12345");
  tw_test::WriteFile(data / "in\\b", "");
  {
    Progress progress;
    tarnwick::PathList list{data / "in\\a", data / "in\\b"};
    ASSERT_EQ(DoMoveMultiFile((data / "listed").c_str(), 0, list.Array(), 0),
              1);
    const std::vector<Told> told = progress.Finished();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].source, tw_test::Native(data / "in\\a"));
    EXPECT_EQ(told[0].target, tw_test::Native(data / "listed\\a"));
    EXPECT_EQ(told[0].total, 5u);
    EXPECT_EQ(told[0].done, 5u);
    EXPECT_EQ(told[0].files_done, 1u);
    EXPECT_EQ(told[1].files_done, 2u);
    EXPECT_EQ(told[1].total, 0u);
    EXPECT_EQ(told[0].files_total, 2);
    EXPECT_EQ(progress.All().size(), 2u);  // small files: once each
  }
  {
    Progress progress;
    ASSERT_EQ(DoCopyMultiFile((data / "folder").c_str(), (data / "in").c_str()),
              1);
    ASSERT_EQ(progress.Finished().size(), 2u);
    EXPECT_EQ(progress.Finished()[1].files_done, 2u);
    EXPECT_EQ(progress.Finished()[1].files_total, -1);  // not counted first
  }
  {
    Progress progress;
    ASSERT_EQ(DoMoveFile((data / "one").c_str(), (data / "in\\a").c_str(), 0),
              1);
    ASSERT_EQ(progress.Finished().size(), 1u);
    EXPECT_EQ(progress.Finished()[0].files_total, 1);
  }
}

TEST(HostHooksTest, ALargeFileIsToldAsItsBytesGo) {
  ScratchFolder data;
  const std::size_t size = (std::size_t{19} << 20) + 7;
  tw_test::WriteFile(data / "big", std::string(size, 'z'));
  Progress progress;
  ASSERT_EQ(DoMoveFile((data / "copy").c_str(), (data / "big").c_str(), 0), 1);
  const std::vector<Told>& told = progress.All();
  ASSERT_GE(told.size(), 3u);
  for (std::size_t i = 0; i + 1 < told.size(); ++i) {
    EXPECT_FALSE(told[i].finished);
    EXPECT_LT(told[i].done, told[i].total);
    EXPECT_EQ(told[i].total, size);
    if (i > 0) {
      EXPECT_GT(told[i].done, told[i - 1].done);
    }
  }
  EXPECT_TRUE(told.back().finished);
  EXPECT_EQ(told.back().done, size);
  EXPECT_EQ(tw_test::ReadFile(data / "copy").size(), size);
}

// The notice a failing call showed comes with its failure, whichever way
// it was shown; a failure that shows none has none.
TEST(HostHooksTest, TheFailureCarriesTheNoticeItShowed) {
  ScratchFolder data;
  tw_test::WriteFile(data / "a", "a");
  tw_test::ScopedVariable quiet("TARNWICK_NOTICES", "none");
  ASSERT_EQ(DoMoveFile((data / "out").c_str(), (data / "missing").c_str(), 0),
            0);
  const TarnwickFailure* failure = TarnwickLastFailure();
  ASSERT_NE(failure, nullptr);
  EXPECT_STREQ(failure->notice, tw_test::kSourceNotFound);
  EXPECT_STREQ(failure->notice_meaning, "source file not found");
  // A missing target folder (3) has no notice.
  ASSERT_EQ(
      DoMoveFile((data / "nowhere\\out").c_str(), (data / "a").c_str(), 0), 0);
  failure = TarnwickLastFailure();
  ASSERT_NE(failure, nullptr);
  EXPECT_STREQ(failure->notice, "");
  EXPECT_STREQ(failure->notice_meaning, "");
}

TEST(HostHooksTest, TheLastFailureBelongsToTheCallingThread) {
  ScratchFolder data;
  tw_test::MakeFolder(data / "in");
  tw_test::WriteFile(data / "in\\a", "a");
  const std::string missing = data / "in\\zz";
  tarnwick::PathList list{data / "in\\a", missing};
  const tw_test::BoxedCall call = tw_test::CallWithBoxes([&] {
    if (DoMoveMultiFile((data / "out").c_str(), 0, list.Array(), 0) != 0)
      return 10;
    const TarnwickFailure* failure = TarnwickLastFailure();
    if (failure == nullptr || failure->step != TARNWICK_STEP_COPY ||
        failure->path != tw_test::Native(missing) ||
        failure->path2 != tw_test::Native(data / "out\\zz") ||
        failure->native_errno != ENOENT)
      return 11;
    // Another thread's calls leave this thread's failure alone.
    bool other_clean = false;
    std::thread([&] {
      other_clean = DoCheckPath(0) == 1 && TarnwickLastFailure() == nullptr;
    }).join();
    if (!other_clean || TarnwickLastFailure() != failure) return 12;
    if (DoCheckPath(0) != 1 || TarnwickLastFailure() != nullptr) return 13;
    return 1;
  });
  EXPECT_EQ(call.answer, 1);
}

// A handler that makes one failing call of its own, the copy of a file onto
// a folder (EISDIR), the first time it is asked; asked again inside that
// call (its own notice, say), it only answers.
struct CallingHandler {
  CallingHandler(std::string source_file, std::string target_folder)
      : source(std::move(source_file)), folder(std::move(target_folder)) {}
  std::string source, folder;
  bool called = false;
  int inner_answer = -1;
  int inner_errno = 0;
  std::string inner_path2;

  void CallOnce() {
    if (called) return;
    called = true;
    inner_answer = DoMoveFile(folder.c_str(), source.c_str(), 0);
    inner_errno = errno;
    const TarnwickFailure* failure = TarnwickLastFailure();
    if (failure != nullptr) inner_path2 = failure->path2;
  }
  // The inner call failed as it should, so what follows tells whether its
  // failure leaked into the call around it.
  void ExpectInnerFailed() const {
    EXPECT_TRUE(called);
    EXPECT_EQ(inner_answer, 0);
    EXPECT_EQ(inner_errno, EISDIR);
    EXPECT_EQ(inner_path2, tw_test::Native(folder));
  }
};

int AnswerAfterCalling(void* context, const char*, const char*, const char*,
                       const char*, unsigned) {
  static_cast<CallingHandler*>(context)->CallOnce();
  return 2;
}

struct ProgressCallingHost {
  std::vector<Told> told;
  CallingHandler handler;
};

// Calls once the first file is told, then records as Record does.
void TellAfterCalling(void* context, const TarnwickProgress* progress) {
  auto& host = *static_cast<ProgressCallingHost*>(context);
  if (progress->file_finished != 0 && host.told.empty())
    host.handler.CallOnce();
  Record(&host.told, progress);
}

std::string LastLogLine(const std::string& log) {
  std::string text = tw_test::ReadFile(log);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

// The thread's failure, errno and the log line of a call belong to that
// call, also when a notice handler calls the library in the middle of it.
TEST(HostHooksTest, ANoticeHandlerThatCallsTheLibraryLeavesTheOuterFailure) {
  ScratchFolder data;
  tw_test::WriteFile(data / "a", "a");
  tw_test::MakeFolder(data / "dir");
  const std::string log = data / "calls.log";
  tw_test::ScopedVariable logging("TARNWICK_LOG", tw_test::Native(log).c_str());
  CallingHandler handler{data / "a", data / "dir"};
  TarnwickSetNoticeHandler(AnswerAfterCalling, &handler);
  errno = 0;
  const int answer =
      DoMoveFile((data / "out").c_str(), (data / "missing").c_str(), 0);
  const int error = errno;
  TarnwickSetNoticeHandler(nullptr, nullptr);

  handler.ExpectInnerFailed();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(error, ENOENT);
  const TarnwickFailure* failure = TarnwickLastFailure();
  ASSERT_NE(failure, nullptr);
  EXPECT_STREQ(failure->export_name, "DoMoveFile");
  EXPECT_EQ(failure->path, tw_test::Native(data / "missing"));
  EXPECT_EQ(failure->path2, tw_test::Native(data / "out"));
  EXPECT_EQ(failure->native_errno, ENOENT);
  const std::string line = LastLogLine(log);
  EXPECT_NE(line.find("missing\" path2="), std::string::npos) << line;
  EXPECT_NE(line.find(" native=2 "), std::string::npos) << line;
}

// A progress handler that calls the library leaves the batch its answer of
// 1 without a failure, and its count of files.
TEST(HostHooksTest, AProgressHandlerThatCallsTheLibraryLeavesTheOuterCall) {
  ScratchFolder data;
  tw_test::MakeFolder(data / "in");
  tw_test::WriteFile(data / "in\\a", "a");
  tw_test::WriteFile(data / "in\\b", "b");
  tw_test::MakeFolder(data / "dir");
  tw_test::ScopedVariable quiet("TARNWICK_NOTICES", "none");
  ProgressCallingHost host{{}, {data / "in\\a", data / "dir"}};
  TarnwickSetProgressHandler(TellAfterCalling, &host);
  tarnwick::PathList list{data / "in\\a", data / "in\\b"};
  errno = 0;
  const int answer =
      DoMoveMultiFile((data / "out").c_str(), 0, list.Array(), 0);
  const int error = errno;
  TarnwickSetProgressHandler(nullptr, nullptr);

  host.handler.ExpectInnerFailed();
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(error, 0);  // as the call found it
  EXPECT_EQ(TarnwickLastFailure(), nullptr);
  ASSERT_EQ(host.told.size(), 2u);
  EXPECT_EQ(host.told[1].files_done, 2u);
  EXPECT_EQ(host.told[1].files_total, 2);
  EXPECT_EQ(tw_test::ReadFile(data / "out\\b"), "b");
}

}  // namespace
