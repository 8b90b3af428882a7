// The POSIX backend's calls on one path, on real folders: each must answer
// in its family's numbers as Windows (or, for symbolic links, Wine) answers,
// and act or leave the entry as Windows would, with the host's own errno
// behind a failure beside the answer.
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "unit/posix_world.h"

namespace tw {
namespace {

using posix_test::Snapshot;
using posix_test::Take;
using posix_test::WorldTest;

// ---- Calls on one path ----------------------------------------------------

enum class Op {
  kDeleteFile,
  kRemoveDirectory,
  kMakeDirectory,
  kUnlink,
  kRemoveEmptyDirectory
};
// Chooses the check made on the case's own path after the call: kUnchanged compares snapshots
// taken before and after, kGone asks that nothing exists there, and kFolder asks that a folder is
// there.
enum class After { kUnchanged, kGone, kFolder };

// Errno values are positive and 0 stands for no error, so -1 can't collide with a value a row
// might want to check.
constexpr int kNativeUnchecked = -1;

// Rows fill this by position, so the order of the fields matters. The native field comes last and
// has a default, which lets a row that doesn't pin the errno simply stop after survivor.
struct PathCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only characters
  // that GoogleTest accepts in a name.
  const char* label;
  Op op;
  const char* path;
  // Read in the number family of op, so one cause can have two values: a missing parent folder is
  // 3 for kDeleteFile but 2 for kUnlink.
  long expected;
  After after;
  // Used by the link rows: deleting link_to_readonly must succeed and still leave readonly.txt,
  // which shows that the call acted on the link and not on its target.
  const char* survivor;  // must still be there afterwards, when not null
  // The errno behind a failure, where the row names one: what stopped the
  // call, a refusal by Windows' rules included.
  int native = kNativeUnchecked;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// PathCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.label; }

// The call's answer in its family's numbers, and the errno beside it.
struct Answered {
  long error;
  int native;
};

// The two families return different result types, so a small lambda for each flattens the answer
// into Answered. That lets a single table and a single test body cover all five operations.
Answered Call(FileSystem& platform, Op op, const std::string& path) {
  const auto win32 = [](const Win32Result& result) {
    return Answered{ErrorNumber(result.error), result.native};
  };
  const auto runtime = [](const RuntimeResult& result) {
    return Answered{ErrorNumber(result.error), result.native};
  };
  switch (op) {
    case Op::kDeleteFile:
      return win32(platform.RemoveFile(path.c_str()));
    case Op::kRemoveDirectory:
      return win32(platform.RemoveFolder(path.c_str()));
    case Op::kMakeDirectory:
      return runtime(platform.MakeDirectory(path.c_str()));
    case Op::kUnlink:
      return runtime(platform.Unlink(path.c_str()));
    case Op::kRemoveEmptyDirectory:
      return runtime(platform.RemoveEmptyDirectory(path.c_str()));
  }
  // Reached only if op matches no case above. No row expects -1, so an operation added to the enum
  // but not to the switch fails its test.
  return {-1, 0};
}

// Several rows use up the same entry: "folder" is removed by both a kRemoveDirectory row and a
// kRemoveEmptyDirectory row, each expecting 0. Rows therefore rely on the fixture providing the
// entries anew for each test, and not on their order here.
const PathCase kPathCases[] = {
    {"DeleteFileRemovesAFile", Op::kDeleteFile, "file.txt", 0, After::kGone,
     nullptr},
    {"DeleteFileMissingIs2", Op::kDeleteFile, "missing.txt", 2,
     After::kUnchanged, nullptr},
    {"DeleteFileMissingFolderIs3", Op::kDeleteFile, "nofolder\\missing.txt", 3,
     After::kUnchanged, nullptr},
    {"DeleteFileBelowAFileIs3", Op::kDeleteFile, "other.txt\\missing.txt", 3,
     After::kUnchanged, nullptr},
    {"DeleteFileReadOnlyIs5", Op::kDeleteFile, "readonly.txt", 5,
     After::kUnchanged, nullptr},
    {"DeleteFileFolderIs5", Op::kDeleteFile, "folder", 5, After::kUnchanged,
     nullptr, EACCES},
    {"DeleteFileRemovesLinkNotTarget", Op::kDeleteFile, "link_to_readonly", 0,
     After::kGone, "readonly.txt"},
    {"DeleteFileRemovesDanglingLink", Op::kDeleteFile, "dangling", 0,
     After::kGone, nullptr},
    {"DeleteFileRemovesLinkToFolder", Op::kDeleteFile, "link_to_folder", 0,
     After::kGone, "folder"},

    {"RemoveDirectoryRemovesEmptyFolder", Op::kRemoveDirectory, "folder", 0,
     After::kGone, nullptr},
    {"RemoveDirectoryMissingIs2", Op::kRemoveDirectory, "missing", 2,
     After::kUnchanged, nullptr, ENOENT},
    {"RemoveDirectoryMissingParentIs3", Op::kRemoveDirectory,
     "nofolder\\missing", 3, After::kUnchanged, nullptr},
    {"RemoveDirectoryReadOnlyIs5", Op::kRemoveDirectory, "rofolder", 5,
     After::kUnchanged, nullptr},
    {"RemoveDirectoryNotEmptyIs145", Op::kRemoveDirectory, "nonempty", 145,
     After::kUnchanged, nullptr, ENOTEMPTY},
    {"RemoveDirectoryFileIs267", Op::kRemoveDirectory, "file.txt", 267,
     After::kUnchanged, nullptr, ENOTDIR},
    {"RemoveDirectoryLinkToFileIs267", Op::kRemoveDirectory, "link_to_file",
     267, After::kUnchanged, nullptr, ENOTDIR},
    {"RemoveDirectoryRemovesLinkNotFolder", Op::kRemoveDirectory,
     "link_to_folder", 0, After::kGone, "folder"},

    {"MakeDirectoryCreates", Op::kMakeDirectory, "newdir", 0, After::kFolder,
     nullptr},
    {"MakeDirectoryTakesTrailingSeparator", Op::kMakeDirectory, "newdir\\", 0,
     After::kFolder, nullptr},
    {"MakeDirectoryExistingFolderIs17", Op::kMakeDirectory, "folder", 17,
     After::kUnchanged, nullptr},
    {"MakeDirectoryExistingFileIs17", Op::kMakeDirectory, "file.txt", 17,
     After::kUnchanged, nullptr},
    {"MakeDirectoryMissingParentIs2", Op::kMakeDirectory, "nofolder\\newdir", 2,
     After::kUnchanged, nullptr, ENOENT},
    {"MakeDirectoryBelowAFileIs2", Op::kMakeDirectory, "file.txt\\newdir", 2,
     After::kUnchanged, nullptr, ENOTDIR},

    {"UnlinkRemovesAFile", Op::kUnlink, "file.txt", 0, After::kGone, nullptr},
    {"UnlinkReadOnlyIs13", Op::kUnlink, "readonly.txt", 13, After::kUnchanged,
     nullptr},
    {"UnlinkMissingIs2", Op::kUnlink, "missing.txt", 2, After::kUnchanged,
     nullptr},
    {"UnlinkMissingFolderIs2", Op::kUnlink, "nofolder\\missing.txt", 2,
     After::kUnchanged, nullptr},
    {"UnlinkFolderIs13", Op::kUnlink, "folder", 13, After::kUnchanged, nullptr},

    {"RmdirRemovesEmptyFolder", Op::kRemoveEmptyDirectory, "folder", 0,
     After::kGone, nullptr},
    {"RmdirNotEmptyIs41", Op::kRemoveEmptyDirectory, "nonempty", 41,
     After::kUnchanged, nullptr},
    {"RmdirMissingIs2", Op::kRemoveEmptyDirectory, "missing", 2,
     After::kUnchanged, nullptr},
    {"RmdirReadOnlyIs13", Op::kRemoveEmptyDirectory, "rofolder", 13,
     After::kUnchanged, nullptr},
    {"RmdirFileIs22", Op::kRemoveEmptyDirectory, "file.txt", 22,
     After::kUnchanged, nullptr, ENOTDIR},
};

// The parameter comes in through WithParamInterface because WorldTest already brings in the
// GoogleTest base class; TestWithParam would add that base a second time.
class PathCallTest : public WorldTest,
                     public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathCallTest, AnswersAndActs) {
  const PathCase& c = GetParam();
  // Must be taken before the call. It is taken for missing paths too, so a failed call that leaves
  // something behind at the path also breaks the kUnchanged comparison.
  const Snapshot before = Take(H(c.path));
  const Answered answered = Call(platform_, c.op, W(c.path));
  // A non-fatal check, so a wrong number still lets the checks on the errno and on the entry run
  // and report.
  EXPECT_EQ(answered.error, c.expected);
  if (c.native != kNativeUnchecked) {
    EXPECT_EQ(answered.native, c.native) << strerror(answered.native);
  }
  switch (c.after) {
    case After::kUnchanged:
      EXPECT_EQ(Take(H(c.path)), before);
      break;
    case After::kGone:
      EXPECT_FALSE(tw_test::Exists(H(c.path)));
      break;
    case After::kFolder:
      EXPECT_TRUE(tw_test::IsFolder(H(c.path)));
      break;
  }
  if (c.survivor != nullptr) {
    EXPECT_TRUE(tw_test::Exists(H(c.survivor)));
  }
}

// The label serves as the suffix of the test name, giving for example
// Causes/PathCallTest.AnswersAndActs/UnlinkMissingIs2, which can be used to filter for one row.
INSTANTIATE_TEST_SUITE_P(Causes, PathCallTest, ::testing::ValuesIn(kPathCases),
                         [](const auto& param) { return param.param.label; });

// Needs no folders on disk, so it takes the platform directly and not through the fixture. The
// runtime calls answer kNoEntry for empty text, while the Win32 ones answer kPathNotFound.
TEST(PosixPlatformTest, EmptyTextIsMissing) {
  FileSystem& platform = NativeFileSystem();
  EXPECT_EQ(platform.MakeDirectory(""), runtime_error::kNoEntry);
  EXPECT_EQ(platform.Unlink(""), runtime_error::kNoEntry);
  EXPECT_EQ(platform.RemoveEmptyDirectory(""), runtime_error::kNoEntry);
  EXPECT_EQ(platform.RemoveFile(""), win32_error::kPathNotFound);
  EXPECT_EQ(platform.RemoveFolder(""), win32_error::kPathNotFound);
  // Only the source is empty here and in the move below; the destination is an ordinary relative
  // name, so the answer must come from the source.
  EXPECT_EQ(platform.Copy("", "x", false), win32_error::kPathNotFound);
  EXPECT_EQ(platform.Move("", "x"), win32_error::kPathNotFound);
  std::uint32_t attributes = 0;
  // Only the status is checked; what the call leaves in attributes is not part of this test.
  EXPECT_EQ(platform.QueryAttributes("", &attributes), StatusQuery::kNotFound);
  FoundEntry entry;
  // A null search means that no search was started. The contents of entry are not checked.
  EXPECT_EQ(platform
                .StartSearch("", &entry, tw::LinkPolicy::kFollow,
                             tw::SearchDetail::kFull)
                .search,
            nullptr);
}

}  // namespace
}  // namespace tw
