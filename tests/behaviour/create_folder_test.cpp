/*
 * Checks DoCreateFolder, which makes a folder with its missing parents and answers 1 also when the
 * entry is already there. The failing inputs come in two kinds: a one-character parent, which
 * shows a notice, and chains that cannot be built, which answer 0 without one.
 */
#include <string>

#include "behaviour/expect_boxes.h"
#include "gtest/gtest.h"
#include "support/box_watcher.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::BoxedCall;
using tw_test::CallWithBoxes;
using tw_test::ScratchFolder;

BoxedCall CreateFolder(const std::string& path,
                       const std::vector<tw_test::Press>& presses = {}) {
  return CallWithBoxes([&] { return DoCreateFolder(path.c_str()); }, presses);
}

TEST(DoCreateFolderTest, CreatesTheWholeChain) {
  ScratchFolder data;
  for (const std::string& path : {data / "x\\y\\z", data / "t\\u\\"}) {
    SCOPED_TRACE(path);
    const BoxedCall call = CreateFolder(path);
    EXPECT_EQ(call.answer, 1);
    EXPECT_TRUE(call.boxes.empty());
    EXPECT_TRUE(tw_test::IsFolder(path));
  }
}

TEST(DoCreateFolderTest, ExistingEntryAnswersOneAndStaysAsItWas) {
  ScratchFolder data;
  tw_test::WriteFile(data / "file", "content");
  // An existing file answers 1 just as a folder does, so a 1 does not prove that the path is a
  // folder.
  for (const std::string& path : {data.path(), data / "file"}) {
    const BoxedCall call = CreateFolder(path);
    EXPECT_EQ(call.answer, 1);
    EXPECT_TRUE(call.boxes.empty());
  }
  EXPECT_EQ(tw_test::ReadFile(data / "file"), "content");
}

TEST(DoCreateFolderTest, OneCharacterParentShowsThePathNotice) {
  ScratchFolder data;
  // The paths below are relative, which is what makes the whole parent text one character long,
  // "a"; under the scratch folder's full path it would be longer.
  tw_test::CurrentFolder inside(data.path());
  // Enter and Cancel must both end in 0 with a single notice and nothing made.
  for (const tw_test::Press press :
       {tw_test::Press::Enter(),
        tw_test::Press::Key(tw_test::Button::kCancel)}) {
    const BoxedCall call = CreateFolder("a\\b", {press});
    EXPECT_EQ(call.answer, 0);
    tw_test::ExpectNotices(call, {tw_test::kPathMissing});
    EXPECT_TRUE(tw_test::ListNames(data.path()).empty());
  }
  // One more character in the parent, "ab" for "a", and the same kind of path is built.
  const BoxedCall two_characters = CreateFolder("ab\\cd");
  EXPECT_EQ(two_characters.answer, 1);
  EXPECT_TRUE(tw_test::IsFolder(data / "ab\\cd"));
}

// Inputs on which the climb up the parents could go on without end.
TEST(DoCreateFolderTest, ChainsThatCannotBeBuiltEndWithZero) {
  ScratchFolder data;
  tw_test::WriteFile(data / "file", "");
  tw_test::CurrentFolder inside(data.path());
  // The empty text has no parent to climb to, and file\x\y climbs to an entry that is a file and
  // can hold no folder.
  for (const std::string& path : {std::string(), data / "file\\x\\y"}) {
    SCOPED_TRACE(path);
    const BoxedCall call = CreateFolder(path);
    EXPECT_EQ(call.answer, 0);
    EXPECT_TRUE(call.boxes.empty());
  }
  EXPECT_EQ(tw_test::ListNames(data.path()), std::vector<std::string>{"file"});
}

}  // namespace
