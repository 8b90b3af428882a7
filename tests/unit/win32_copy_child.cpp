// A process for the Win32 copy tests to kill: it copies through the
// backend and ends itself at a chosen step of the copy, copies over and
// over until it is ended from outside, or waits to be ended.
//
//   win32_copy_child kill STEP SOURCE TARGET   ends at STEP with kKilled
//   win32_copy_child copy SOURCE TARGET        copies once, and prints its
//                                              process id
//   win32_copy_child loop SOURCE_A SOURCE_B TARGET
//   win32_copy_child loop-system SOURCE_A SOURCE_B TARGET
//                              the same with the system's CopyFileA, which
//                              writes in place: the peer the tests count
//   win32_copy_child batch-kill N COUNT SOURCE TARGET
//                              copies SOURCE0.. to TARGET0.. (COUNT of them)
//                              in one batch and ends with kKilled once the
//                              Nth copy's data is written
//   win32_copy_child wait-at STEP SOURCE TARGET GO
//                              copies once, waiting at STEP (a bounded
//                              while) until the file GO is there; exits 0
//                              when the copy succeeded
//   win32_copy_child hold
#include "unit/win32_copy_child.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/win32/win32_copy.h"
#include "platform/win32/win32_copy_hooks.h"

namespace {

using tw::win32::CopyStep;

CopyStep kill_at = CopyStep::kReplaced;

void EndAt(CopyStep step) {
  if (step == kill_at) ::TerminateProcess(::GetCurrentProcess(), kKilled);
}

// The file whose making lets a copy waiting at its step go on.
std::string go_file;
CopyStep wait_at = CopyStep::kReplaced;

void WaitAt(CopyStep step) {
  if (step != wait_at) return;
  for (int waited = 0;
       waited < 60000 &&
       ::GetFileAttributesA(go_file.c_str()) == INVALID_FILE_ATTRIBUTES;
       waited += 5)
    ::Sleep(5);
}

std::atomic<int> writes_before_kill{0};

void EndAtNthData(CopyStep step) {
  if (step == CopyStep::kDataWritten && --writes_before_kill == 0)
    ::TerminateProcess(::GetCurrentProcess(), kKilled);
}

// Tells and names the copies as the library's folder copy does, whatever
// thread writes them.
int CopyInOneBatch(tw::FileSystem& platform, int count, const std::string& from,
                   const std::string& to) {
  const std::unique_ptr<tw::CopyBatch> batch = platform.BeginCopyBatch();
  for (int i = 0; i < count; ++i) {
    if (batch->Full() && !batch->NameNext().Succeeded()) return kCopyFailed;
    const std::string n = std::to_string(i);
    batch->Tell((from + n).c_str(), (to + n).c_str(), tw::CopyWhen::kAlways);
  }
  while (batch->Waiting() > 0)
    if (!batch->NameNext().Succeeded()) return kCopyFailed;
  return kCopyEnded;
}

int Usage() {
  std::fprintf(stderr,
               "usage: win32_copy_child "
               "kill|batch-kill|wait-at|copy|loop|loop-system|hold ...\n");
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  if (argc == 2 && std::strcmp(argv[1], "hold") == 0) {
    // Ended by the test once it has seen what a live owner keeps.
    ::Sleep(INFINITE);
    return kUsage;
  }
  tw::FileSystem& platform = tw::NativeFileSystem();
  if (argc == 5 && std::strcmp(argv[1], "kill") == 0) {
    const CopyStep* step = StepNamed(argv[2]);
    if (step == nullptr) return Usage();
    kill_at = *step;
    tw::win32::ActiveCopyHooks().reached = EndAt;
    platform.Copy(argv[3], argv[4], false);
    // The step was never reached: the test sees this and fails.
    return kCopyEnded;
  }
  if (argc == 6 && std::strcmp(argv[1], "wait-at") == 0) {
    const CopyStep* step = StepNamed(argv[2]);
    if (step == nullptr) return Usage();
    wait_at = *step;
    go_file = argv[5];
    tw::win32::ActiveCopyHooks().reached = WaitAt;
    return platform.Copy(argv[3], argv[4], false).Succeeded() ? 0 : kCopyFailed;
  }
  if (argc == 6 && std::strcmp(argv[1], "batch-kill") == 0) {
    writes_before_kill = std::atoi(argv[2]);
    tw::win32::ActiveCopyHooks().reached = EndAtNthData;
    return CopyInOneBatch(platform, std::atoi(argv[3]), argv[4], argv[5]);
  }
  if (argc == 4 && std::strcmp(argv[1], "copy") == 0) {
    std::printf("pid=%lu\n",
                static_cast<unsigned long>(::GetCurrentProcessId()));
    return platform.Copy(argv[2], argv[3], false).Succeeded() ? 0 : kCopyFailed;
  }
  const bool system = argc == 5 && std::strcmp(argv[1], "loop-system") == 0;
  if (system || (argc == 5 && std::strcmp(argv[1], "loop") == 0)) {
    for (unsigned round = 0;; ++round) {
      const char* source = round % 2 == 0 ? argv[2] : argv[3];
      const bool copied =
          system ? ::CopyFileA(source, argv[4], FALSE) != 0
                 : platform.Copy(source, argv[4], false).Succeeded();
      if (!copied) return kCopyFailed;
    }
  }
  return Usage();
}
