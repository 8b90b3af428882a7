// A copy's bytes, from one open file to another, a chunk at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <new>

#include "platform/platform.h"

namespace tw::win32 {

// The buffer a copy reads and writes its chunks through, made at its first
// use. A batch keeps one for all of its copies: made for each copy, it
// cost a fresh mapping of 256 KiB, its pages faulted in and unmapped again,
// more than a small file's whole copy.
class ChunkBuffer {
 public:
  static constexpr DWORD kSize = 256 * 1024;
  // Null when there is no memory for it.
  char* get() {
    if (bytes_ == nullptr) bytes_.reset(new (std::nothrow) char[kSize]);
    return bytes_.get();
  }

 private:
  std::unique_ptr<char[]> bytes_;
};

// Copies from `in` to `out` through `chunk`, telling the step
// kChunkWritten after each chunk; answers 0 or the error. `progress`, when
// given, is told the bytes written, a chunk at a time; the total is the
// source's size when the copy began, or what has been written once that is
// more.
Win32Error CopyData(ChunkBuffer& chunk, HANDLE in, HANDLE out,
                    std::uint64_t total, CopyProgress* progress);

// Writes all `size` bytes of `data` to `out`; answers 0 or the error (a
// write that takes nothing is a full disk).
Win32Error WriteAll(HANDLE out, const char* data, DWORD size);

// Puts the file's position back at its start.
Win32Error Rewind(HANDLE file);

// Reads `in` from where it stands to its end into `chunk`; *size tells the
// bytes read. *whole is false when the file does not fit: the chunk is then
// full and more is left to read.
Win32Error ReadWhole(ChunkBuffer& chunk, HANDLE in, DWORD* size, bool* whole);

}  // namespace tw::win32
