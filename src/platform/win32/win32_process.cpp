// Which process and machine the Win32 backend runs in, whether another
// process is gone, and the process role as the backend plays it.
#include "platform/win32/win32_process.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <string_view>

#include "platform/error_numbers.h"
#include "platform/process.h"
#include "platform/process_identity.h"
#include "platform/thread_state.h"
#include "platform/win32/win32_environment.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/win32_log.h"
#include "platform/win32/win32_standard_error.h"
#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_text.h"

namespace tw::win32 {

std::uint64_t StartOf(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!ActiveSystemCalls().GetProcessTimes(process, &created, &exited, &kernel,
                                           &user))
    return 0;
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) |
         created.dwLowDateTime;
}

}  // namespace tw::win32

namespace tw {

// The installation's MachineGuid, which Windows draws at setup and every
// Wine prefix at its making; the computer's name where it cannot be read.
MachineIdentity ThisMachine() {
  static const MachineIdentity self = [] {
    wchar_t name[128] = {};
    DWORD size = sizeof name;
    if (win32::ActiveSystemCalls().RegGetValueW(
            HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography",
            L"MachineGuid", RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr,
            name, &size) != ERROR_SUCCESS) {
      DWORD length = sizeof name / sizeof name[0];
      if (!win32::ActiveSystemCalls().GetComputerNameExW(
              ComputerNamePhysicalDnsFullyQualified, name, &length))
        length = 0;
      size = length * sizeof(wchar_t);
    }
    MachineIdentity machine;
    machine.machine =
        NumberOfText(std::string_view(reinterpret_cast<const char*>(name),
                                      std::wcslen(name) * sizeof(wchar_t)));
    return machine;
  }();
  return self;
}

ProcessIdentity ThisProcess() {
  static const ProcessIdentity self{
      win32::ActiveSystemCalls().GetCurrentProcessId(),
      win32::StartOf(win32::ActiveSystemCalls().GetCurrentProcess())};
  return self;
}

// No process has the id, the one that has it has ended, or it was created
// at another time than the maker (Wine gives every session's first process
// the same id). One that may not be asked (another user's) is running.
bool ProcessIsGone(const ProcessIdentity& maker) {
  HANDLE process = win32::ActiveSystemCalls().OpenProcess(
      SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
      static_cast<DWORD>(maker.id));
  if (process == nullptr &&
      win32::ActiveSystemCalls().GetLastError() == ERROR_ACCESS_DENIED)
    process = win32::ActiveSystemCalls().OpenProcess(
        SYNCHRONIZE, FALSE, static_cast<DWORD>(maker.id));
  if (process == nullptr)
    return win32::ActiveSystemCalls().GetLastError() == ERROR_INVALID_PARAMETER;
  const std::uint64_t start = win32::StartOf(process);
  const bool gone = (maker.start != 0 && start != 0 && start != maker.start) ||
                    win32::ActiveSystemCalls().WaitForSingleObject(
                        process, 0) == WAIT_OBJECT_0;
  win32::ActiveSystemCalls().CloseHandle(process);
  return gone;
}

// The DLL's thread detach calls EndThreadState (dll_main.cpp). A program
// that builds the library into itself keeps its threads' few objects until
// it ends.
void ArrangeThreadEnd() {}

}  // namespace tw

namespace tw {
namespace {

class Win32Process final : public Process {
 public:
  std::string Environment(const char* name) override {
    return win32::Environment(name);
  }
  std::string LocaleText(const char* gbk) override {
    return win32::LocaleText(gbk);
  }
  bool LocaleShows(const char* gbk) override { return win32::LocaleShows(gbk); }
  std::string SystemMessage(int native) override {
    return win32::SystemMessage(native);
  }
  void WriteStandardError(const std::string& text) override {
    win32::WriteStandardError(text);
  }
  LogAppend AppendLine(const std::string& path,
                       const std::string& line) override {
    return win32::AppendLine(path, line);
  }
  std::string Stamp() override { return win32::Stamp(); }
  int ReadErrorSlot() override {
    return static_cast<int>(win32::ActiveSystemCalls().GetLastError());
  }
  void SetErrorSlot(bool failed, const SystemError& cause, int) override {
    win32::ActiveSystemCalls().SetLastError(failed ? ErrorNumber(cause.win32)
                                                   : ERROR_SUCCESS);
  }
};

}  // namespace

Process& NativeProcess() {
  static Win32Process process;
  return process;
}

}  // namespace tw
