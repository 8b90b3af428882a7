// A handle of the system's, closed when it goes.
#pragma once

#include <windows.h>

#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Gives the handle up, open, to whoever takes it.
  HANDLE Release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }
  // Answers what closing said: the last chance for a write to fail.
  bool Close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle == INVALID_HANDLE_VALUE ||
           ActiveSystemCalls().CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

}  // namespace tw::win32
