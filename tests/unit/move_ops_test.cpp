/*
 * Exercises MoveOneFile and MoveSubfolders on files on disk, with a FaultPlatform that records
 * calls and boxes and injects errors at the move. MoveOneFile reacts to the error of a move: it
 * makes missing folders, or sets an existing target aside, and then tries again. The tests fix
 * which errors lead to a notice, how often a move is repeated, and that a failure leaves source
 * and target as they were. MoveSubfolders moves the visible folders of a source one by one, and
 * its tests look at what arrives, what stays behind and how one failure affects the others.
 */
#include "core/move_ops.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/notices.h"
#include "gtest/gtest.h"
#include "support/fault_platform.h"
#include "support/scratch.h"

namespace {

using tw_test::FaultPlatform;
using tw_test::ScratchFolder;
using Strings = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so each starts with a source holding "new". An
// existing target gets "old", which lets the content show which file ended up there. The member
// data has to stay declared before source, whose path is built from it.
class MoveOneFileTest : public testing::Test {
 protected:
  MoveOneFileTest() { tw_test::WriteFile(source, "new"); }
  ScratchFolder data;
  const std::string source = data / "source";
};

TEST_F(MoveOneFileTest, MissingSourceShowsTheSourceNotice) {
  FaultPlatform platform;
  EXPECT_FALSE(tw::MoveOneFile(data / "missing", data / "target"));
  EXPECT_EQ(platform.BoxTexts(), Strings{tw::STR_SOURCE_NOT_FOUND});
}

// Two levels are missing here. A failure that the repair puts right must not leave a notice
// behind.
TEST_F(MoveOneFileTest, MissingTargetFoldersAreMadeFirst) {
  FaultPlatform platform;
  EXPECT_TRUE(tw::MoveOneFile(source, data / "a\\b\\target"));
  EXPECT_EQ(tw_test::ReadFile(data / "a\\b\\target"), "new");
  EXPECT_FALSE(tw_test::Exists(source));
  EXPECT_TRUE(platform.Boxes().empty());
}

TEST_F(MoveOneFileTest, ExistingWritableTargetIsReplaced) {
  tw_test::WriteFile(data / "target", "old");
  FaultPlatform platform;
  EXPECT_TRUE(tw::MoveOneFile(source, data / "target"));
  EXPECT_EQ(tw_test::ReadFile(data / "target"), "new");
  // Finding target as the sole name shows two things: the source is gone, and the old file that
  // was set aside has not been left under another name.
  EXPECT_EQ(tw_test::ListNames(data.path()), Strings{"target"});
  EXPECT_TRUE(platform.Boxes().empty());
}

TEST_F(MoveOneFileTest, ReadOnlyTargetIsReplacedOnlyAfterYes) {
  // No has to come first. It leaves the source in place for the second round, whereas Yes moves it
  // away and a later round would have nothing to move.
  for (int answer : {tw::box::kNo, tw::box::kYes}) {
    SCOPED_TRACE(answer);
    // The round before kept it read-only, which binds a user, not root.
    if (tw_test::Exists(data / "target"))
      tw_test::SetReadOnly(data / "target", false);
    tw_test::WriteFile(data / "target", "old");
    tw_test::SetReadOnly(data / "target", true);
    FaultPlatform platform;
    platform.AnswerBoxes({answer});
    const bool yes = answer == tw::box::kYes;
    EXPECT_EQ(tw::MoveOneFile(source, data / "target"), yes);
    EXPECT_EQ(platform.BoxTexts(), Strings{tw::STR_CONFIRM_READONLY_DELETE});
    EXPECT_EQ(tw_test::ReadFile(data / "target"), yes ? "new" : "old");
    if (!yes) {
      EXPECT_TRUE(tw_test::IsReadOnly(data / "target"));
    }
  }
}

TEST_F(MoveOneFileTest, ExistingTargetSurvivesAFailedMoveInItsPlace) {
  tw_test::WriteFile(data / "target", "old");
  FaultPlatform platform;
  // The first move meets the existing target; the one after setting it
  // aside fails.
  platform.Inject(tw_test::Operation::kMove, source,
                  tw::win32_error::kSharingViolation, false, 1);
  // With the second move of the source refused, the old target has to return to its own name. The
  // exact listing below would also reveal a leftover under the name it had meanwhile.
  EXPECT_FALSE(tw::MoveOneFile(source, data / "target"));
  EXPECT_EQ(tw_test::ReadFile(data / "target"), "old");
  EXPECT_EQ(tw_test::ReadFile(source), "new");
  EXPECT_EQ(tw_test::ListNames(data.path()), (Strings{"source", "target"}));
}

// Only a file is replaced. A folder in the way makes the move fail without a question, and its
// contents stay.
TEST_F(MoveOneFileTest, FolderTargetIsNeverDeletedToMakeRoom) {
  tw_test::MakeFolder(data / "target");
  tw_test::WriteFile(data / "target\\inside", "kept");
  FaultPlatform platform;
  EXPECT_FALSE(tw::MoveOneFile(source, data / "target"));
  EXPECT_EQ(tw_test::ReadFile(data / "target\\inside"), "kept");
  EXPECT_TRUE(platform.Boxes().empty());
}

// Failures injected at the move: the answer, the notice, and that each
// repair is tried at most once.
TEST_F(MoveOneFileTest, InjectedFailuresEndAfterOneRepairAtMost) {
  const struct Case {
    const char* label;
    std::vector<std::uint32_t> errors;  // answers of the successive moves
    // All moves tried, the first one included; a repair allows one more, so 2 is the highest
    // number here.
    std::size_t moves;
    // Compared only as zero or not zero, because one repair may take several MakeDirectory calls.
    std::size_t folder_repairs;
    Strings notices;
  } cases[] = {
      {"an error without a notice",
       {tw::win32_error::kSharingViolation},
       1,
       0,
       {}},
      {"refused",
       {tw::win32_error::kAccessDenied},
       1,
       0,
       {tw::STR_TARGET_DENIED}},
      {"refused after the folder repair",
       {tw::win32_error::kPathNotFound, tw::win32_error::kAccessDenied},
       2,
       1,
       {tw::STR_TARGET_DENIED}},
      {"folder repair that does not help",
       {tw::win32_error::kPathNotFound, tw::win32_error::kPathNotFound},
       2,
       1,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // For the errors path-not-found and access-denied the loop below injects index 1 and then
    // index 0. The first move thus answers path-not-found and leads to the folder repair, the
    // second answers access-denied and shows the notice: 2 moves, 1 box.
    FaultPlatform platform;
    // The newest injection answers first, so the first error goes in last.
    for (std::size_t i = c.errors.size(); i-- > 0;)
      platform.Inject(tw_test::Operation::kMove, source, c.errors[i]);
    platform.Pretend(tw_test::Operation::kMakeDirectory);
    EXPECT_FALSE(tw::MoveOneFile(source, data / "x\\target"));
    EXPECT_EQ(platform.CallsOf(tw_test::Operation::kMove).size(), c.moves);
    EXPECT_EQ(platform.CallsOf(tw_test::Operation::kMakeDirectory).size() > 0,
              c.folder_repairs > 0);
    EXPECT_EQ(platform.BoxTexts(), c.notices);
    // The rows share one source file, so each must leave it in place for the next.
    EXPECT_EQ(tw_test::ReadFile(source), "new");
  }
}

// The refusal comes before any move call, for the folder itself, for a path below it and for one
// with a doubled separator. The name dir2 begins with the same letters but lies beside dir, so a
// plain comparison of prefixes would wrongly refuse it.
TEST_F(MoveOneFileTest, FolderIsNeverMovedIntoItself) {
  tw_test::MakeFolder(data / "dir");
  FaultPlatform platform;
  for (const std::string& target :
       {data / "dir", data / "dir\\sub", data / "dir\\\\sub\\deeper"})
    EXPECT_FALSE(tw::MoveOneFile(data / "dir", target));
  EXPECT_TRUE(platform.CallsOf(tw_test::Operation::kMove).empty());
  EXPECT_TRUE(tw::MoveOneFile(data / "dir", data / "dir2"));
  EXPECT_TRUE(tw_test::IsFolder(data / "dir2"));
}

// A small source folder: a file, two visible folders with
// contents and a hidden one.
class MoveSubfoldersTest : public testing::Test {
 protected:
  MoveSubfoldersTest() {
    tw_test::MakeFolder(src);
    tw_test::WriteFile(src + "\\list.txt", "");
    for (const char* folder : {"pics", "docs", "cache"}) {
      tw_test::MakeFolder(src + "\\" + folder);
      // The content repeats the folder's name, so a test can tell that the right folder arrived.
      tw_test::WriteFile(src + "\\" + folder + "\\inside", folder);
    }
    tw_test::SetHidden(src + "\\cache");
  }
  ScratchFolder data;
  const std::string src = data / "src";
  // Not created here; tests that need it to exist beforehand make it themselves.
  const std::string dst = data / "dst";
};

TEST_F(MoveSubfoldersTest, MovesTheVisibleFoldersWholeIntoANewFolder) {
  FaultPlatform platform;
  EXPECT_TRUE(tw::MoveSubfolders(src, dst));
  EXPECT_EQ(tw_test::ListNames(dst), (Strings{"docs", "pics"}));
  EXPECT_EQ(tw_test::ReadFile(dst + "\\pics\\inside"), "pics");
  // The hidden folder and the plain file have to stay behind.
  EXPECT_EQ(tw_test::ListNames(src), (Strings{"cache", "list.txt"}));
  EXPECT_TRUE(platform.Boxes().empty());
  // Zero means that the search over the source was closed again.
  EXPECT_EQ(platform.OpenSearches(), 0);
}

// A source without subfolders and a source that does not exist both give true, so the answer does
// not tell whether the source was there.
TEST_F(MoveSubfoldersTest, NothingToMoveAnswersTrue) {
  tw_test::MakeFolder(data / "files");
  tw_test::WriteFile(data / "files\\f", "");
  for (const char* source : {"files", "missing"}) {
    FaultPlatform platform;
    EXPECT_TRUE(tw::MoveSubfolders(data / source, dst));
    EXPECT_TRUE(platform.CallsOf(tw_test::Operation::kMove).empty());
    EXPECT_TRUE(platform.Boxes().empty());
  }
}

TEST_F(MoveSubfoldersTest, DestinationTextIsJoinedUntrimmed) {
  FaultPlatform platform;
  platform.Inject(tw_test::Operation::kMove, "", 0, true);
  // The destination already ends in a backslash and the join adds another, so docs goes to a path
  // with two backslashes before its name.
  EXPECT_TRUE(tw::MoveSubfolders(src, dst + "\\"));
  Strings targets;
  // CallsOf gives the source paths of moves, so the targets are cut out of the raw records: "Move
  // ", the source, a line break, the target. Sorting makes the check independent of the order in
  // which the search lists the folders.
  for (const std::string& call : platform.Calls())
    if (call.rfind("Move ", 0) == 0)
      targets.push_back(call.substr(call.find('\n') + 1));
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (Strings{dst + "\\\\docs", dst + "\\\\pics"}));
}

// The destination already has a pics folder with a file in it. The two are not merged: pics stays
// whole in the source, docs still moves, and the answer as a whole is false.
TEST_F(MoveSubfoldersTest, AFailedMoveIsReportedAndTheOthersStillMove) {
  tw_test::MakeFolder(dst);
  tw_test::MakeFolder(dst + "\\pics");
  tw_test::WriteFile(dst + "\\pics\\mine", "in the way");
  FaultPlatform platform;
  EXPECT_FALSE(tw::MoveSubfolders(src, dst));
  EXPECT_TRUE(tw_test::IsFolder(dst + "\\docs"));
  EXPECT_EQ(tw_test::ReadFile(src + "\\pics\\inside"), "pics");
  EXPECT_EQ(tw_test::ListNames(dst + "\\pics"), Strings{"mine"});
}

// A listed folder whose name is not one path component is not moved: no
// call is made for it, the others still move, and the answer is false.
TEST_F(MoveSubfoldersTest, NameThatIsNotOneComponentIsNotMoved) {
  for (const char* name : {"..\\up", "a\\b", "a/b", "\\"}) {
    SCOPED_TRACE(name);
    // Moving the folders back at the end of a round empties dst but does not remove it, so each
    // round clears it first.
    tw_test::RemoveTree(dst);
    FaultPlatform platform;
    // Adds a name to the listing of src without an entry on disk. It is bound to the pattern for
    // src, so the move back from dst does not meet it.
    platform.ListAlso(src + "\\*.*", name, tw::attribute::kDirectory);
    EXPECT_FALSE(tw::MoveSubfolders(src, dst));
    Strings moved = platform.CallsOf(tw_test::Operation::kMove);
    std::sort(moved.begin(), moved.end());  // a retry repeats a path
    moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
    EXPECT_EQ(moved, (Strings{src + "\\docs", src + "\\pics"}));
    EXPECT_EQ(tw_test::ListNames(dst), (Strings{"docs", "pics"}));
    ASSERT_TRUE(tw::MoveSubfolders(dst, src));  // back for the next name
  }
}

}  // namespace
