/*
 * Exercises the three deletion calls on real files in a scratch folder, checking after a call its
 * answer, what is left on disk and which boxes were shown. The files are made first and a
 * FaultPlatform after them. The platform gives the scripted box answers, can make a chosen call on
 * a chosen path fail, and keeps a record of calls, boxes and open searches. The answer and the
 * disk are checked apart because they can disagree: a folder may be gone and the answer still
 * false.
 */
#include "core/delete_ops.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/notices.h"
#include "gtest/gtest.h"
#include "support/fault_platform.h"
#include "support/scratch.h"
#ifdef _WIN32
#include <windows.h>

#include "support/long_paths_win32.h"
#endif

namespace {

using tw_test::FaultPlatform;
using tw_test::ScratchFolder;
using Strings = std::vector<std::string>;

TEST(DeleteOneFileTest, DeletesAPlainFileSilently) {
  ScratchFolder data;
  tw_test::WriteFile(data / "f", "");
  FaultPlatform platform;
  EXPECT_TRUE(tw::DeleteOneFile(data / "f"));
  EXPECT_FALSE(tw_test::Exists(data / "f"));
  EXPECT_TRUE(platform.Boxes().empty());
}

TEST(DeleteOneFileTest, MissingFileShowsTheFileNotice) {
  ScratchFolder data;
  FaultPlatform platform;
  platform.AnswerBoxes({tw::box::kCancel});
  EXPECT_FALSE(tw::DeleteOneFile(data / "missing"));
  EXPECT_EQ(platform.BoxTexts(), Strings{tw::STR_FILE_MISSING});
  EXPECT_EQ(platform.Boxes()[0].style, tw::box::kOkCancel);
}

// Only kYes deletes. The folder and the platform are made anew for each answer, so the box list
// compared below holds this case's single question.
TEST(DeleteOneFileTest, ReadOnlyFileGoesOnlyAfterYes) {
  const struct {
    int answer;
    bool deleted;
  } cases[] = {
      {tw::box::kYes, true}, {tw::box::kNo, false}, {tw::box::kNoBox, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ScratchFolder data;
    tw_test::WriteFile(data / "ro", "keep");
    tw_test::SetReadOnly(data / "ro", true);
    FaultPlatform platform;
    platform.AnswerBoxes({c.answer});
    EXPECT_EQ(tw::DeleteOneFile(data / "ro"), c.deleted);
    EXPECT_EQ(tw_test::Exists(data / "ro"), !c.deleted);
    EXPECT_EQ(platform.BoxTexts(), Strings{tw::STR_CONFIRM_READONLY_DELETE});
    EXPECT_EQ(platform.Boxes()[0].style, tw::box::kYesNo);
    if (!c.deleted) {
      // A refusal must also leave the attribute as it was, so the file may not be made writable
      // before the answer is known.
      EXPECT_TRUE(tw_test::IsReadOnly(data / "ro"));
    }
  }
}

TEST(DeleteOneFileTest, YesWithASecondFailureAnswersFalse) {
  ScratchFolder data;
  tw_test::WriteFile(data / "f", "");
  FaultPlatform platform;
  // The file is really writable, so the refusal comes from the injected error alone. It has to
  // hold for the second attempt too, or the retry after Yes would delete the file.
  platform.Inject(tw_test::Operation::kUnlink, data / "f",
                  tw::runtime_error::kAccess, true);
  platform.AnswerBoxes({tw::box::kYes});
  EXPECT_FALSE(tw::DeleteOneFile(data / "f"));
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kMakeWritable),
            Strings{data / "f"});
  // The second failure is answered with false and does not bring up the question again.
  EXPECT_EQ(platform.Boxes().size(), 1u);
  EXPECT_TRUE(tw_test::Exists(data / "f"));
}

TEST(RemoveFolderTest, EmptyFolderGoesAndMissingOneShowsTheFileNotice) {
  ScratchFolder data;
  tw_test::MakeFolder(data / "empty");
  FaultPlatform platform;
  EXPECT_TRUE(tw::RemoveFolder(data / "empty"));
  EXPECT_FALSE(tw_test::Exists(data / "empty"));
  EXPECT_TRUE(platform.Boxes().empty());
  // The same path serves as the missing folder, since the call above has just removed it. That
  // call showed no box, so the list below holds only this one's notice.
  EXPECT_FALSE(tw::RemoveFolder(data / "empty"));
  EXPECT_EQ(platform.BoxTexts(), Strings{tw::STR_FILE_MISSING});
  // Neither an empty nor a missing folder may start the tree deletion, which would show up here as
  // a search.
  EXPECT_TRUE(platform.CallsOf(tw_test::Operation::kStartSearch).empty());
}

TEST(RemoveFolderTest, FolderWithContentsGoesThroughTheTreeDeletion) {
  const struct {
    int answer;  // to the question about the read-only file inside
    bool removed;
  } cases[] = {{tw::box::kYes, true}, {tw::box::kNo, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ScratchFolder data;
    tw_test::MakeFolder(data / "full");
    tw_test::WriteFile(data / "full\\ro", "");
    tw_test::SetReadOnly(data / "full\\ro", true);
    FaultPlatform platform;
    platform.AnswerBoxes({c.answer});
    EXPECT_EQ(tw::RemoveFolder(data / "full"), c.removed);
    EXPECT_EQ(tw_test::Exists(data / "full"), !c.removed);
    // The wording tells which route was taken: the tree deletion asks with this text, while
    // DeleteOneFile asks with STR_CONFIRM_READONLY_DELETE.
    EXPECT_EQ(platform.BoxTexts(), Strings{tw::STR_ASK_DELETE_READONLY_FILE});
  }
}

TEST(RemoveFolderTest, RefusedRemovalRunsTheTreeDeletionAndAnswersFalse) {
  ScratchFolder data;
  tw_test::MakeFolder(data / "dir");
  tw_test::WriteFile(data / "dir\\f", "");
  FaultPlatform platform;
  // The tree deletion removes folders through another operation, kRemoveFolder, which this fault
  // does not touch. So the folder goes, yet the answer is still false: false does not mean that
  // the folder is still there.
  platform.Inject(tw_test::Operation::kRemoveEmptyDirectory, data / "dir",
                  tw::runtime_error::kAccess);
  EXPECT_FALSE(tw::RemoveFolder(data / "dir"));
  EXPECT_FALSE(tw_test::Exists(data / "dir"));
}

// A small tree: a read-only file beside a subfolder
// that holds a plain and a hidden file.
class DeleteFolderTreeTest : public testing::Test {
 protected:
  DeleteFolderTreeTest() : work(data / "work") { SetUpTree(work); }
  // Static and given its folder, so that a test which deletes the tree in a loop can build it
  // again.
  static void SetUpTree(const std::string& folder) {
    tw_test::MakeFolder(folder);
    tw_test::WriteFile(folder + "\\one.txt", "1");
    tw_test::SetReadOnly(folder + "\\one.txt", true);
    tw_test::MakeFolder(folder + "\\sub");
    tw_test::WriteFile(folder + "\\sub\\two.txt", "2");
    tw_test::WriteFile(folder + "\\sub\\three.txt", "3");
    tw_test::SetHidden(folder + "\\sub\\three.txt");
  }
  // Must stay declared before work, which is built from it: members are initialised in the order
  // of declaration.
  ScratchFolder data;
  const std::string work;
};

TEST_F(DeleteFolderTreeTest, YesDeletesEverythingHiddenIncluded) {
  FaultPlatform platform;
  platform.AnswerBoxes({tw::box::kYes});
  EXPECT_TRUE(tw::DeleteFolderTree(work));
  EXPECT_FALSE(tw_test::Exists(work));
  EXPECT_EQ(platform.BoxTexts(), Strings{tw::STR_ASK_DELETE_READONLY_FILE});
  EXPECT_EQ(platform.OpenSearches(), 0);
}

TEST_F(DeleteFolderTreeTest, NoKeepsTheReadOnlyFileAndAnswersFalse) {
  FaultPlatform platform;
  platform.AnswerBoxes({tw::box::kNo});
  EXPECT_FALSE(tw::DeleteFolderTree(work));
  // No spares that one file and does not stop the walk: sub and both its files are gone.
  EXPECT_EQ(tw_test::ListNames(work), Strings{"one.txt"});
  EXPECT_EQ(platform.BoxTexts(), Strings{tw::STR_ASK_DELETE_READONLY_FILE});
}

TEST_F(DeleteFolderTreeTest, EveryReadOnlyFileIsAskedAbout) {
  for (const char* name : {"sub\\two.txt", "sub\\three.txt"})
    tw_test::SetReadOnly(work + "\\" + name, true);
  FaultPlatform platform;
  platform.AnswerBoxes({tw::box::kNo, tw::box::kYes, tw::box::kYes});
  EXPECT_FALSE(tw::DeleteFolderTree(work));
  EXPECT_EQ(platform.BoxTexts(), Strings(3, tw::STR_ASK_DELETE_READONLY_FILE));
  // Which file gets the No depends on the listing order, so only the count is checked. One name is
  // left either way: one.txt itself, or sub with the spared file in it.
  EXPECT_EQ(tw_test::ListNames(work).size(), 1u);
}

TEST_F(DeleteFolderTreeTest, TrailingBackslashDoublesInThePattern) {
  FaultPlatform platform;
  platform.AnswerBoxes({tw::box::kYes});
  tw::DeleteFolderTree(work + "\\");
  // The pattern is the folder as given plus a backslash and *.*, so two backslashes meet. The
  // first search is the one for the top folder.
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kStartSearch).front(),
            work + "\\\\*.*");
  EXPECT_FALSE(tw_test::Exists(work + "\\sub"));
}

TEST_F(DeleteFolderTreeTest, MissingFolderShowsTheSourceNotice) {
  FaultPlatform platform;
  EXPECT_FALSE(tw::DeleteFolderTree(data / "missing"));
  // The tree deletion has its own text for a missing folder; DeleteOneFile and RemoveFolder show
  // STR_FILE_MISSING.
  EXPECT_EQ(platform.BoxTexts(), Strings{tw::STR_SOURCE_NOT_FOUND});
}

TEST_F(DeleteFolderTreeTest, ReadOnlyFolderIsAskedAboutAndStillAnswersFalse) {
  // Yes comes first and takes the folder away, so the second pass makes it anew in the same
  // scratch folder.
  for (int answer : {tw::box::kYes, tw::box::kNo}) {
    SCOPED_TRACE(answer);
    tw_test::MakeFolder(data / "ro");
    FaultPlatform platform;
    platform.Inject(tw_test::Operation::kRemoveFolder, data / "ro",
                    tw::win32_error::kAccessDenied);
    platform.AnswerBoxes({answer});
    EXPECT_FALSE(tw::DeleteFolderTree(data / "ro"));
    EXPECT_EQ(platform.BoxTexts(), Strings{tw::STR_ASK_DELETE_READONLY_FOLDER});
    EXPECT_EQ(tw_test::Exists(data / "ro"), answer == tw::box::kNo);
  }
}

TEST_F(DeleteFolderTreeTest, FileVanishingBeforeItsDeletionIsToldAndSkipped) {
  FaultPlatform platform;
  platform.Inject(tw_test::Operation::kRemoveFile, work + "\\sub\\two.txt",
                  tw::win32_error::kFileNotFound);
  platform.AnswerBoxes({tw::box::kOk, tw::box::kYes});
  EXPECT_FALSE(tw::DeleteFolderTree(work));
  const Strings texts = platform.BoxTexts();
  // The listing order decides which of the two boxes comes first, so the notice is counted among
  // the texts and one.txt is not checked.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), tw::STR_SOURCE_NOT_FOUND),
            1);
  // The file only seems to vanish: the injected error leaves it on disk, which shows it was
  // skipped, while the missing three.txt shows that the walk went on.
  EXPECT_EQ(tw_test::ListNames(work + "\\sub"), Strings{"two.txt"});
}

// A listed name that is not one path component (a Linux file name may hold
// a backslash, and Wine lists it as it is) is never joined to its folder:
// no call is made for it, the rest of the tree goes, and the deletion
// answers false, as for any entry it left in place.
TEST_F(DeleteFolderTreeTest, NameThatIsNotOneComponentIsLeftAndAnswersFalse) {
  // The folder is the part below work whose listing gets the extra name. Joined to work\sub,
  // \..\..\victim.txt would climb through work to a file beside it, outside the tree.
  const struct {
    std::string folder;
    std::string name;
    std::uint32_t attributes;
  } cases[] = {
      {"", "..\\sibling.txt", 0},
      {"", "lnk\\victim", 0},
      {"\\sub", "\\..\\..\\victim.txt", tw::attribute::kHidden},
      {"\\sub", "..\\up", tw::attribute::kDirectory},
      {"", "a/b", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A pass deletes the whole tree, so each later one needs it rebuilt.
    if (!tw_test::Exists(work)) SetUpTree(work);
    FaultPlatform platform;
    platform.AnswerBoxes({tw::box::kYes});
    platform.ListAlso(work + c.folder + "\\*.*", c.name, c.attributes);
    EXPECT_FALSE(tw::DeleteFolderTree(work));
    for (const std::string& call : platform.Calls()) {
      // An empty name would be found at position 0 of any string, so that case cannot be checked
      // this way.
      if (!c.name.empty()) {
        EXPECT_EQ(call.find(c.name), std::string::npos) << call;
      }
    }
    Strings deleted = platform.CallsOf(tw_test::Operation::kRemoveFile);
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, (Strings{work + "\\one.txt", work + "\\sub\\three.txt",
                                work + "\\sub\\two.txt"}));
    // The extra name exists only in the listing and not on disk, so it cannot keep its folder from
    // being removed.
    EXPECT_FALSE(tw_test::Exists(work));
    EXPECT_EQ(platform.OpenSearches(), 0);
  }
}

// Paths far longer than any fixed buffer would hold, and names near the
// longest a file system takes.
TEST(DeleteFolderTreeLongTest, DeletesDeepAndLongNamedTreesWhole) {
  ScratchFolder data;
  const std::string top = data / "deep";
  std::string folder = top;
  tw_test::MakeFolder(folder);
  // Off Windows, ten levels add 202 characters each and two add 203, 2426 in all. On Windows, four
  // levels of 42 add 168, which leaves room below MAX_PATH for the scratch folder's own path.
  const std::string long_name(tw_test::kWindowsBuild ? 40 : 200, 'n');
  for (int level = 0; level < (tw_test::kWindowsBuild ? 4 : 12); ++level) {
    folder += "\\" + long_name + std::to_string(level);
    tw_test::MakeFolder(folder);
    tw_test::WriteFile(folder + "\\f", "x");
  }
  FaultPlatform platform;
  EXPECT_TRUE(tw::DeleteFolderTree(top));
  EXPECT_FALSE(tw_test::Exists(top));
  EXPECT_TRUE(platform.Boxes().empty());
}

#ifdef _WIN32
// Past MAX_PATH, and names the code page cannot spell or the path rules
// would change: each entry is deleted under its own name, and the tree goes.
TEST(DeleteFolderTreeLongTest, DeletesNamesTheCodePageCannotSpellPastMaxPath) {
  ScratchFolder data;
  const std::string top = data / "deep";
  const std::string deep = tw_test::DeepBelow(top, 600, 'd');
  tw_test::MakeLongChain(deep);
  const std::wstring odd_folder = tw_test::Long(deep, L"\ud55c.");
  ASSERT_TRUE(::CreateDirectoryW(odd_folder.c_str(), nullptr));
  tw_test::WriteLong(odd_folder + L"\\nul.txt", "x");
  // Ordinary path handling drops a final dot or space and can take CON or nul.txt for a device,
  // and a code page may turn the Greek letter into a plain a. Any of these would make a deletion
  // miss its file.
  for (const wchar_t* name :
       {L"\U0001F600.txt", L"a.", L"b ", L"CON", L"\u03b1.txt", L"plain"})
    tw_test::WriteLong(tw_test::Long(deep, name), "x");
  FaultPlatform platform;
  EXPECT_TRUE(tw::DeleteFolderTree(top));
  EXPECT_EQ(::GetFileAttributesW(tw_test::Long(top).c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(platform.Boxes().empty());
}
#endif

}  // namespace
