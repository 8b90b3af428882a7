// Each kind of system call the Win32 backend makes, failed on cue through
// its row of the table (win32_system_calls.h): the backend call that makes
// it answers with the failure as the system gave it, or as the backend maps
// it, and leaves nothing half done: no temporary beside the target, and
// every file and folder as it was.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "platform/durability.h"
#include "platform/leftover_looks.h"
#include "platform/platform.h"
#include "platform/temporary_name.h"
#include "platform/win32/win32_copy_hooks.h"
#include "platform/win32/win32_system_calls.h"
#include "support/scratch.h"
#include "support/win32_rename_swap.h"

namespace {

using tw::win32::FillWay;
using tw::win32::SystemCalls;
using tw_test::ScratchFolder;

// What a failed call leaves: its answer, `error` as the thread's last error
// and `runtime` as errno.
template <typename Result, typename... Arguments>
struct Failure {
  static inline Result answer{};
  static inline DWORD error = 0;
  static inline int runtime = 0;
  static Result Leave() {
    errno = runtime;
    ::SetLastError(error);
    return answer;
  }
};

// A stand-in for a row of any type, failing as Failure says.
template <typename Call>
struct Fail;

template <typename Result, typename... Arguments>
struct Fail<Result(WINAPI*)(Arguments...)> : Failure<Result, Arguments...> {
  static Result WINAPI Call(Arguments...) { return Fail::Leave(); }
};

#if !defined(_WIN64)
// The runtime's calls, whose convention is not the system's (32-bit).
template <typename Result, typename... Arguments>
struct Fail<Result (*)(Arguments...)> : Failure<Result, Arguments...> {
  static Result Call(Arguments...) { return Fail::Leave(); }
};
#endif

template <typename Call, typename Answer>
Call Failing(Call, Answer answer, DWORD error, int runtime = 0) {
  Fail<Call>::answer = answer;
  Fail<Call>::error = error;
  Fail<Call>::runtime = runtime;
  return Fail<Call>::Call;
}

constexpr char kSource[] = "new content";
constexpr char kOldTarget[] = "old target";

// The backend calls the cases make, on the folder's fixtures: s.txt, t.txt
// and the empty folder d.
enum class Made {
  kCopy,               // CopyFileA(s.txt, t.txt), replacing it
  kMove,               // MoveFileA(s.txt, m.txt)
  kDelete,             // DeleteFileA(t.txt)
  kRemoveFolder,       // RemoveDirectoryA(d)
  kMakeFolder,         // MakeDirectory(n)
  kUnlink,             // Unlink(t.txt)
  kRemoveEmptyFolder,  // RemoveEmptyDirectory(d)
  kMakeWritable,       // MakeWritable(t.txt), read-only before
  kQueryAttributes,    // QueryAttributes(t.txt)
  kList,               // StartSearch(folder\*)
  kListRefusingLinks,  // the same, through the folder held open
};

struct Answer {
  std::uint32_t win32 = 0;  // a Win32 answer, or a search's cause
  int runtime = 0;          // a runtime answer
  bool found = true;        // a status query's or a search's
};

Answer Make(Made made, const ScratchFolder& folder) {
  tw::FileSystem& platform = tw::NativeFileSystem();
  const std::string target = folder / "t.txt";
  Answer answer;
  switch (made) {
    case Made::kCopy:
      answer.win32 = tw::ErrorNumber(
          platform.Copy((folder / "s.txt").c_str(), target.c_str(), false)
              .error);
      break;
    case Made::kMove:
      answer.win32 = tw::ErrorNumber(
          platform.Move((folder / "s.txt").c_str(), (folder / "m.txt").c_str())
              .error);
      break;
    case Made::kDelete:
      answer.win32 = tw::ErrorNumber(platform.RemoveFile(target.c_str()).error);
      break;
    case Made::kRemoveFolder:
      answer.win32 =
          tw::ErrorNumber(platform.RemoveFolder((folder / "d").c_str()).error);
      break;
    case Made::kMakeFolder:
      answer.runtime =
          tw::ErrorNumber(platform.MakeDirectory((folder / "n").c_str()).error);
      break;
    case Made::kUnlink:
      answer.runtime = tw::ErrorNumber(platform.Unlink(target.c_str()).error);
      break;
    case Made::kRemoveEmptyFolder:
      answer.runtime = tw::ErrorNumber(
          platform.RemoveEmptyDirectory((folder / "d").c_str()).error);
      break;
    case Made::kMakeWritable:
      answer.runtime =
          tw::ErrorNumber(platform.MakeWritable(target.c_str()).error);
      break;
    case Made::kQueryAttributes: {
      std::uint32_t attributes = 0;
      answer.found = platform.QueryAttributes(target.c_str(), &attributes) ==
                     tw::StatusQuery::kFound;
      break;
    }
    case Made::kList:
    case Made::kListRefusingLinks: {
      tw::FoundEntry entry{};
      const tw::SearchStart start = platform.StartSearch(
          (folder / "*").c_str(), &entry,
          made == Made::kList ? tw::LinkPolicy::kFollow
                              : tw::LinkPolicy::kRefuseLink,
          tw::SearchDetail::kFull);
      answer.found = start.search != nullptr;
      if (start.search != nullptr) platform.EndSearch(start.search);
      answer.win32 = tw::ErrorNumber(start.cause.win32);
      break;
    }
  }
  return answer;
}

bool AnyTemporaryIn(const std::string& folder) {
  for (const std::string& name : tw_test::ListNames(folder)) {
    tw::ProcessIdentity maker;
    if (tw::ParseTemporaryName(name, &maker)) return true;
  }
  return false;
}

BOOL WINAPI RefusesRename(HANDLE, LPCWSTR, BOOL) {
  ::SetLastError(ERROR_WRITE_PROTECT);
  return FALSE;
}

constexpr LONG kStatusAccessDenied = static_cast<LONG>(0xC0000022);

struct FaultCase {
  const char* row;
  void (*fail)(SystemCalls&);
  Made made;
  Answer expected;
  FillWay fill = FillWay::kLoop;
};

const FaultCase kCases[] = {
    // Opening: the copy's source is its first open.
    {"CreateFileW",
     [](SystemCalls& calls) {
       calls.CreateFileW = Failing(calls.CreateFileW, INVALID_HANDLE_VALUE,
                                   ERROR_SHARING_VIOLATION);
     },
     Made::kCopy,
     {ERROR_SHARING_VIOLATION}},
    // Asking an open file about itself: the source's time and attributes.
    {"GetFileInformationByHandleEx",
     [](SystemCalls& calls) {
       calls.GetFileInformationByHandleEx =
           Failing(calls.GetFileInformationByHandleEx, FALSE, ERROR_NOT_READY);
     },
     Made::kCopy,
     {ERROR_NOT_READY}},
    // Looking at a path: the target's refusals.
    {"GetFileAttributesExW",
     [](SystemCalls& calls) {
       calls.GetFileAttributesExW =
           Failing(calls.GetFileAttributesExW, FALSE, ERROR_NOT_READY);
     },
     Made::kCopy,
     {ERROR_NOT_READY}},
    // The bytes, each way the temporary is filled.
    {"ReadFile",
     [](SystemCalls& calls) {
       calls.ReadFile = Failing(calls.ReadFile, FALSE, ERROR_READ_FAULT);
     },
     Made::kCopy,
     {ERROR_READ_FAULT}},
    {"WriteFile",
     [](SystemCalls& calls) {
       calls.WriteFile = Failing(calls.WriteFile, FALSE, ERROR_DISK_FULL);
     },
     Made::kCopy,
     {ERROR_DISK_FULL}},
    {"CopyFileExW",
     [](SystemCalls& calls) {
       calls.CopyFileExW = Failing(calls.CopyFileExW, FALSE, ERROR_DISK_FULL);
     },
     Made::kCopy,
     {ERROR_DISK_FULL},
     FillWay::kSystemCopy},
    // Setting an open file's information: its marks, then its rename.
    {"SetFileInformationByHandle",
     [](SystemCalls& calls) {
       calls.SetFileInformationByHandle = Failing(
           calls.SetFileInformationByHandle, FALSE, ERROR_WRITE_PROTECT);
     },
     Made::kCopy,
     {ERROR_WRITE_PROTECT}},
    {"SetFileInformationByHandle (the rename alone)",
     [](SystemCalls&) { tw_test::SwapRename(RefusesRename); },
     Made::kCopy,
     {ERROR_WRITE_PROTECT}},
    // Putting data on the disk.
    {"FlushFileBuffers",
     [](SystemCalls& calls) {
       calls.FlushFileBuffers =
           Failing(calls.FlushFileBuffers, FALSE, ERROR_IO_DEVICE);
     },
     Made::kCopy,
     {ERROR_IO_DEVICE}},
    // Calls on paths.
    {"MoveFileW",
     [](SystemCalls& calls) {
       calls.MoveFileW = Failing(calls.MoveFileW, FALSE, ERROR_ACCESS_DENIED);
     },
     Made::kMove,
     {ERROR_ACCESS_DENIED}},
    {"DeleteFileW",
     [](SystemCalls& calls) {
       calls.DeleteFileW =
           Failing(calls.DeleteFileW, FALSE, ERROR_SHARING_VIOLATION);
     },
     Made::kDelete,
     {ERROR_SHARING_VIOLATION}},
    {"RemoveDirectoryW",
     [](SystemCalls& calls) {
       calls.RemoveDirectoryW =
           Failing(calls.RemoveDirectoryW, FALSE, ERROR_DIR_NOT_EMPTY);
     },
     Made::kRemoveFolder,
     {ERROR_DIR_NOT_EMPTY}},
    {"GetFileAttributesW",
     [](SystemCalls& calls) {
       calls.GetFileAttributesW = Failing(
           calls.GetFileAttributesW, INVALID_FILE_ATTRIBUTES, ERROR_NOT_READY);
     },
     Made::kQueryAttributes,
     {0, 0, false}},
    // The runtime's calls, which answer with errno.
    {"_wmkdir",
     [](SystemCalls& calls) {
       calls._wmkdir = Failing(calls._wmkdir, -1, ERROR_ACCESS_DENIED, EACCES);
     },
     Made::kMakeFolder,
     {0, EACCES}},
    {"_wunlink",
     [](SystemCalls& calls) {
       calls._wunlink =
           Failing(calls._wunlink, -1, ERROR_ACCESS_DENIED, EACCES);
     },
     Made::kUnlink,
     {0, EACCES}},
    {"_wrmdir",
     [](SystemCalls& calls) {
       calls._wrmdir =
           Failing(calls._wrmdir, -1, ERROR_DIR_NOT_EMPTY, ENOTEMPTY);
     },
     Made::kRemoveEmptyFolder,
     {0, ENOTEMPTY}},
    {"_wchmod",
     [](SystemCalls& calls) {
       calls._wchmod = Failing(calls._wchmod, -1, ERROR_ACCESS_DENIED, EACCES);
     },
     Made::kMakeWritable,
     {0, EACCES}},
    // Listing a folder: by a search, and through the folder held open,
    // whose failure to list is told as nothing found.
    {"FindFirstFileW",
     [](SystemCalls& calls) {
       calls.FindFirstFileW =
           Failing(calls.FindFirstFileW, INVALID_HANDLE_VALUE, ERROR_NOT_READY);
     },
     Made::kList,
     {ERROR_NOT_READY, 0, false}},
    {"NtQueryDirectoryFile",
     [](SystemCalls& calls) {
       calls.NtQueryDirectoryFile =
           Failing(calls.NtQueryDirectoryFile, kStatusAccessDenied,
                   ERROR_ACCESS_DENIED);
     },
     Made::kListRefusingLinks,
     {ERROR_FILE_NOT_FOUND, 0, false}},
};

// The case's fixtures, and the fill its copy takes.
void Prepare(const FaultCase& c, const ScratchFolder& folder) {
  tw_test::WriteFile(folder / "s.txt", kSource);
  tw_test::WriteFile(folder / "t.txt", kOldTarget);
  tw_test::MakeFolder(folder / "d");
  if (c.made == Made::kMakeWritable)
    tw_test::SetReadOnly(folder / "t.txt", true);
  tw::win32::ActiveCopyHooks().fill = c.fill;
}

class Win32SystemCallFaultTest : public testing::Test {
 protected:
  void SetUp() override {
    tw::ForgetLeftoverLooks();
    // Every copy flushes, so that the flush's row is asked.
    tw::ChooseDurability(tw::Durability::kOn);
  }
  void TearDown() override {
    tw_test::PutSystemCallsBack();
    tw::ChooseDurability(tw::Durability::kByDefault);
  }
};

TEST_F(Win32SystemCallFaultTest, EachCallFailedAnswersItsFailureAndLeavesAll) {
  for (const FaultCase& c : kCases) {
    SCOPED_TRACE(c.row);
    ScratchFolder folder;
    Prepare(c, folder);
    c.fail(tw::win32::ActiveSystemCalls());
    ::SetLastError(0);
    const Answer answer = Make(c.made, folder);
    const DWORD last_error = ::GetLastError();
    tw_test::PutSystemCallsBack();

    EXPECT_EQ(answer.win32, c.expected.win32);
    EXPECT_EQ(answer.runtime, c.expected.runtime);
    EXPECT_EQ(answer.found, c.expected.found);
    // A failed copy leaves its answer as the thread's last error, as the
    // system's CopyFileA does.
    if (c.made == Made::kCopy) {
      EXPECT_EQ(last_error, c.expected.win32);
    }
    EXPECT_FALSE(AnyTemporaryIn(folder.path()));
    EXPECT_EQ(tw_test::ReadFile(folder / "s.txt"), kSource);
    EXPECT_EQ(tw_test::ReadFile(folder / "t.txt"), kOldTarget);
    EXPECT_FALSE(tw_test::Exists(folder / "m.txt"));
    EXPECT_FALSE(tw_test::Exists(folder / "n"));
    EXPECT_TRUE(tw_test::IsFolder(folder / "d"));
    if (c.made == Made::kMakeWritable) {
      EXPECT_TRUE(tw_test::IsReadOnly(folder / "t.txt"));
      tw_test::SetReadOnly(folder / "t.txt", false);
    }
  }
}

// The same backend calls with the table as the system gives it: each case's
// call then succeeds, so what the cases see is the row's failure alone.
TEST_F(Win32SystemCallFaultTest, WithNoRowFailedEachCallSucceeds) {
  for (const FaultCase& c : kCases) {
    SCOPED_TRACE(c.row);
    ScratchFolder folder;
    Prepare(c, folder);
    const Answer answer = Make(c.made, folder);
    EXPECT_EQ(answer.win32, 0u);
    EXPECT_EQ(answer.runtime, 0);
    EXPECT_TRUE(answer.found);
    EXPECT_FALSE(AnyTemporaryIn(folder.path()));
    if (tw_test::Exists(folder / "t.txt"))
      tw_test::SetReadOnly(folder / "t.txt", false);
  }
}

}  // namespace
