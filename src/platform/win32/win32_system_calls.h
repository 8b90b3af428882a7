// The one table through which the Win32 backend calls the system, one row
// per call by its name, as SQLite's OS layer keeps its aSyscall: a test
// swaps a row to fail that call on cue, or to watch what the backend asks,
// and puts DefaultSystemCalls() back. No file of the backend calls the
// system but through ActiveSystemCalls(); rows are not meant to change while
// a call of the backend runs.
//
// Each row answers as the call it is named after. The ntdll rows are found
// at run time in the module every process has, so that the DLL imports
// nothing new; a row the system lacks is null, and its callers take the way
// they take without it.
#pragma once

#include <windows.h>
#include <winternl.h>

namespace tw::win32 {

using NtOpenFileCall = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*,
                                    IO_STATUS_BLOCK*, ULONG share,
                                    ULONG options);
using NtFileInformationCall = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*,
                                           ULONG length, ULONG kind);
using NtQueryDirectoryFileCall =
    LONG(NTAPI*)(HANDLE, HANDLE event, void* apc, void* apc_context,
                 IO_STATUS_BLOCK*, void* buffer, ULONG length, ULONG kind,
                 BOOLEAN single, UNICODE_STRING* mask, BOOLEAN restart);
using RtlNtStatusToDosErrorCall = ULONG(NTAPI*)(LONG);
using RtlMultiByteToUnicodeNCall = LONG(NTAPI*)(WCHAR*, ULONG, ULONG*,
                                                const char*, ULONG);

struct SystemCalls {
  // ---- Open files: their bytes, their information, their end
  decltype(&::CreateFileW) CreateFileW;
  decltype(&::CreateFileA) CreateFileA;  // the log, by its ANSI name
  decltype(&::CloseHandle) CloseHandle;
  decltype(&::ReadFile) ReadFile;
  decltype(&::WriteFile) WriteFile;
  decltype(&::SetFilePointerEx) SetFilePointerEx;
  decltype(&::SetEndOfFile) SetEndOfFile;
  decltype(&::SetFileTime) SetFileTime;
  decltype(&::GetFileSizeEx) GetFileSizeEx;
  decltype(&::GetFileType) GetFileType;
  decltype(&::GetFileInformationByHandle) GetFileInformationByHandle;
  decltype(&::GetFileInformationByHandleEx) GetFileInformationByHandleEx;
  // a file's time and attributes (FileBasicInfo), and its rename
  // (FileRenameInfo)
  decltype(&::SetFileInformationByHandle) SetFileInformationByHandle;
  decltype(&::FlushFileBuffers) FlushFileBuffers;
  decltype(&::LockFileEx) LockFileEx;
  decltype(&::UnlockFileEx) UnlockFileEx;

  // ---- Paths: status, copy, rename, removal, listing
  decltype(&::GetFileAttributesW) GetFileAttributesW;
  decltype(&::GetFileAttributesA) GetFileAttributesA;
  decltype(&::GetFileAttributesExW) GetFileAttributesExW;
  decltype(&::SetFileAttributesW) SetFileAttributesW;
  decltype(&::GetFullPathNameW) GetFullPathNameW;
  decltype(&::CopyFileW) CopyFileW;
  decltype(&::CopyFileExW) CopyFileExW;
  decltype(&::MoveFileW) MoveFileW;
  decltype(&::DeleteFileW) DeleteFileW;
  decltype(&::RemoveDirectoryW) RemoveDirectoryW;
  decltype(&::FindFirstFileW) FindFirstFileW;
  decltype(&::FindNextFileW) FindNextFileW;
  decltype(&::FindClose) EndSearch;

  // ---- The runtime's calls on paths, which answer with errno
  int (*_wmkdir)(const wchar_t*);
  int (*_wunlink)(const wchar_t*);
  int (*_wrmdir)(const wchar_t*);
  int (*_wchmod)(const wchar_t*, int);

  // ---- ntdll's, on a folder held open and its entries
  NtOpenFileCall NtOpenFile;
  NtFileInformationCall NtQueryInformationFile;
  NtFileInformationCall NtSetInformationFile;
  NtQueryDirectoryFileCall NtQueryDirectoryFile;
  RtlNtStatusToDosErrorCall RtlNtStatusToDosError;
  // how the ANSI file calls decode their names
  RtlMultiByteToUnicodeNCall RtlMultiByteToUnicodeN;

  // ---- Text: code pages and case
  decltype(&::MultiByteToWideChar) MultiByteToWideChar;
  decltype(&::WideCharToMultiByte) WideCharToMultiByte;
  decltype(&::CharUpperBuffW) CharUpperBuffW;
  decltype(&::IsDBCSLeadByte) IsDBCSLeadByte;
  decltype(&::GetACP) GetACP;
  decltype(&::GetConsoleOutputCP) GetConsoleOutputCP;

  // ---- The user: standard error, the console, boxes, messages
  decltype(&::GetStdHandle) GetStdHandle;
  decltype(&::GetConsoleMode) GetConsoleMode;
  decltype(&::MessageBoxW) MessageBoxW;
  decltype(&::FormatMessageA) FormatMessageA;
  decltype(&::LocalFree) LocalFree;

  // ---- The process, the machine, the clock, the thread's error slot
  decltype(&::GetEnvironmentVariableA) GetEnvironmentVariableA;
  decltype(&::GetSystemTime) GetSystemTime;
  decltype(&::CompareFileTime) CompareFileTime;
  decltype(&::GetTickCount64) GetTickCount64;
  decltype(&::QueryPerformanceCounter) QueryPerformanceCounter;
  decltype(&::Sleep) Sleep;
  decltype(&::SwitchToThread) SwitchToThread;
  decltype(&::GetCurrentProcessId) GetCurrentProcessId;
  decltype(&::GetCurrentThreadId) GetCurrentThreadId;
  decltype(&::GetCurrentProcess) GetCurrentProcess;
  decltype(&::GetProcessTimes) GetProcessTimes;
  decltype(&::OpenProcess) OpenProcess;
  decltype(&::WaitForSingleObject) WaitForSingleObject;
  decltype(&::RegGetValueW) RegGetValueW;
  decltype(&::GetComputerNameExW) GetComputerNameExW;
  decltype(&::GetModuleHandleA) GetModuleHandleA;
  decltype(&::GetProcAddress) GetProcAddress;
  decltype(&::GetLastError) GetLastError;
  decltype(&::SetLastError) SetLastError;
};

// The system's own calls. A function rather than a constant: the rows are
// the addresses of imported functions, known only once the DLL is loaded,
// and other files' statics may need them before this file's are made.
const SystemCalls& DefaultSystemCalls();

// The table the backend calls through: DefaultSystemCalls() unless a test
// swapped rows.
SystemCalls& ActiveSystemCalls();

}  // namespace tw::win32
