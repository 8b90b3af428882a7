/* Tarnwick: file and folder operations over narrow (ANSI, code page 936)
 * paths, for hosts written in C or C++.
 *
 * Every function runs on the caller's thread and answers 1 for success or 0
 * for failure. A few recognised failures show a modal box with a fixed
 * Simplified Chinese text; every other failure is told by the answer alone.
 * In spite of their names, DoMoveFile and DoMoveMultiFile copy: the
 * sources stay where they are.
 */
#ifndef TARNWICK_H
#define TARNWICK_H

#include <stdint.h>

#if defined(_WIN32)
#define TARNWICK_CALL __stdcall
#if defined(TARNWICK_BUILDING)
#define TARNWICK_API __declspec(dllexport)
#else
#define TARNWICK_API __declspec(dllimport)
#endif
#else
#define TARNWICK_CALL
#define TARNWICK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The host's array of strings, laid out as the 32-bit MFC string array is in
 * memory: a vtable pointer, the element pointer, the element count, the
 * capacity and the grow-by step. Each element is a string object that is a
 * single pointer to its NUL-terminated text. The library reads the pointer
 * to the elements and the count, and never writes to the array. On other
 * platforms the shape is the same with native pointer sizes. */
typedef struct TarnwickString {
  const char* text;
} TarnwickString;

typedef struct TarnwickPathArray {
  const void* vtable;
  const TarnwickString* elements;
  intptr_t count;
  intptr_t capacity;
  intptr_t grow_by;
} TarnwickPathArray;

/* 1 when at least one entry matches the path or wildcard pattern. */
TARNWICK_API int32_t TARNWICK_CALL DoCheckFile(const char* pattern);

/* Always 1; the argument is not read. */
TARNWICK_API int32_t TARNWICK_CALL DoCheckPath(intptr_t unused);

/* Copies source to the destination file, replacing it: destination first. */
TARNWICK_API int32_t TARNWICK_CALL DoMoveFile(const char* destination_file,
                                              const char* source_file,
                                              intptr_t unused);

/* Copies each listed file into the destination folder, creating it when it
 * is missing; stops at the first file that cannot be copied. */
TARNWICK_API int32_t TARNWICK_CALL
DoMoveMultiFile(const char* destination_folder, intptr_t unused1,
                const TarnwickPathArray* sources, intptr_t unused2);

/* Creates the folder and every missing folder above it. */
TARNWICK_API int32_t TARNWICK_CALL DoCreateFolder(const char* folder);

/* Copies every visible file directly in source_folder into
 * destination_folder, creating it when it is missing. */
TARNWICK_API int32_t TARNWICK_CALL
DoCopyMultiFile(const char* destination_folder, const char* source_folder);

#ifdef __cplusplus
} /* extern "C" */

#include <initializer_list>
#include <string>
#include <vector>

namespace tarnwick {

/* Builds a TarnwickPathArray from the host's own strings. The strings are
 * copied; the array stays valid while this object lives unchanged. */
class PathList {
 public:
  PathList() = default;
  PathList(std::initializer_list<std::string> paths) : paths_(paths) {}
  explicit PathList(std::vector<std::string> paths)
      : paths_(std::move(paths)) {}

  void Add(std::string path) { paths_.push_back(std::move(path)); }

  const TarnwickPathArray* Array() {
    elements_.clear();
    for (const std::string& path : paths_)
      elements_.push_back(TarnwickString{path.c_str()});
    array_.vtable = nullptr;
    array_.elements = elements_.data();
    array_.count = static_cast<intptr_t>(elements_.size());
    array_.capacity = array_.count;
    array_.grow_by = 0;
    return &array_;
  }

 private:
  std::vector<std::string> paths_;
  std::vector<TarnwickString> elements_;
  TarnwickPathArray array_{};
};

}  // namespace tarnwick
#endif /* __cplusplus */

#endif /* TARNWICK_H */
