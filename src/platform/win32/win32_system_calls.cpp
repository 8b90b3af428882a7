// The system's own calls behind the backend's table (win32_system_calls.h).
#include "platform/win32/win32_system_calls.h"

#include <direct.h>
#include <io.h>

namespace tw::win32 {
namespace {

// Stores an export's address in a row, taking the pointer type from the row itself. The compiler
// cannot check that type against the export, so the alias in the header must match the real
// prototype and calling convention. A null module and a missing export both leave the row null.
template <typename Call>
void Find(HMODULE module, const char* name, Call* call) {
  *call = module == nullptr ? nullptr
                            : reinterpret_cast<Call>(reinterpret_cast<void*>(
                                  ::GetProcAddress(module, name)));
}

// Fills a table by value. The struct gives its rows no initialisers, so they start out
// indeterminate: a row added to SystemCalls must be assigned here too, or copying and calling it
// is undefined.
SystemCalls SystemsOwn() {
  SystemCalls calls;
  // Only looks up a module already loaded and adds no reference, so there is nothing to free.
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  calls.CreateFileW = ::CreateFileW;
  calls.CreateFileA = ::CreateFileA;
  calls.CloseHandle = ::CloseHandle;
  calls.ReadFile = ::ReadFile;
  calls.WriteFile = ::WriteFile;
  calls.SetFilePointerEx = ::SetFilePointerEx;
  calls.SetEndOfFile = ::SetEndOfFile;
  calls.SetFileTime = ::SetFileTime;
  calls.GetFileSizeEx = ::GetFileSizeEx;
  calls.GetFileType = ::GetFileType;
  calls.GetFileInformationByHandle = ::GetFileInformationByHandle;
  calls.GetFileInformationByHandleEx = ::GetFileInformationByHandleEx;
  calls.SetFileInformationByHandle = ::SetFileInformationByHandle;
  calls.FlushFileBuffers = ::FlushFileBuffers;
  calls.LockFileEx = ::LockFileEx;
  calls.UnlockFileEx = ::UnlockFileEx;
  calls.GetFileAttributesW = ::GetFileAttributesW;
  calls.GetFileAttributesA = ::GetFileAttributesA;
  calls.GetFileAttributesExW = ::GetFileAttributesExW;
  calls.SetFileAttributesW = ::SetFileAttributesW;
  calls.GetFullPathNameW = ::GetFullPathNameW;
  calls.CopyFileW = ::CopyFileW;
  calls.CopyFileExW = ::CopyFileExW;
  calls.MoveFileW = ::MoveFileW;
  calls.DeleteFileW = ::DeleteFileW;
  calls.RemoveDirectoryW = ::RemoveDirectoryW;
  calls.FindFirstFileW = ::FindFirstFileW;
  calls.FindNextFileW = ::FindNextFileW;
  // The one row whose name differs from its call's: a test that wants to fail FindClose swaps
  // EndSearch.
  calls.EndSearch = ::FindClose;
  calls._wmkdir = ::_wmkdir;
  calls._wunlink = ::_wunlink;
  calls._wrmdir = ::_wrmdir;
  calls._wchmod = ::_wchmod;
  // From here to RtlMultiByteToUnicodeN a row may be null, so callers must test it before the
  // call.
  Find(ntdll, "NtOpenFile", &calls.NtOpenFile);
  Find(ntdll, "NtQueryInformationFile", &calls.NtQueryInformationFile);
  Find(ntdll, "NtSetInformationFile", &calls.NtSetInformationFile);
  Find(ntdll, "NtQueryDirectoryFile", &calls.NtQueryDirectoryFile);
  Find(ntdll, "RtlNtStatusToDosError", &calls.RtlNtStatusToDosError);
  Find(ntdll, "RtlMultiByteToUnicodeN", &calls.RtlMultiByteToUnicodeN);
  calls.MultiByteToWideChar = ::MultiByteToWideChar;
  calls.WideCharToMultiByte = ::WideCharToMultiByte;
  calls.CharUpperBuffW = ::CharUpperBuffW;
  calls.IsDBCSLeadByte = ::IsDBCSLeadByte;
  calls.GetACP = ::GetACP;
  calls.GetConsoleOutputCP = ::GetConsoleOutputCP;
  calls.GetStdHandle = ::GetStdHandle;
  calls.GetConsoleMode = ::GetConsoleMode;
  calls.MessageBoxW = ::MessageBoxW;
  calls.FormatMessageA = ::FormatMessageA;
  calls.LocalFree = ::LocalFree;
  calls.GetEnvironmentVariableA = ::GetEnvironmentVariableA;
  calls.GetSystemTime = ::GetSystemTime;
  calls.CompareFileTime = ::CompareFileTime;
  calls.GetTickCount64 = ::GetTickCount64;
  calls.QueryPerformanceCounter = ::QueryPerformanceCounter;
  calls.Sleep = ::Sleep;
  calls.SwitchToThread = ::SwitchToThread;
  calls.GetCurrentProcessId = ::GetCurrentProcessId;
  calls.GetCurrentThreadId = ::GetCurrentThreadId;
  calls.GetCurrentProcess = ::GetCurrentProcess;
  calls.GetProcessTimes = ::GetProcessTimes;
  calls.OpenProcess = ::OpenProcess;
  calls.WaitForSingleObject = ::WaitForSingleObject;
  calls.RegGetValueW = ::RegGetValueW;
  calls.GetComputerNameExW = ::GetComputerNameExW;
  calls.GetModuleHandleA = ::GetModuleHandleA;
  calls.GetProcAddress = ::GetProcAddress;
  calls.GetLastError = ::GetLastError;
  calls.SetLastError = ::SetLastError;
  return calls;
}

}  // namespace

// Built once, on the first call, even when several threads arrive together; const keeps the rows
// as a reference to restore from.
const SystemCalls& DefaultSystemCalls() {
  static const SystemCalls calls = SystemsOwn();
  return calls;
}

// Hands out a changeable copy, so swapping a row leaves the defaults intact: after
// ActiveSystemCalls().WriteFile = fake, assigning DefaultSystemCalls() to the whole table undoes
// it. The table is one for the process, not one per thread, so a swapped row is seen by every
// thread's calls.
SystemCalls& ActiveSystemCalls() {
  static SystemCalls calls = DefaultSystemCalls();
  return calls;
}

}  // namespace tw::win32
