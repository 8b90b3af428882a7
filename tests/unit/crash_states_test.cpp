// Every call a copy makes on files and folders, recorded through the POSIX
// backend's table of system calls and replayed against what a file system
// may keep after a power cut (support/crash_model.h): at every point of a
// single copy, a new batch, a replacing batch and a batch that fails midway,
// each target is its old self or its new self, whole, and once the call
// has answered every copy it made is kept with its name. With durability
// turned off the same calls leave targets that a cut empties, which is how
// the checker shows it would catch a protocol without its flushes.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/posix_new_file_way.h"
#include "platform/posix/posix_system_calls.h"
#include "support/crash_cases.h"
#include "support/crash_model.h"
#include "support/process_state.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace tw::posix {
namespace {

using tw_test::CrashModel;
using tw_test::EntryName;
using tw_test::FileId;

// ---- The recorder -----------------------------------------------------------

// One call at a time, so that the order recorded is the order made.
std::mutex one_call;
CrashModel* model = nullptr;
// What statfs reports for the targets' file system: the batch picks its
// way of flushing by it.
long reported_type = 0;

// A file's identity for the model: its inode number names a new file once
// an old one is freed, so each file made gets an identity of its own.
std::map<ino_t, FileId> identities;
FileId last_identity = 0;

FileId Identity(const struct stat& status) {
  FileId& identity = identities[status.st_ino];
  if (identity == 0) identity = ++last_identity;
  return identity;
}

FileId MadeAnew(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return 0;
  identities[status.st_ino] = ++last_identity;
  return last_identity;
}

FileId IdOf(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 ? Identity(status) : 0;
}

FileId IdAt(int folder, const char* name) {
  struct stat status;
  return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0
             ? Identity(status)
             : 0;
}

// The entry a name in a folder (a descriptor or AT_FDCWD) stands for.
EntryName EntryOf(int folder, const char* name) {
  const std::string text = name;
  const std::size_t slash = text.rfind('/');
  if (slash == std::string::npos) {
    const FileId id = folder == AT_FDCWD ? IdAt(AT_FDCWD, ".") : IdOf(folder);
    return {id, text};
  }
  const std::string above = slash == 0 ? "/" : text.substr(0, slash);
  struct stat status;
  const FileId id =
      ::fstatat(folder, above.c_str(), &status, 0) == 0 ? Identity(status) : 0;
  return {id, text.substr(slash + 1)};
}

bool IsFolder(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether an open that succeeded made a new file: unnamed, or under a
// name that was free (O_EXCL).
bool MadeANewFile(int flags) {
  return (flags & O_TMPFILE) == O_TMPFILE ||
         (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
}

// An open that made a new file (named unless unnamed), or truncated an old
// one, which is a write to it.
int RecordOpenAt(int folder, const char* name, int flags, mode_t mode) {
  const std::lock_guard<std::mutex> hold(one_call);
  const int fd = kSystemCalls.openat(folder, name, flags, mode);
  if (fd >= 0 && MadeANewFile(flags)) {
    const FileId made = MadeAnew(fd);
    if ((flags & O_TMPFILE) != O_TMPFILE)
      model->Name(EntryOf(folder, name), made);
  }
  if (fd >= 0 && (flags & O_TRUNC) != 0) model->Data(IdOf(fd));
  return fd;
}

ssize_t RecordWrite(int fd, const void* data, std::size_t size) {
  const std::lock_guard<std::mutex> hold(one_call);
  const ssize_t written = kSystemCalls.write(fd, data, size);
  if (written > 0) model->Data(IdOf(fd));
  return written;
}

ssize_t RecordCopyRange(int in, int out, std::size_t size) {
  const std::lock_guard<std::mutex> hold(one_call);
  const ssize_t copied = kSystemCalls.copy_file_range(in, out, size);
  if (copied > 0) model->Data(IdOf(out));
  return copied;
}

int RecordClone(int out, int in) {
  const std::lock_guard<std::mutex> hold(one_call);
  const int answer = kSystemCalls.ioctl_ficlone(out, in);
  if (answer == 0) model->Data(IdOf(out));
  return answer;
}

int RecordTruncate(int fd, off_t size) {
  const std::lock_guard<std::mutex> hold(one_call);
  const int answer = kSystemCalls.ftruncate(fd, size);
  if (answer == 0) model->Data(IdOf(fd));
  return answer;
}

int RecordLink(int fd, int from_folder, const char* existing, int to_folder,
               const char* name) {
  const std::lock_guard<std::mutex> hold(one_call);
  const int answer =
      kSystemCalls.linkat(fd, from_folder, existing, to_folder, name);
  if (answer == 0) model->Name(EntryOf(to_folder, name), IdAt(to_folder, name));
  return answer;
}

int RecordRename(int from_folder, const char* from, int to_folder,
                 const char* to, unsigned flags) {
  const std::lock_guard<std::mutex> hold(one_call);
  const EntryName source = EntryOf(from_folder, from);
  const FileId file = IdAt(from_folder, from);
  const int answer =
      kSystemCalls.renameat2(from_folder, from, to_folder, to, flags);
  if (answer == 0) model->Rename(source, EntryOf(to_folder, to), file);
  return answer;
}

int RecordUnlinkAt(int folder, const char* name, int flags) {
  const std::lock_guard<std::mutex> hold(one_call);
  const EntryName entry = EntryOf(folder, name);
  const int answer = kSystemCalls.unlinkat(folder, name, flags);
  if (answer == 0) model->Unname(entry);
  return answer;
}

int RecordUnlink(const char* path) {
  const std::lock_guard<std::mutex> hold(one_call);
  const EntryName entry = EntryOf(AT_FDCWD, path);
  const int answer = kSystemCalls.unlink(path);
  if (answer == 0) model->Unname(entry);
  return answer;
}

int RecordFileFlush(int fd, int (*flush)(int)) {
  const std::lock_guard<std::mutex> hold(one_call);
  const int answer = flush(fd);
  if (answer == 0) {
    if (IsFolder(fd))
      model->FlushFolder(IdOf(fd));
    else
      model->FlushFile(IdOf(fd));
  }
  return answer;
}

// The flushes a test makes fail, with EIO.
bool fail_syncfs = false;
bool fail_fdatasync = false;

int FailedDataSync(int) {
  errno = EIO;
  return -1;
}

int RecordDataSync(int fd) {
  return RecordFileFlush(
      fd, fail_fdatasync ? FailedDataSync : kSystemCalls.fdatasync);
}
int RecordFullSync(int fd) { return RecordFileFlush(fd, kSystemCalls.fsync); }

int RecordFileSystemSync(int fd) {
  const std::lock_guard<std::mutex> hold(one_call);
  if (fail_syncfs) {
    errno = EIO;
    return -1;
  }
  const int answer = kSystemCalls.syncfs(fd);
  if (answer == 0) model->FlushAll();
  return answer;
}

void RecordSync() {
  const std::lock_guard<std::mutex> hold(one_call);
  kSystemCalls.sync();
  model->FlushAll();
}

int ReportType(const char* path, struct statfs* file_system) {
  const int answer = kSystemCalls.statfs(path, file_system);
  if (answer == 0 && reported_type != 0) file_system->f_type = reported_type;
  return answer;
}

// Records every call of the backend's table into a model while it lives.
class Recording {
 public:
  explicit Recording(CrashModel& into) {
    model = &into;
    SystemCalls& calls = ActiveSystemCalls();
    calls.openat = RecordOpenAt;
    calls.write = RecordWrite;
    calls.copy_file_range = RecordCopyRange;
    calls.ioctl_ficlone = RecordClone;
    calls.ftruncate = RecordTruncate;
    calls.linkat = RecordLink;
    calls.renameat2 = RecordRename;
    calls.unlinkat = RecordUnlinkAt;
    calls.unlink = RecordUnlink;
    calls.fdatasync = RecordDataSync;
    calls.fsync = RecordFullSync;
    calls.syncfs = RecordFileSystemSync;
    calls.sync = RecordSync;
    calls.statfs = ReportType;
  }
  ~Recording() {
    ActiveSystemCalls() = kSystemCalls;
    model = nullptr;
  }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
};

// ---- The cases
// ----------------------------------------------------------------

using tw_test::CrashCase;

// Enough copies for the batch to make them ahead on its threads, in runs.
const std::vector<CrashCase> kCases = tw_test::CrashCases(300);

// How the targets' file system is reported: it decides how the batch
// flushes, by runs of the whole file system or file by file.
struct FileSystem {
  const char* name;
  long type;
};
const FileSystem kFileSystems[] = {
    {"ext4", EXT4_SUPER_MAGIC},
    {"a network share", NFS_SUPER_MAGIC},
};

// The calls of one case replayed; the answer it gave in *answer.
std::vector<std::string> CrashFaults(const CrashCase& test, long type,
                                     const char* durable, int* answer) {
  tw_test::ScopedVariable setting("TARNWICK_DURABLE", durable);
  tw_test::ScratchFolder scratch;
  const std::string root = scratch.path();
  tw_test::MakeCrashCase(test, root);

  CrashModel crashes;
  identities.clear();
  const FileId folder =
      IdAt(AT_FDCWD, tw_test::Native(tw_test::CrashTargetFolder(root)).c_str());
  for (const std::string& target : tw_test::CrashTargets(test, root)) {
    const std::string path = tw_test::Native(target);
    crashes.Watch({folder, path.substr(path.rfind('/') + 1)},
                  IdAt(AT_FDCWD, path.c_str()));
  }
  reported_type = type;
  {
    Recording recording(crashes);
    *answer = tw_test::RunCrashCase(test, root);
    crashes.Answered();
  }
  reported_type = 0;
  return crashes.Violations();
}

using tw_test::CrashAnswer;
using tw_test::CrashLines;

TEST(CrashStatesTest, EveryTargetIsOldOrNewWholeAndKeptOnceAnswered) {
  for (const FileSystem& file_system : kFileSystems) {
    for (const CrashCase& test : kCases) {
      SCOPED_TRACE(std::string(test.what) + " onto " + file_system.name);
      int answer = -1;
      const std::vector<std::string> faults =
          CrashFaults(test, file_system.type, "1", &answer);
      EXPECT_EQ(answer, CrashAnswer(test));
      EXPECT_TRUE(faults.empty()) << CrashLines(faults);
    }
  }
}

// Each way of making a batch's new files (unnamed, beside the target, in
// the threads' own folders) keeps the same promises.
TEST(CrashStatesTest, EveryWayOfMakingNewFilesKeepsThem) {
  for (const NewFileWay way : {NewFileWay::kUnnamed, NewFileWay::kBeside,
                               NewFileWay::kInBatchFolder}) {
    SCOPED_TRACE(static_cast<int>(way));
    ForceNewFileWay(way);
    for (const CrashCase& test : {kCases[2], kCases[3]}) {
      SCOPED_TRACE(test.what);
      int answer = -1;
      const std::vector<std::string> faults =
          CrashFaults(test, kFileSystems[0].type, "1", &answer);
      EXPECT_EQ(answer, CrashAnswer(test));
      EXPECT_TRUE(faults.empty()) << CrashLines(faults);
    }
    ForceNewFileWay(NewFileWay::kBySystem);
  }
}

// Without its flushes, the same copies leave what a cut empties: the
// checker finds it in every case that makes a new file.
TEST(CrashStatesTest, WithoutFlushesACutLeavesPartsAndTheCheckerSaysSo) {
  for (const CrashCase& test : kCases) {
    SCOPED_TRACE(test.what);
    int answer = -1;
    const std::vector<std::string> faults =
        CrashFaults(test, kFileSystems[0].type, "0", &answer);
    EXPECT_EQ(answer, CrashAnswer(test));
    EXPECT_FALSE(faults.empty());
  }
}

// In memory there is nothing to flush, and nothing is.
TEST(CrashStatesTest, AFileSystemInMemoryIsNotFlushed) {
  for (const CrashCase& test : {kCases[0], kCases[2]}) {
    SCOPED_TRACE(test.what);
    int answer = -1;
    const std::vector<std::string> faults =
        CrashFaults(test, TMPFS_MAGIC, "", &answer);
    EXPECT_EQ(answer, CrashAnswer(test));
    EXPECT_FALSE(faults.empty());
  }
}

// The process's choice comes before TARNWICK_DURABLE and the default, and
// -1 gives the choice back.
TEST(CrashStatesTest, TheProcesssChoiceComesFirst) {
  struct Row {
    int chosen;
    const char* setting;
    long type;
    bool flushed;
  };
  const Row rows[] = {
      {0, "1", EXT4_SUPER_MAGIC, false}, {1, "0", EXT4_SUPER_MAGIC, true},
      {1, "", TMPFS_MAGIC, true},        {-1, "0", EXT4_SUPER_MAGIC, false},
      {-1, "", EXT4_SUPER_MAGIC, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.chosen) + " over '" + row.setting + "'");
    TarnwickSetDurable(row.chosen);
    int answer = -1;
    const std::vector<std::string> faults =
        CrashFaults(kCases[2], row.type, row.setting, &answer);
    TarnwickSetDurable(-1);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(faults.empty(), row.flushed) << CrashLines(faults);
  }
}

// A flush of a run that fails has the batch make its copies again at their
// turn, each flushing its own: nothing is lost and the answer is 1. A file's
// own flush that fails fails its copy, with the flush's cause, where the
// copy would otherwise answer 1 for data that never reached the disk.
TEST(CrashStatesTest, AFailedFlushIsNeverAnsweredAsACopyKept) {
  fail_syncfs = true;
  int answer = -1;
  std::vector<std::string> faults =
      CrashFaults(kCases[2], EXT4_SUPER_MAGIC, "1", &answer);
  fail_syncfs = false;
  EXPECT_EQ(answer, 1);
  EXPECT_TRUE(faults.empty()) << CrashLines(faults);

  for (const CrashCase& test : {kCases[0], kCases[2]}) {
    SCOPED_TRACE(test.what);
    fail_fdatasync = true;
    faults = CrashFaults(test, NFS_SUPER_MAGIC, "1", &answer);
    fail_fdatasync = false;
    EXPECT_EQ(answer, 0);
    const TarnwickFailure* failure = TarnwickLastFailure();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->native_errno, EIO);
  }
}

// The model itself, on orders of calls written out by hand.
TEST(CrashModelTest, TellsEachOrderApart) {
  const EntryName target{1, "t"};
  const EntryName temporary{1, ".tmp"};
  struct Order {
    const char* what;
    void (*calls)(CrashModel&, const EntryName&, const EntryName&);
    bool keeps;
  };
  const Order orders[] = {
      {"data flushed, named, folder flushed",
       [](CrashModel& m, const EntryName& t, const EntryName&) {
         m.Data(7), m.FlushFile(7), m.Name(t, 7), m.FlushFolder(1);
       },
       true},
      {"named before the data's flush",
       [](CrashModel& m, const EntryName& t, const EntryName&) {
         m.Data(7), m.Name(t, 7), m.FlushFile(7), m.FlushFolder(1);
       },
       false},
      {"answered before the folder's flush",
       [](CrashModel& m, const EntryName& t, const EntryName&) {
         m.Data(7), m.FlushFile(7), m.Name(t, 7);
       },
       false},
      {"another folder flushed",
       [](CrashModel& m, const EntryName& t, const EntryName&) {
         m.Data(7), m.FlushFile(7), m.Name(t, 7), m.FlushFolder(2);
       },
       false},
      {"renamed from a temporary after a sync of everything",
       [](CrashModel& m, const EntryName& t, const EntryName& tmp) {
         m.Name(tmp, 7), m.Data(7), m.FlushAll(), m.Rename(tmp, t, 7),
             m.FlushFolder(1);
       },
       true},
      {"written more after its flush",
       [](CrashModel& m, const EntryName& t, const EntryName&) {
         m.Data(7), m.FlushFile(7), m.Data(7), m.Name(t, 7), m.FlushAll();
       },
       false},
  };
  for (const Order& order : orders) {
    SCOPED_TRACE(order.what);
    CrashModel crashes;
    crashes.Watch(target, 0);
    order.calls(crashes, target, temporary);
    crashes.Answered();
    EXPECT_EQ(crashes.Violations().empty(), order.keeps)
        << CrashLines(crashes.Violations());
  }
  // An old target written in place is neither old nor new.
  CrashModel in_place;
  in_place.Watch(target, 5);
  in_place.Data(5);
  in_place.FlushFile(5);
  in_place.Answered();
  EXPECT_FALSE(in_place.Violations().empty());
}

}  // namespace
}  // namespace tw::posix
