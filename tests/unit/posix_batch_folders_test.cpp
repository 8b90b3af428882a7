// The folders of a batch's own, asked for directly: one for each thread in
// each target folder, asked of the file system once where it refuses one,
// none left behind that could not be used, and none past the most target
// folders a batch gives folders of their own.
#include "platform/posix/posix_batch_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/posix/posix_new_file_way.h"
#include "platform/posix/posix_system_calls.h"
#include "platform/temporary_name.h"
#include "support/numbered_files.h"
#include "support/scratch.h"

namespace tw::posix {
namespace {

using tw_test::ListNames;
using tw_test::ScratchFolder;
using Strings = std::vector<std::string>;

// The folders of its own a batch asked the file system for, and whether it
// refuses them or their opening.
struct FolderCalls {
  std::atomic<int> made{0};
  bool refuse_making = false;
  bool refuse_opening = false;
} folder_calls;

bool IsBatchFolderName(const char* name) {
  ProcessIdentity maker;
  return ParseTemporaryFolderName(name, &maker);
}

int CountedMkdirat(int folder, const char* name, mode_t mode) {
  if (IsBatchFolderName(name)) {
    ++folder_calls.made;
    if (folder_calls.refuse_making) return errno = EACCES, -1;
  }
  return kSystemCalls.mkdirat(folder, name, mode);
}

int OpenatRefusingBatchFolders(int folder, const char* name, int flags,
                               mode_t mode) {
  if (folder_calls.refuse_opening && IsBatchFolderName(name))
    return errno = EMFILE, -1;
  return kSystemCalls.openat(folder, name, flags, mode);
}

// The identity of the folder open at fd.
ino_t FolderAt(int fd) {
  struct stat status;
  EXPECT_EQ(::fstat(fd, &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  return status.st_ino;
}

Strings BatchFoldersIn(const std::string& folder) {
  Strings found;
  for (const std::string& name : ListNames(folder))
    if (IsBatchFolderName(name.c_str())) found.push_back(name);
  return found;
}

class BatchFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_calls.made = 0;
    folder_calls.refuse_making = false;
    folder_calls.refuse_opening = false;
    ActiveSystemCalls().mkdirat = CountedMkdirat;
    ActiveSystemCalls().openat = OpenatRefusingBatchFolders;
    ForceNewFileWay(NewFileWay::kInBatchFolder);
  }
  void TearDown() override {
    ActiveSystemCalls() = kSystemCalls;
    ForceNewFileWay(NewFileWay::kBySystem);
  }

  std::string Target(int i) const {
    const std::string folder = scratch_.path() + "/t" + std::to_string(i);
    tw_test::MakeFolder(folder);
    return folder;
  }

  ScratchFolder scratch_;
};

// Each thread has a folder of its own in the target folder, the same one
// for each of its files, and the batch removes them all at its end.
TEST_F(BatchFoldersTest, EachThreadHasAFolderOfItsOwn) {
  const std::string target = Target(0);
  std::vector<ino_t> folders(3);
  {
    BatchFolders batch;
    std::vector<std::thread> threads;
    for (ino_t& folder : folders)
      threads.emplace_back([&batch, &target, &folder] {
        const BatchFolders::Place first = batch.For(target, false);
        const BatchFolders::Place again = batch.For(target, true);
        ASSERT_EQ(first.way, NewFileWay::kInBatchFolder);
        ASSERT_GE(first.folder, 0);
        EXPECT_EQ(again.folder, first.folder);
        folder = FolderAt(first.folder);
      });
    for (std::thread& thread : threads) thread.join();
    EXPECT_NE(folders[0], folders[1]);
    EXPECT_NE(folders[1], folders[2]);
    EXPECT_NE(folders[0], folders[2]);
    EXPECT_EQ(BatchFoldersIn(target).size(), folders.size());
  }
  EXPECT_EQ(BatchFoldersIn(target), Strings{});
}

// Where the target folder refuses a folder of the batch's own, the
// batch's files are made the way that needs none, and no thread asks for
// one there again.
TEST_F(BatchFoldersTest, ARefusedFolderIsAskedForOnce) {
  folder_calls.refuse_making = true;
  const std::string target = Target(0);
  BatchFolders batch;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < 3; ++thread)
    threads.emplace_back([&batch, &target] {
      for (int file = 0; file < 20; ++file) {
        const BatchFolders::Place place = batch.For(target, file % 2 == 0);
        EXPECT_EQ(place.way, NewFileWay::kUnnamed);
        EXPECT_EQ(place.folder, -1);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(folder_calls.made.load(), 1);
}

// A folder made that could not then be opened is removed at once, and
// counts as refused.
TEST_F(BatchFoldersTest, AFolderThatCannotBeOpenedIsNotLeft) {
  folder_calls.refuse_opening = true;
  const std::string target = Target(0);
  BatchFolders batch;
  for (int file = 0; file < 5; ++file) {
    const BatchFolders::Place place = batch.For(target, false);
    EXPECT_EQ(place.way, NewFileWay::kUnnamed);
    EXPECT_EQ(place.folder, -1);
    EXPECT_EQ(BatchFoldersIn(target), Strings{}) << file;
  }
  EXPECT_EQ(folder_calls.made.load(), 1);
}

// A batch into more target folders than it gives folders of their own (a
// list of files from all over) makes the files of the others without one,
// and holds no more than that many folders open for each thread.
TEST_F(BatchFoldersTest, TheFirstTargetFoldersHaveFoldersOfTheirOwn) {
  constexpr int kMost = 8;
  std::vector<std::string> targets;
  for (int i = 0; i <= kMost; ++i) targets.push_back(Target(i));
  BatchFolders batch;
  for (int i = 0; i <= kMost; ++i) {
    SCOPED_TRACE(targets[i]);
    const BatchFolders::Place place = batch.For(targets[i], false);
    if (i < kMost) {
      EXPECT_EQ(place.way, NewFileWay::kInBatchFolder);
      EXPECT_GE(place.folder, 0);
      EXPECT_EQ(BatchFoldersIn(targets[i]).size(), 1u);
    } else {
      EXPECT_EQ(place.way, NewFileWay::kUnnamed);
      EXPECT_EQ(place.folder, -1);
      EXPECT_EQ(BatchFoldersIn(targets[i]), Strings{});
    }
  }
  // The first keep theirs.
  EXPECT_EQ(batch.For(targets[0], true).way, NewFileWay::kInBatchFolder);
  EXPECT_EQ(folder_calls.made.load(), kMost);
}

}  // namespace
}  // namespace tw::posix
