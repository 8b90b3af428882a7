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
    const char* data = buffer;
    done += got;
    while (got > 0) {
      DWORD written = 0;
      if (!ActiveSystemCalls().WriteFile(out, data, got, &written, nullptr))
        return LastError();
      if (written == 0) return win32_error::kDiskFull;
      data += written;
      got -= written;
    }
    Reach(CopyStep::kChunkWritten);
    if (progress != nullptr &&
        !progress->BytesCopied(done, total > done ? total : done))
      return win32_error::kRequestAborted;
  }
}

}  // namespace tw::win32
