/*
 * Runs CreateFolder and FolderExists against scratch folders on disk and checks the answer, the
 * message boxes and the MakeDirectory attempts. A FaultPlatform records those attempts and can
 * refuse chosen ones, so it has to exist before the function under test is called. The loops over
 * CreateFolder start each row with a fresh platform, which keeps one row's calls and boxes out of
 * the next. Several checks then look at the disk, because the answer alone does not show what was
 * made or left untouched.
 */
#include "core/folder_ops.h"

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

// A chain of k missing folders takes 2k - 1 attempts: up to the first level
// that can be made, then down again. A trailing backslash counts as the last
// separator, so the second attempt on the path itself finds the folder.
TEST(CreateFolderTest, ClimbsToTheFirstExistingLevelThenCreatesTopDown) {
  ScratchFolder data;
  const struct {
    std::string path;
    Strings attempts;
  } cases[] = {
      {data / "x\\y\\z",
       {data / "x\\y\\z", data / "x\\y", data / "x", data / "x\\y",
        data / "x\\y\\z"}},
      {data / "t\\u\\",
       {data / "t\\u\\", data / "t\\u", data / "t", data / "t\\u",
        data / "t\\u\\"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FaultPlatform platform;
    EXPECT_TRUE(tw::CreateFolder(c.path));
    EXPECT_EQ(platform.CallsOf(tw_test::Operation::kMakeDirectory), c.attempts);
    EXPECT_TRUE(tw_test::IsFolder(c.path));
    EXPECT_TRUE(platform.Boxes().empty());
  }
}

TEST(CreateFolderTest, OneCharacterParentShowsThePathNoticeAndMakesNothing) {
  ScratchFolder data;
  // The paths below are relative, so the scratch folder has to be the current folder; otherwise
  // the listing and the ab\cd check would look somewhere other than where CreateFolder works.
  tw_test::CurrentFolder inside(data.path());
  FaultPlatform platform;
  platform.AnswerBoxes({tw::box::kCancel});
  // The parent "a" is one character long, which ends the climb after the first attempt with a
  // notice, without an attempt on "a" itself.
  EXPECT_FALSE(tw::CreateFolder("a\\b"));
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kMakeDirectory),
            Strings{"a\\b"});
  ASSERT_EQ(platform.Boxes().size(), 1u);
  EXPECT_EQ(platform.Boxes()[0].text, tw::STR_PATH_MISSING);
  EXPECT_EQ(platform.Boxes()[0].style, 1u);
  EXPECT_TRUE(tw_test::ListNames(data.path()).empty());

  // A parent of two characters is climbed to as usual. The platform is the same one, so a box
  // count still at 1 means no second notice.
  EXPECT_TRUE(tw::CreateFolder("ab\\cd"));
  EXPECT_TRUE(tw_test::IsFolder(data / "ab\\cd"));
  EXPECT_EQ(platform.Boxes().size(), 1u);
}

// An existing entry counts as success even if it is a file, so a true answer does not prove that
// the path is a folder.
TEST(CreateFolderTest, ExistingEntryAnswersTrueAtOnce) {
  ScratchFolder data;
  tw_test::WriteFile(data / "file", "content");
  for (const std::string& path : {data.path(), data / "file"}) {
    FaultPlatform platform;
    EXPECT_TRUE(tw::CreateFolder(path));
    EXPECT_EQ(platform.CallsOf(tw_test::Operation::kMakeDirectory),
              Strings{path});
    EXPECT_TRUE(platform.Boxes().empty());
  }
  EXPECT_EQ(tw_test::ReadFile(data / "file"), "content");
}

// Inputs on which the climb would otherwise never end, or on which the
// folder is not there at the end: each answers false, silently, after a
// bounded number of attempts.
TEST(CreateFolderTest, FailuresAnswerFalseAndEnd) {
  ScratchFolder data;
  tw_test::WriteFile(data / "file", "");
  struct Injection {
    std::string path;
    tw::RuntimeError error;
    // True repeats the error on later matching attempts; false uses it up after one.
    bool always;
    // Matching attempts let through before the error. With 1, the first attempt on s\t fails by
    // itself because s is missing, and the second is refused.
    int skip;
  };
  const struct Case {
    const char* label;
    std::string path;
    std::vector<Injection> injections;  // answers of MakeDirectory
    // The way down goes on after a failed level: with p refused, the attempts are p\q\r, p\q, p,
    // p\q, p\q\r, which makes 5. For s\t they are s\t, s, s\t, which makes 3.
    std::size_t attempts;
  } cases[] = {
      {"refused",
       data / "new",
       {{data / "new", tw::runtime_error::kAccess, false, 0}},
       1},
      {"no separator, missing parent",
       "nosep",
       {{"nosep", tw::runtime_error::kNoEntry, true, 0}},
       1},
      {"empty text", "", {{"", tw::runtime_error::kNoEntry, true, 0}}, 1},
      {"parent refused",
       data / "p\\q\\r",
       {{data / "p", tw::runtime_error::kAccess, true, 0}},
       5},
      {"file bears the parent's name", data / "file\\x\\y", {}, 5},
      {"second attempt refused",
       data / "s\\t",
       {{data / "s\\t", tw::runtime_error::kAccess, false, 1}},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FaultPlatform platform;
    for (const Injection& injection : c.injections)
      platform.Inject(tw_test::Operation::kMakeDirectory, injection.path,
                      injection.error, injection.always, injection.skip);
    EXPECT_FALSE(tw::CreateFolder(c.path));
    EXPECT_EQ(platform.CallsOf(tw_test::Operation::kMakeDirectory).size(),
              c.attempts);
    EXPECT_TRUE(platform.Boxes().empty());
  }
  EXPECT_FALSE(tw_test::Exists(data / "s\\t"));
  EXPECT_FALSE(tw_test::Exists(data / "p\\q"));
}

// The hidden and read-only marks must not change the answer. Unlike CreateFolder, FolderExists
// answers false for a file.
TEST(FolderExistsTest, TrueOnlyForAnExistingFolder) {
  ScratchFolder data;
  tw_test::MakeFolder(data / "plain");
  tw_test::MakeFolder(data / "hidden");
  tw_test::SetHidden(data / "hidden");
  tw_test::MakeFolder(data / "readonly");
  tw_test::SetReadOnly(data / "readonly", true);
  tw_test::WriteFile(data / "file", "");
  const struct {
    std::string path;
    bool exists;
  } cases[] = {{data / "plain", true},    {data / "hidden", true},
               {data / "readonly", true}, {data / "file", false},
               {data / "missing", false}, {data / "missing\\deeper", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(tw::FolderExists(c.path), c.exists);
  }
  tw_test::SetReadOnly(data / "readonly", false);
}

// The folder is really there, so false can come only from the raised query, which must not reach
// the caller.
TEST(FolderExistsTest, RaisedStatusQueryAnswersFalse) {
  ScratchFolder data;
  FaultPlatform platform;
  platform.RaiseStatusQuery(data.path());
  EXPECT_FALSE(tw::FolderExists(data.path()));
}

}  // namespace
