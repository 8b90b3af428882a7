#include "platform/win32/win32_write_in_place.h"

#include "platform/system_error.h"
#include "platform/win32/win32_copy_data.h"
#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_last_error.h"
#include "platform/win32/win32_path_look.h"
#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_target_holder.h"

namespace tw::win32 {
namespace {

// What follows the bytes: the end of the old content, which may have been
// longer, the flush of a durable copy, and the marks, then the close.
Win32Error EndInPlace(Handle& out, const std::wstring& target,
                      const FILE_BASIC_INFO& marks, bool flush) {
  // Cut only where the old content was longer: Wine sets an end at or past
  // a file's size by writing a zero byte past it and cutting that off
  // again, and a reader meanwhile reads the new content with a zero byte
  // after it, which neither content has.
  const LARGE_INTEGER here{};
  LARGE_INTEGER end{};
  LARGE_INTEGER size{};
  if (!ActiveSystemCalls().SetFilePointerEx(out.get(), here, &end,
                                            FILE_CURRENT) ||
      !ActiveSystemCalls().GetFileSizeEx(out.get(), &size))
    return LastError();
  if (size.QuadPart > end.QuadPart &&
      !ActiveSystemCalls().SetEndOfFile(out.get()))
    return LastError();
  // A durable copy's bytes reach the disk before it answers, here as
  // before a rename: nothing else flushes a target written in place.
  if (flush && !ActiveSystemCalls().FlushFileBuffers(out.get()))
    return LastError();
  // The time and attributes in one call through the handle, as the
  // temporary took them; else the time, and the attributes by name.
  FILE_BASIC_INFO given = marks;
  if (ActiveSystemCalls().SetFileInformationByHandle(out.get(), FileBasicInfo,
                                                     &given, sizeof given))
    return out.Close() ? win32_error::kNone : LastError();
  const FILETIME written = AsFileTime(marks.LastWriteTime);
  (void)ActiveSystemCalls().SetFileTime(out.get(), nullptr, nullptr, &written);
  if (!out.Close()) return LastError();
  if (!ActiveSystemCalls().SetFileAttributesW(target.c_str(),
                                              marks.FileAttributes))
    return LastError();
  return win32_error::kNone;
}

}  // namespace

Win32Error WriteInPlace(HANDLE temporary, const std::wstring& target,
                        const FILE_BASIC_INFO& marks, bool flush) {
  Handle out(ActiveSystemCalls().CreateFileW(
      target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!out.valid()) return LastError();
  Win32Error error = Rewind(temporary);
  if (error != win32_error::kNone) return error;
  ChunkBuffer chunk;
  error = CopyData(chunk, temporary, out.get(), 0, nullptr);
  if (error != win32_error::kNone) return error;
  return EndInPlace(out, target, marks, flush);
}

Win32Error WriteToStandingReader(const std::wstring& target, HANDLE source,
                                 ChunkBuffer& chunk,
                                 const FILE_BASIC_INFO& marks, bool flush,
                                 StandingReaders& standing, bool* made) {
  *made = false;
  DWORD size = 0;
  bool whole = false;
  Win32Error error = ReadWhole(chunk, source, &size, &whole);
  if (error != win32_error::kNone) return error;
  // The read stands between the two looks, so that a brief look of
  // another's that shares everything has ended by the second.
  Handle out;
  if (whole) {
    const bool found = HolderOf(target, &out) == Holder::kStanding;
    standing.Found(found);
  }
  if (!out.valid()) return Rewind(source);
  *made = true;
  error = WriteAll(out.get(), chunk.get(), size);
  if (error != win32_error::kNone) return error;
  return EndInPlace(out, target, marks, flush);
}

}  // namespace tw::win32
