// The Win32 backend's file copy, and the seam its tests reach it through:
// none of this is seen by the core, which knows only platform.h.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

namespace tw::win32 {

// CopyFileA's answers, with a target that is never half-written: the new
// content is written beside the target and takes its name only when whole.
// `progress`, when given, is told of the bytes as they are written.
std::uint32_t CopyFileReplacing(const char* existing, const char* target,
                                bool fail_if_exists,
                                CopyProgress* progress = nullptr);

// The points a copy passes, in this order; a test stops or kills a copy at
// one of them. kChunkWritten comes after every chunk of data written.
enum class CopyStep {
  kTemporaryMade,
  kChunkWritten,
  kDataWritten,
  kAttributesSet,
  kReplaced,
};

// The calls a copy makes that tests replace to fail them, and the point
// it tells as it passes each step (null: nobody listens).
struct CopyCalls {
  BOOL(WINAPI* write)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
  BOOL(WINAPI* move)(LPCWSTR, LPCWSTR, DWORD);
  void (*reached)(CopyStep);
};

// The calls the system makes, and the ones copies use now.
extern const CopyCalls kSystemCopyCalls;
CopyCalls& ActiveCopyCalls();

}  // namespace tw::win32
