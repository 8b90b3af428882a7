// What the Win32 backend tells of failures and of the process around the
// calls: the causes in GetLastError's numbering, the system's messages, the
// environment, standard error, the log file, the stamp of a line, and which
// process it is.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string_view>
#include <vector>

#include "platform/error_numbers.h"
#include "platform/temporary_name.h"
#include "platform/thread_state.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {
namespace {
constexpr UINT kGbk = 936;

std::string Narrow(const std::wstring& wide, UINT code_page) {
  const int size = ActiveSystemCalls().WideCharToMultiByte(
      code_page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
      nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  ActiveSystemCalls().WideCharToMultiByte(code_page, 0, wide.data(),
                                          static_cast<int>(wide.size()),
                                          text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace

Win32Result Said(Win32Error error) {
  return {error, static_cast<int>(ErrorNumber(error))};
}

RuntimeResult SaidByRuntime(RuntimeError error) {
  return {error, static_cast<int>(ErrorNumber(Win32FromRuntime(error)))};
}

std::string SystemMessage(int error) {
  char* text = nullptr;
  const DWORD size = ActiveSystemCalls().FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<LPSTR>(&text), 0,
      nullptr);
  std::string message =
      size > 0 && text != nullptr ? std::string(text, size) : std::string();
  if (text != nullptr) ActiveSystemCalls().LocalFree(text);
  while (!message.empty() && (message.back() == '\n' ||
                              message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  if (message.empty()) message = "error " + std::to_string(error);
  return message;
}

std::string Environment(const char* name) {
  char small[512];
  const DWORD size =
      ActiveSystemCalls().GetEnvironmentVariableA(name, small, sizeof small);
  if (size == 0) return {};
  if (size < sizeof small) return std::string(small, size);
  std::vector<char> large(size);
  const DWORD got =
      ActiveSystemCalls().GetEnvironmentVariableA(name, large.data(), size);
  return got > 0 && got < size ? std::string(large.data(), got) : std::string();
}

namespace {

// The code page that text on standard error is read in: the console's, or
// the ANSI one without a console.
UINT ShownCodePage() {
  DWORD mode = 0;
  const bool console =
      ActiveSystemCalls().GetConsoleMode(
          ActiveSystemCalls().GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  return console ? ActiveSystemCalls().GetConsoleOutputCP()
                 : ActiveSystemCalls().GetACP();
}

}  // namespace

std::string LocaleText(const char* gbk) {
  const std::string text = gbk != nullptr ? gbk : "";
  const UINT target = ShownCodePage();
  if (target == kGbk || target == 0) return text;
  return Narrow(Wide(text, kGbk), target);
}

std::wstring FromGbk(const char* gbk) {
  return Wide(gbk != nullptr ? gbk : "", kGbk);
}

bool LocaleShows(const char* gbk) {
  const UINT target = ShownCodePage();
  if (target == kGbk || target == 0 || target == CP_UTF8) return true;
  const std::wstring wide = Wide(gbk != nullptr ? gbk : "", kGbk);
  BOOL defaulted = FALSE;
  ActiveSystemCalls().WideCharToMultiByte(
      target, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
      nullptr, 0, nullptr, &defaulted);
  return defaulted == FALSE;
}

void WriteStandardError(const std::string& text) {
  const HANDLE error = ActiveSystemCalls().GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ActiveSystemCalls().WriteFile(
      error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

namespace {

// Whether the opened log is a plain file on a disk: not a pipe, console or
// other device, a folder, or a link (a reparse point that names another
// file; one that only stores the file otherwise, as deduplication does,
// is the file itself).
bool IsPlainFile(HANDLE log) {
  FILE_ATTRIBUTE_TAG_INFO information;
  if (ActiveSystemCalls().GetFileType(log) != FILE_TYPE_DISK ||
      ActiveSystemCalls().GetFileInformationByHandleEx(
          log, FileAttributeTagInfo, &information, sizeof information) == 0)
    return false;
  if ((information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return false;
  return (information.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
         !IsReparseTagNameSurrogate(information.ReparseTag);
}

}  // namespace

LogAppend AppendLine(const std::string& path, const std::string& line) {
  // FILE_APPEND_DATA makes every write land at the end as one piece on
  // Windows; Wine finds the end and writes in two steps, so two writers can
  // meet at one offset. A lock on a byte far past any end makes the writers
  // of one log, in this process and in others, take turns without keeping
  // a reader out. The lock asks for read access as well; a log that may
  // be appended to but not read is still written, without taking turns.
  // A link (a reparse point) is opened as itself, and refused.
  const auto open = [&path](DWORD access) {
    return ActiveSystemCalls().CreateFileA(
        path.c_str(), access,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
        nullptr);
  };
  HANDLE log = open(FILE_APPEND_DATA | FILE_READ_DATA);
  if (log == INVALID_HANDLE_VALUE &&
      ActiveSystemCalls().GetLastError() == ERROR_ACCESS_DENIED)
    log = open(FILE_APPEND_DATA);
  if (log == INVALID_HANDLE_VALUE) {
    // A folder is not opened as a file at all.
    const DWORD attributes =
        ActiveSystemCalls().GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               ? LogAppend::kRefused
               : LogAppend::kFailed;
  }
  if (!IsPlainFile(log)) {
    ActiveSystemCalls().CloseHandle(log);
    return LogAppend::kRefused;
  }
  OVERLAPPED turn = {};
  turn.Offset = 0xFFFFFFFEu;
  turn.OffsetHigh = 0x7FFFFFFFu;
  const bool locked = ActiveSystemCalls().LockFileEx(
                          log, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
  DWORD written = 0;
  const bool whole = ActiveSystemCalls().WriteFile(
                         log, line.data(), static_cast<DWORD>(line.size()),
                         &written, nullptr) != 0 &&
                     written == line.size();
  if (locked) ActiveSystemCalls().UnlockFileEx(log, 0, 1, 0, &turn);
  ActiveSystemCalls().CloseHandle(log);
  return whole ? LogAppend::kWritten : LogAppend::kFailed;
}

std::string Stamp() {
  SYSTEMTIME now;
  ActiveSystemCalls().GetSystemTime(&now);
  char text[96];
  std::snprintf(
      text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ pid=%lu tid=%lu",
      now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
      now.wMilliseconds,
      static_cast<unsigned long>(ActiveSystemCalls().GetCurrentProcessId()),
      static_cast<unsigned long>(ActiveSystemCalls().GetCurrentThreadId()));
  return text;
}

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
