#include "platform/win32/win32_fill.h"

#include "platform/system_error.h"
#include "platform/win32/win32_copy_hooks.h"
#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {
namespace {

// The source's size for progress; 0 when it cannot be told.
std::uint64_t SizeOf(HANDLE file) {
  LARGE_INTEGER size;
  return ActiveSystemCalls().GetFileSizeEx(file, &size)
             ? static_cast<std::uint64_t>(size.QuadPart)
             : 0;
}

// What the system's copy tells its progress routine about.
struct SystemCopyProgress {
  CopyProgress* progress;
  bool made = false;
};

DWORD CALLBACK ToldBySystemCopy(LARGE_INTEGER total, LARGE_INTEGER done,
                                LARGE_INTEGER, LARGE_INTEGER, DWORD,
                                DWORD reason, HANDLE, HANDLE, LPVOID context) {
  auto& told = *static_cast<SystemCopyProgress*>(context);
  if (!told.made) {
    told.made = true;
    Reach(CopyStep::kTemporaryMade);
  }
  if (reason == CALLBACK_CHUNK_FINISHED) {
    Reach(CopyStep::kChunkWritten);
    if (told.progress != nullptr)
      told.progress->BytesCopied(static_cast<std::uint64_t>(done.QuadPart),
                                 static_cast<std::uint64_t>(total.QuadPart));
  }
  return PROGRESS_CONTINUE;
}

}  // namespace

Win32Error FillByLoop(ChunkBuffer* chunk, CopyProgress* progress, HANDLE in,
                      const std::wstring& folder_part, Temporary* made) {
  Win32Error error = made->Make(folder_part, [](const std::wstring& path) {
    return ActiveSystemCalls().CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  });
  if (error != win32_error::kNone) return error;
  Reach(CopyStep::kTemporaryMade);
  ChunkBuffer own_chunk;
  return CopyData(chunk != nullptr ? *chunk : own_chunk, in, made->handle(),
                  progress != nullptr ? SizeOf(in) : 0, progress);
}

Win32Error FillBySystemCopy(const std::wstring& existing,
                            const std::wstring& folder_part,
                            CopyProgress* progress, Temporary* made) {
  SystemCopyProgress told{progress};
  const Win32Error error =
      made->Make(folder_part, [&](const std::wstring& path) {
        if (!ActiveSystemCalls().CopyFileExW(existing.c_str(), path.c_str(),
                                             ToldBySystemCopy, &told, nullptr,
                                             COPY_FILE_FAIL_IF_EXISTS))
          return INVALID_HANDLE_VALUE;
        // Writing is for the flush, which asks for it.
        const HANDLE file = ActiveSystemCalls().CreateFileW(
            path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | SYNCHRONIZE,
            0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
          const DWORD refused = ActiveSystemCalls().GetLastError();
          RemoveTemporary(path);
          // Not taken for a name in use: this copy made it.
          ActiveSystemCalls().SetLastError(
              refused == ERROR_FILE_EXISTS ? ERROR_ACCESS_DENIED : refused);
        }
        return file;
      });
  if (error == win32_error::kNone && !told.made)
    Reach(CopyStep::kTemporaryMade);
  return error;
}

}  // namespace tw::win32
