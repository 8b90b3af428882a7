// Each way a batch makes its new files (unnamed, beside the target, in a
// folder of the batch's own, and the one the file system's type picks),
// held to one table of promises on each file system the test can mount:
// tmpfs, and xfs and btrfs on loop files. The promises: a kill leaves whole
// targets and nothing the next copy does not sweep; a full disk leaves the
// old targets and no temporary; a name that a concurrent creator made is
// never replaced unchecked; the leftovers of an ended process are swept and
// nobody else's.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/leftover_looks.h"
#include "platform/posix/posix_copy.h"
#include "platform/posix/posix_new_file_way.h"
#include "platform/posix/posix_path_text.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/posix_system_calls.h"
#include "platform/process_identity.h"
#include "platform/temporary_name.h"
#include "support/mounted_file_system.h"
#include "support/numbered_files.h"
#include "support/process_state.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace tw::posix {
namespace {

using tw_test::Content;
using tw_test::ListNames;
using tw_test::Name;
using tw_test::ReadFile;
using tw_test::WriteFile;

constexpr char kOld[] = "old";
// Enough threads that copies are made ahead while one is named.
constexpr char kThreads[] = "3";

// count sources in src/src; with old_targets, every even one already has
// a target in folder/dst, holding kOld.
void MakeFiles(const std::string& src, const std::string& folder, int count,
               std::size_t size, bool old_targets) {
  tw_test::MakeFolder(src + "/src");
  tw_test::MakeFolder(folder + "/dst");
  for (int i = 0; i < count; ++i) {
    WriteFile(src + "/src/" + Name(i), Content(i, size));
    if (old_targets && i % 2 == 0) WriteFile(folder + "/dst/" + Name(i), kOld);
  }
}

bool IsTemporary(std::string_view name) {
  ProcessIdentity maker;
  return ParseTemporaryName(name, &maker) ||
         ParseTemporaryFolderName(name, &maker);
}

std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : ListNames(folder))
    if (IsTemporary(name)) found.push_back(name);
  return found;
}

// Every target is the source's whole content, the old one, or (where
// there was none) missing: never anything else. Answers how many are the
// source's.
int WholeTargets(const std::string& folder, int count, std::size_t size,
                 bool old_targets) {
  int fresh = 0;
  for (int i = 0; i < count; ++i) {
    const std::string content = ReadFile(folder + "/dst/" + Name(i));
    const bool had_old = old_targets && i % 2 == 0;
    if (content == Content(i, size)) {
      ++fresh;
      continue;
    }
    EXPECT_EQ(content, had_old ? kOld : "<missing>") << Name(i);
  }
  return fresh;
}

int AnswerOk(void*, const char*, const char*, const char*, const char*,
             unsigned) {
  return 1;
}

// The batch from src/src into folder/dst.
int CopyBatch(const std::string& src, const std::string& folder) {
  TarnwickSetNoticeHandler(AnswerOk, nullptr);
  const int answer =
      DoCopyMultiFile((folder + "/dst").c_str(), (src + "/src").c_str());
  TarnwickSetNoticeHandler(nullptr, nullptr);
  return answer;
}

// Whether a call that names the target `to` gives a copy its final name,
// rather than a temporary name in a folder.
bool NamesATarget(const char* to) {
  return std::strchr(to, '/') != nullptr && !IsTemporary(LastComponent(to));
}

// ---- Killed -----------------------------------------------------------------

constexpr int kNamedBeforeTheKill = 39;
int names_given = 0;

// Kills the process as it is about to give a copy its name once that many
// have been given one; answers whether the call that gave it is one.
int NamingWithKill(const char* to, const std::function<int()>& call) {
  const bool naming = NamesATarget(to);
  if (naming && names_given >= kNamedBeforeTheKill) ::kill(::getpid(), SIGKILL);
  const int answer = call();
  if (naming && answer == 0) ++names_given;
  return answer;
}

int LinkThenKilled(int fd, int from_folder, const char* existing, int to_folder,
                   const char* to) {
  return NamingWithKill(to, [&] {
    return kSystemCalls.linkat(fd, from_folder, existing, to_folder, to);
  });
}

int RenameThenKilled(int from_folder, const char* from, int to_folder,
                     const char* to, unsigned flags) {
  return NamingWithKill(to, [&] {
    return kSystemCalls.renameat2(from_folder, from, to_folder, to, flags);
  });
}

// A batch, half of it replacing, killed as it names its 40th copy, with
// copies made ahead in hand: the 39 named are whole, the rest are the old
// targets or missing, and the next copy into the folder sweeps whatever
// the kill left.
void KilledPartWay(const std::string& folder, NewFileWay way) {
  const int count = 120;
  MakeFiles(folder, folder, count, 4096, true);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("TARNWICK_THREADS", kThreads, 1);
    ActiveSystemCalls().linkat = LinkThenKilled;
    ActiveSystemCalls().renameat2 = RenameThenKilled;
    ::_exit(CopyBatch(folder, folder) == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the batch ended on its own";
  EXPECT_EQ(WholeTargets(folder, count, 4096, true), kNamedBeforeTheKill);
  const std::string dst = folder + "/dst";
  const std::vector<std::string> left = Temporaries(dst);
  if (way == NewFileWay::kInBatchFolder) {
    ProcessIdentity maker;
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&](const auto& name) {
      return ParseTemporaryFolderName(name, &maker);
    })) << "no folder of the batch's own was made";
  }
  ForgetLeftoverLooks();
  ASSERT_EQ(CopyPath(folder + "/src/" + Name(0), dst + "/next", false),
            win32_error::kNone);
  EXPECT_EQ(Temporaries(dst), std::vector<std::string>{});
  std::printf("killed: %zu temporaries left, none after the next copy\n",
              left.size());
}

// ---- A full disk
// -------------------------------------------------------------

// Takes all but about `room` bytes of the file system's free space, in
// fillers; false when it cannot. What the file system tells as free moves
// once written data is allocated (and xfs gives back what it took ahead for
// growing files), so it is asked again after each filler.
bool Fill(const std::string& folder, unsigned long long room) {
  for (int filler = 0; filler < 4; ++filler) {
    ::sync();
    struct statvfs space;
    if (::statvfs(folder.c_str(), &space) != 0) return false;
    const unsigned long long free_bytes =
        static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
    if (free_bytes <= room + (1u << 20)) return true;
    const std::string path = folder + "/filler" + std::to_string(filler);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return false;
    const int error =
        ::posix_fallocate(fd, 0, static_cast<off_t>(free_bytes - room));
    ::close(fd);
    if (error != 0) return false;
  }
  return true;
}

// A batch of files of 512 KiB into a disk with room for a few: it stops
// at the first that does not fit, with the disk's error; every target is
// whole or as it was, and no temporary is left.
void FullPartWay(const std::string& folder, NewFileWay) {
  const int count = 40;
  const std::size_t size = 512 << 10;
  // The sources elsewhere: on the same file system, a copy would share
  // their extents (xfs and btrfs clone them) and take no room.
  const tw_test::ScratchFolder elsewhere;
  MakeFiles(elsewhere.path(), folder, count, size, true);
  ASSERT_TRUE(Fill(folder, 4u << 20));
  tw_test::ScopedVariable threads("TARNWICK_THREADS", kThreads);
  EXPECT_EQ(CopyBatch(elsewhere.path(), folder), 0);
  const TarnwickFailure* failure = TarnwickLastFailure();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->native_errno, ENOSPC) << failure->message;
  EXPECT_LT(WholeTargets(folder, count, size, true), count);
  EXPECT_EQ(Temporaries(folder + "/dst"), std::vector<std::string>{});
  for (int filler = 0; filler < 4; ++filler)
    ::unlink((folder + "/filler" + std::to_string(filler)).c_str());
}

// ---- A concurrent creator
// ----------------------------------------------------

// The name whose creator comes between the batch's look and its naming.
std::string contested;

void CreateIfContested(const char* to) {
  if (std::string_view(to) != contested) return;
  WriteFile(contested, "theirs");
  ::chmod(contested.c_str(), 0444);
  contested.clear();
}

int LinkAfterACreator(int fd, int from_folder, const char* existing,
                      int to_folder, const char* to) {
  CreateIfContested(to);
  return kSystemCalls.linkat(fd, from_folder, existing, to_folder, to);
}

int RenameAfterACreator(int from_folder, const char* from, int to_folder,
                        const char* to, unsigned flags) {
  if ((flags & RENAME_NOREPLACE) != 0) CreateIfContested(to);
  return kSystemCalls.renameat2(from_folder, from, to_folder, to, flags);
}

// A read-only file made under a new target's name just before the copy is
// named there: the batch finds it, refuses to overwrite it as Windows
// does, and it stays the creator's; so does a single copy that must not
// replace.
void ConcurrentCreator(const std::string& folder, NewFileWay) {
  const int count = 30;
  MakeFiles(folder, folder, count, 4096, false);
  const std::string dst = folder + "/dst";
  ActiveSystemCalls().linkat = LinkAfterACreator;
  ActiveSystemCalls().renameat2 = RenameAfterACreator;
  {
    tw_test::ScopedVariable threads("TARNWICK_THREADS", kThreads);
    contested = dst + "/" + Name(10);
    EXPECT_EQ(CopyBatch(folder, folder), 0);
    EXPECT_EQ(ReadFile(dst + "/" + Name(10)), "theirs");
    EXPECT_EQ(TarnwickLastFailure()->win32_error,
              ErrorNumber(win32_error::kAccessDenied));
  }
  const std::string alone = dst + "/alone";
  contested = alone;
  EXPECT_EQ(CopyPath(folder + "/src/" + Name(0), alone, true),
            win32_error::kFileExists);
  EXPECT_EQ(ReadFile(dst + "/alone"), "theirs");
  EXPECT_EQ(Temporaries(dst), std::vector<std::string>{});
}

// ---- Leftovers
// ---------------------------------------------------------------

// What an ended process left in the target folder goes with the next batch
// (its temporaries, its batch's folder and theirs in it); a running
// batch's folder and a user's file stay; the batch leaves nothing of its
// own.
void Leftovers(const std::string& folder, NewFileWay) {
  const int count = 20;
  MakeFiles(folder, folder, count, 4096, true);
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  const ProcessIdentity gone = IdentityOf(ended);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string dst = folder + "/dst/";
  WriteFile(dst + TemporaryName(gone, 1), "left by a kill");
  const std::string gone_batch = dst + TemporaryFolderName(gone, 2);
  tw_test::MakeFolder(gone_batch);
  WriteFile(gone_batch + "/" + TemporaryName(gone, 3), "left by a kill");
  const std::string running_batch = TemporaryFolderName(ThisProcess(), 4);
  tw_test::MakeFolder(dst + running_batch);
  WriteFile(dst + running_batch + "/" + TemporaryName(ThisProcess(), 5), "");
  const std::string users = TemporaryFolderName(gone, 6);
  tw_test::MakeFolder(dst + users);
  WriteFile(dst + users + "/notes.txt", "the user's");
  WriteFile(dst + users + "/" + TemporaryName(gone, 7), "left by a kill");

  tw_test::ScopedVariable threads("TARNWICK_THREADS", kThreads);
  ForgetLeftoverLooks();
  EXPECT_EQ(CopyBatch(folder, folder), 1);
  EXPECT_EQ(WholeTargets(folder, count, 4096, true), count);
  const std::vector<std::string> kept = {running_batch, users};
  std::vector<std::string> expected = kept;
  for (int i = 0; i < count; ++i) expected.push_back(Name(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListNames(folder + "/dst"), expected);
  EXPECT_EQ(ListNames(dst + users), std::vector<std::string>{"notes.txt"});
}

// ---- The table
// ---------------------------------------------------------------

struct Promise {
  const char* label;
  void (*hold)(const std::string& folder, NewFileWay way);
};

const Promise kPromises[] = {
    {"KilledPartWay", KilledPartWay},
    {"FullPartWay", FullPartWay},
    {"ConcurrentCreator", ConcurrentCreator},
    {"Leftovers", Leftovers},
};

struct Way {
  const char* label;
  NewFileWay way;
};

const Way kWays[] = {
    {"Unnamed", NewFileWay::kUnnamed},
    {"Beside", NewFileWay::kBeside},
    {"InBatchFolder", NewFileWay::kInBatchFolder},
    {"ByFileSystem", NewFileWay::kBySystem},
};

const char* const kFileSystems[] = {"tmpfs", "xfs", "btrfs"};

class NewFileWaysTest
    : public ::testing::TestWithParam<std::tuple<const char*, Way, Promise>> {
 protected:
  void TearDown() override {
    ActiveSystemCalls() = kSystemCalls;
    ForceNewFileWay(NewFileWay::kBySystem);
    contested.clear();
  }
};

TEST_P(NewFileWaysTest, KeepsThePromise) {
  const auto& [type, way, promise] = GetParam();
  tw_test::MountedFileSystem disk(type);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  ForceNewFileWay(way.way);
  promise.hold(disk.path(), way.way);
}

INSTANTIATE_TEST_SUITE_P(Table, NewFileWaysTest,
                         ::testing::Combine(::testing::ValuesIn(kFileSystems),
                                            ::testing::ValuesIn(kWays),
                                            ::testing::ValuesIn(kPromises)),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param)) + "_" +
                                  std::get<1>(param.param).label + "_" +
                                  std::get<2>(param.param).label;
                         });

// The way each file system's type picks, for new targets and replacing,
// keeps every promise, on the types the test cannot mount too (FUSE, ext4,
// one the backend does not know): a tmpfs that says it is of the type.
struct FileSystemType {
  const char* label;
  long type;
};

const FileSystemType kTypes[] = {
    {"xfs", XFS_SUPER_MAGIC},   {"btrfs", BTRFS_SUPER_MAGIC},
    {"fuse", FUSE_SUPER_MAGIC}, {"ext4", EXT4_SUPER_MAGIC},
    {"tmpfs", TMPFS_MAGIC},     {"unknown", 0x7461726e},
};

void PrintTo(const FileSystemType& type, std::ostream* out) {
  *out << type.label;
}
void PrintTo(const Promise& promise, std::ostream* out) {
  *out << promise.label;
}

long told_type = 0;

int StatfsTellingTheType(const char* path, struct statfs* file_system) {
  const int answer = kSystemCalls.statfs(path, file_system);
  if (answer == 0) file_system->f_type = told_type;
  return answer;
}

class FileSystemTypeTest
    : public ::testing::TestWithParam<std::tuple<FileSystemType, Promise>> {
 protected:
  void TearDown() override {
    ActiveSystemCalls() = kSystemCalls;
    contested.clear();
  }
};

TEST_P(FileSystemTypeTest, TheWayItsTypePicksKeepsThePromise) {
  const auto& [type, promise] = GetParam();
  tw_test::MountedFileSystem disk("tmpfs");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  told_type = type.type;
  ActiveSystemCalls().statfs = StatfsTellingTheType;
  // A way of making files, never the choice put back to the system.
  for (const bool replacing : {false, true})
    ASSERT_NE(NewFileWayFor(type.type, replacing), NewFileWay::kBySystem);
  promise.hold(disk.path(), NewFileWayFor(type.type, false));
}

INSTANTIATE_TEST_SUITE_P(Table, FileSystemTypeTest,
                         ::testing::Combine(::testing::ValuesIn(kTypes),
                                            ::testing::ValuesIn(kPromises)),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param).label) +
                                  "_" + std::get<1>(param.param).label;
                         });

}  // namespace
}  // namespace tw::posix
