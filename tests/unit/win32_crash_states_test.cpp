// The Win32 backend's calls of a copy, recorded through its table of copy
// calls (the writes, the system's copy, the flushes, the renames) and
// replayed against what a power cut may keep (support/crash_model.h): at
// every point of a single copy, a new batch, a replacing batch and a batch
// that fails midway, each target is its old self or its new self, whole,
// and once the call has answered its copies are kept with their names.
// With durability turned off the checker finds targets a cut would leave
// part-written.
#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/leftover_looks.h"
#include "platform/win32/win32_copy.h"
#include "platform/win32/win32_copy_hooks.h"
#include "platform/win32/win32_system_calls.h"
#include "support/box_watcher.h"
#include "support/crash_cases.h"
#include "support/crash_model.h"
#include "support/process_state.h"
#include "support/scratch.h"
#include "support/win32_rename_swap.h"

namespace {

using tw::win32::ActiveCopyHooks;
using tw::win32::ActiveSystemCalls;
using tw::win32::DefaultSystemCalls;
using tw_test::CrashModel;
using tw_test::EntryName;
using tw_test::FileId;

// ---- The recorder -----------------------------------------------------------

std::mutex one_call;
CrashModel* model = nullptr;
// The file index of each file seen, and the identity the model knows it
// by: an index a replaced file freed may name a new file later.
std::map<std::uint64_t, FileId> identities;
FileId last_identity = 0;

std::uint64_t IndexOf(HANDLE file, bool* folder = nullptr) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(file, &information)) return 0;
  if (folder != nullptr)
    *folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return (std::uint64_t{information.nFileIndexHigh} << 32) |
         information.nFileIndexLow;
}

FileId Identity(std::uint64_t index) {
  if (index == 0) return 0;
  FileId& identity = identities[index];
  if (identity == 0) identity = ++last_identity;
  return identity;
}

// The index of what path names now, 0 when nothing.
std::uint64_t IndexAt(const std::wstring& path) {
  const HANDLE file = ::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const std::uint64_t index = IndexOf(file);
  ::CloseHandle(file);
  return index;
}

EntryName EntryAt(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  const std::wstring name = path.substr(cut + 1);
  return {Identity(IndexAt(path.substr(0, cut))),
          std::string(name.begin(), name.end())};
}

BOOL WINAPI RecordWrite(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                        LPOVERLAPPED overlapped) {
  const std::lock_guard<std::mutex> hold(one_call);
  const BOOL answer =
      DefaultSystemCalls().WriteFile(file, data, size, written, overlapped);
  if (answer && size > 0) model->Data(Identity(IndexOf(file)));
  return answer;
}

BOOL WINAPI RecordSystemCopy(LPCWSTR source, LPCWSTR target,
                             LPPROGRESS_ROUTINE progress, LPVOID context,
                             LPBOOL cancel, DWORD flags) {
  const std::lock_guard<std::mutex> hold(one_call);
  const BOOL answer = DefaultSystemCalls().CopyFileExW(source, target, progress,
                                                       context, cancel, flags);
  if (answer) {
    // A new file, whatever its index named before.
    const std::uint64_t index = IndexAt(target);
    identities[index] = ++last_identity;
    model->Data(last_identity);
  }
  return answer;
}

BOOL WINAPI RecordFlush(HANDLE file) {
  const std::lock_guard<std::mutex> hold(one_call);
  const BOOL answer = DefaultSystemCalls().FlushFileBuffers(file);
  bool folder = false;
  const FileId id = Identity(IndexOf(file, &folder));
  if (answer) {
    if (folder)
      model->FlushFolder(id);
    else
      model->FlushFile(id);
  }
  return answer;
}

BOOL WINAPI RecordRename(HANDLE file, LPCWSTR target, BOOL replace) {
  const std::lock_guard<std::mutex> hold(one_call);
  const std::uint64_t replaced = IndexAt(target);
  const FileId renamed = Identity(IndexOf(file));
  const BOOL answer = tw_test::SystemRename(file, target, replace);
  if (answer) {
    model->Rename({0, "(temporary)"}, EntryAt(target), renamed);
    // Freed with its name: its index may come back for a new file.
    if (replaced != 0) identities.erase(replaced);
  }
  return answer;
}

class Recording {
 public:
  explicit Recording(CrashModel& into, tw::win32::FillWay fill) {
    model = &into;
    tw::win32::SystemCalls& calls = ActiveSystemCalls();
    calls.WriteFile = RecordWrite;
    calls.CopyFileExW = RecordSystemCopy;
    calls.FlushFileBuffers = RecordFlush;
    tw_test::SwapRename(RecordRename);
    ActiveCopyHooks().fill = fill;
  }
  ~Recording() {
    tw_test::PutSystemCallsBack();
    model = nullptr;
  }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
};

// ---- The cases
// ----------------------------------------------------------------

using tw_test::CrashAnswer;
using tw_test::CrashCase;
using tw_test::CrashLines;

// Enough copies for the batch to write them ahead on its thread.
const std::vector<CrashCase> kCases = tw_test::CrashCases(40);

std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

std::vector<std::string> CrashFaults(const CrashCase& test,
                                     tw::win32::FillWay fill,
                                     const char* durable, int* answer) {
  tw_test::ScopedVariable setting("TARNWICK_DURABLE", durable);
  tw_test::ScratchFolder scratch;
  const std::string root = scratch.path();
  tw_test::MakeCrashCase(test, root);
  tw::ForgetLeftoverLooks();

  CrashModel crashes;
  identities.clear();
  for (const std::string& path : tw_test::CrashTargets(test, root)) {
    const std::wstring target = Wide(path);
    const std::uint64_t old = IndexAt(target);
    crashes.Watch(EntryAt(target), old == 0 ? 0 : Identity(old));
  }
  {
    Recording recording(crashes, fill);
    // The list that fails shows its notice, which the watcher answers.
    *answer = tw_test::CallWithBoxes([&] {
                return tw_test::RunCrashCase(test, root);
              }).answer;
    crashes.Answered();
  }
  return crashes.Violations();
}

struct Fill {
  const char* name;
  tw::win32::FillWay way;
};
const Fill kFills[] = {{"the loop", tw::win32::FillWay::kLoop},
                       {"the system's copy", tw::win32::FillWay::kSystemCopy}};

TEST(Win32CrashStatesTest, EveryTargetIsOldOrNewWholeAndKeptOnceAnswered) {
  for (const Fill& fill : kFills) {
    for (const CrashCase& test : kCases) {
      SCOPED_TRACE(std::string(test.what) + ", filled by " + fill.name);
      int answer = -1;
      const std::vector<std::string> faults =
          CrashFaults(test, fill.way, "", &answer);
      EXPECT_EQ(answer, CrashAnswer(test));
      EXPECT_TRUE(faults.empty()) << CrashLines(faults);
    }
  }
}

TEST(Win32CrashStatesTest, WithoutFlushesTheCheckerFindsWhatACutLeaves) {
  for (const CrashCase& test : kCases) {
    SCOPED_TRACE(test.what);
    int answer = -1;
    const std::vector<std::string> faults =
        CrashFaults(test, tw::win32::FillWay::kLoop, "0", &answer);
    EXPECT_EQ(answer, CrashAnswer(test));
    EXPECT_FALSE(faults.empty());
  }
}

}  // namespace
