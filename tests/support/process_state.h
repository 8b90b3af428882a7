// The parts of the test process's own state that the library reads or
// leaves: environment variables, the thread's error slot, and standard
// error, each with the system's own calls.
#pragma once

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace tw_test {

// Sets (or, with null, removes) a variable while it lives; the old value
// comes back at the end.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    const char* old = Get(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    Set(name, value);
  }
  ~ScopedVariable() { Set(name_.c_str(), had_ ? old_.c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  static const char* Get(const char* name) {
#if defined(_WIN32)
    static thread_local char value[4096];
    const DWORD size = GetEnvironmentVariableA(name, value, sizeof value);
    return size > 0 && size < sizeof value ? value : nullptr;
#else
    return getenv(name);
#endif
  }
  static void Set(const char* name, const char* value) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name, value);
#else
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
#endif
  }
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// The calling thread's error slot: GetLastError() on Windows, errno
// natively.
inline long ErrorSlot() {
#if defined(_WIN32)
  return static_cast<long>(GetLastError());
#else
  return errno;
#endif
}

inline void SetErrorSlot(long value) {
#if defined(_WIN32)
  SetLastError(static_cast<DWORD>(value));
#else
  errno = static_cast<int>(value);
#endif
}

// Standard error goes to a file while it lives; Text() reads what came.
class CapturedStandardError {
 public:
  explicit CapturedStandardError(const std::string& file) : file_(file) {
    std::fflush(stderr);
#if defined(_WIN32)
    saved_ = GetStdHandle(STD_ERROR_HANDLE);
    capture_ =
        CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, capture_);
#else
    saved_ = dup(STDERR_FILENO);
    const int capture = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(capture, STDERR_FILENO);
    close(capture);
#endif
  }
  ~CapturedStandardError() { Restore(); }
  CapturedStandardError(const CapturedStandardError&) = delete;
  CapturedStandardError& operator=(const CapturedStandardError&) = delete;

  std::string Text() {
    Restore();
    std::string text;
    if (std::FILE* in = std::fopen(file_.c_str(), "rb")) {
      char chunk[512];
      std::size_t got;
      while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        text.append(chunk, got);
      std::fclose(in);
    }
    return text;
  }

 private:
  void Restore() {
#if defined(_WIN32)
    if (capture_ == INVALID_HANDLE_VALUE) return;
    SetStdHandle(STD_ERROR_HANDLE, saved_);
    CloseHandle(capture_);
    capture_ = INVALID_HANDLE_VALUE;
#else
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
#endif
  }

  std::string file_;
#if defined(_WIN32)
  HANDLE saved_ = INVALID_HANDLE_VALUE;
  HANDLE capture_ = INVALID_HANDLE_VALUE;
#else
  int saved_ = -1;
#endif
};

}  // namespace tw_test
