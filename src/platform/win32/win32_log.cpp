// The log file, appended to one whole line at a time, and a line's stamp.
#include "platform/win32/win32_log.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {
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

}  // namespace tw::win32
