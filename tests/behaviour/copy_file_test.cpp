/*
 * Checks DoMoveFile, which copies: the source is still there after a success. The tests build
 * their files in a scratch folder, make the call, and read the outcome from the answer, the boxes
 * it showed and the files on the disk. Failures fall into two kinds, those told by a notice and
 * those that answer 0 in silence, and the tests hold each input to its kind.
 */
#include <string>

#include "behaviour/expect_boxes.h"
#include "gtest/gtest.h"
#include "support/box_watcher.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::BoxedCall;
using tw_test::ScratchFolder;

// Keeps DoMoveFile's order, destination before source. Both are strings, so a swapped pair still
// compiles and copies the wrong way.
BoxedCall MovePath(const std::string& destination, const std::string& source,
                   intptr_t unused = 0) {
  return tw_test::CallWithBoxes(
      [&] { return DoMoveFile(destination.c_str(), source.c_str(), unused); });
}

TEST(DoMoveFileTest, CopiesDestinationFirstSourceSecond) {
  ScratchFolder data;
  tw_test::WriteFile(data / "source", "payload");
  for (intptr_t unused : {intptr_t{0}, intptr_t{1}, intptr_t{-1}}) {
    // Without this the second and third passes would find the first pass's copy and succeed even
    // if nothing were copied.
    tw_test::RemoveTree(data / "copy");
    const BoxedCall call = MovePath(data / "copy", data / "source", unused);
    EXPECT_EQ(call.answer, 1);
    EXPECT_TRUE(call.boxes.empty());
    EXPECT_EQ(tw_test::ReadFile(data / "copy"), "payload");
    EXPECT_EQ(tw_test::ReadFile(data / "source"), "payload");
  }
}

TEST(DoMoveFileTest, ReplacesAnExistingTarget) {
  ScratchFolder data;
  tw_test::WriteFile(data / "source", "new");
  // The old content is the longer one on purpose: new bytes written over it without cutting the
  // end would read "new and longer".
  tw_test::WriteFile(data / "target", "old and longer");
  EXPECT_EQ(MovePath(data / "target", data / "source").answer, 1);
  EXPECT_EQ(tw_test::ReadFile(data / "target"), "new");
}

TEST(DoMoveFileTest, IdenticalTextsAnswerOneWithoutTouchingAnything) {
  ScratchFolder data;
  // The file does not exist, so a call that went on to open it would fail. The answer 1 shows that
  // equal texts are settled before the source is looked for.
  const std::string missing = data / "missing";
  const BoxedCall call = MovePath(missing, missing);
  EXPECT_EQ(call.answer, 1);
  EXPECT_TRUE(call.boxes.empty());
  EXPECT_FALSE(tw_test::Exists(missing));
}

TEST(DoMoveFileTest, MissingSourceShowsTheSourceNotice) {
  ScratchFolder data;
  const BoxedCall call = tw_test::CallWithBoxes(
      [&] {
        return DoMoveFile((data / "target").c_str(), (data / "missing").c_str(),
                          0);
      },
      {tw_test::Press::Key(tw_test::Button::kCancel)});
  EXPECT_EQ(call.answer, 0);
  tw_test::ExpectNotices(call, {tw_test::kSourceNotFound});
  EXPECT_FALSE(tw_test::Exists(data / "target"));
}

TEST(DoMoveFileTest, MissingTargetFolderFailsSilently) {
  ScratchFolder data;
  tw_test::WriteFile(data / "source", "");
  // The folder "no" is not there and the source is, so the 0 comes from the target's side;
  // DoMoveFile does not make the missing folder.
  const BoxedCall call = MovePath(data / "no\\target", data / "source");
  EXPECT_EQ(call.answer, 0);
  EXPECT_TRUE(call.boxes.empty());
}

TEST(DoMoveFileTest, TargetThatIsAFolderShowsTheTargetNotice) {
  ScratchFolder data;
  tw_test::WriteFile(data / "source", "");
  tw_test::MakeFolder(data / "folder");
  const BoxedCall call = MovePath(data / "folder", data / "source");
  EXPECT_EQ(call.answer, 0);
  tw_test::ExpectNotices(call, {tw_test::kTargetDenied});
  EXPECT_TRUE(tw_test::IsFolder(data / "folder"));
}

// Windows refuses to replace a read-only or hidden file. Wine, as root,
// replaces both, so those cases are covered by the native build there.
TEST(DoMoveFileTest, ReadOnlyOrHiddenTargetShowsTheTargetNotice) {
  if (tw_test::kWindowsBuild)
    GTEST_SKIP() << "Wine replaces read-only (as root) and hidden targets";
  ScratchFolder data;
  tw_test::WriteFile(data / "source", "new");
  tw_test::WriteFile(data / "readonly", "old");
  tw_test::SetReadOnly(data / "readonly", true);
  tw_test::WriteFile(data / "hidden", "old");
  tw_test::SetHidden(data / "hidden");
  for (const char* target : {"readonly", "hidden"}) {
    SCOPED_TRACE(target);
    const BoxedCall call = MovePath(data / target, data / "source");
    EXPECT_EQ(call.answer, 0);
    tw_test::ExpectNotices(call, {tw_test::kTargetDenied});
    EXPECT_EQ(tw_test::ReadFile(data / target), "old");
  }
}

TEST(DoMoveFileTest, SameFileUnderAnotherSpellingStaysIntact) {
  ScratchFolder data;
  tw_test::MakeFolder(data / "d");
  tw_test::WriteFile(data / "d\\f", "precious");
  // Names the same file as d\f in a different text, so the shortcut for identical texts does not
  // apply and the answer is 0, not 1. The content is read back because opening the target for a
  // fresh write would empty the source too.
  const std::string other = data / "d\\.\\f";
  const BoxedCall call = MovePath(other, data / "d\\f");
  EXPECT_EQ(call.answer, 0);
  EXPECT_TRUE(call.boxes.empty());
  EXPECT_EQ(tw_test::ReadFile(data / "d\\f"), "precious");
}

}  // namespace
