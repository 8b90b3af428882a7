/*
 * Moves file content between handles the caller opened and must close. CopyData streams a source
 * of any length, handing each chunk to WriteAll, while ReadWhole gathers a file into the one chunk
 * if it fits. Both start at the handle's current position, so a second pass over the same file
 * needs Rewind first.
 */
#include "platform/win32/win32_copy_data.h"

#include "platform/system_error.h"
#include "platform/win32/win32_copy_hooks.h"
#include "platform/win32/win32_last_error.h"
#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {

Win32Error CopyData(ChunkBuffer& chunk, HANDLE in, HANDLE out,
                    std::uint64_t total, CopyProgress* progress) {
  char* const buffer = chunk.get();
  if (buffer == nullptr) return win32_error::kNotEnoughMemory;
  std::uint64_t done = 0;
  for (;;) {
    DWORD got = 0;
    if (!ActiveSystemCalls().ReadFile(in, buffer, ChunkBuffer::kSize, &got,
                                      nullptr))
      return LastError();
    if (got == 0) return win32_error::kNone;
    done += got;
    const Win32Error error = WriteAll(out, buffer, got);
    if (error != win32_error::kNone) return error;
    Reach(CopyStep::kChunkWritten);
    // The total told is never below done: a source that grew from 100 to 150 bytes reports 150 of
    // 150. A false answer stops the copy, leaving what was written in `out`.
    if (progress != nullptr &&
        !progress->BytesCopied(done, total > done ? total : done))
      return win32_error::kRequestAborted;
  }
}

Win32Error WriteAll(HANDLE out, const char* data, DWORD size) {
  // WriteFile may take fewer bytes than asked, so each turn resumes at the first unwritten byte.
  while (size > 0) {
    DWORD written = 0;
    if (!ActiveSystemCalls().WriteFile(out, data, size, &written, nullptr))
      return LastError();
    if (written == 0) return win32_error::kDiskFull;
    data += written;
    size -= written;
  }
  return win32_error::kNone;
}

Win32Error Rewind(HANDLE file) {
  const LARGE_INTEGER start{};
  return ActiveSystemCalls().SetFilePointerEx(file, start, nullptr, FILE_BEGIN)
             ? win32_error::kNone
             : LastError();
}

Win32Error ReadWhole(ChunkBuffer& chunk, HANDLE in, DWORD* size, bool* whole) {
  char* const buffer = chunk.get();
  if (buffer == nullptr) return win32_error::kNotEnoughMemory;
  *size = 0;
  *whole = false;
  for (;;) {
    DWORD got = 0;
    // Full, the chunk asks for one byte more than it holds, to tell a file
    // of exactly its size from a longer one.
    char spare = 0;
    char* const into = *size < ChunkBuffer::kSize ? buffer + *size : &spare;
    const DWORD room =
        *size < ChunkBuffer::kSize ? ChunkBuffer::kSize - *size : 1;
    if (!ActiveSystemCalls().ReadFile(in, into, room, &got, nullptr))
      return LastError();
    if (got == 0) {
      *whole = true;
      return win32_error::kNone;
    }
    // A file of kSize + 1 bytes ends here: its last byte went to `spare`, is not counted in *size,
    // and has moved the file position past the chunk's content.
    if (into == &spare) return win32_error::kNone;
    *size += got;
  }
}

}  // namespace tw::win32
