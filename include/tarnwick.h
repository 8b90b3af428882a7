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

/* ---------------------------------------------------------------------
 * The extended API: native builds only (libtarnwick.so). Tarnwick.dll
 * exports exactly the six functions above and nothing else; a Windows host
 * reads the cause of a failure from GetLastError and from TARNWICK_LOG.
 * ------------------------------------------------------------------- */
#if !defined(_WIN32)

/* The step of an export that failed. */
typedef enum TarnwickStep {
  TARNWICK_STEP_NONE = 0,          /* no failure recorded */
  TARNWICK_STEP_ARGUMENTS = 1,     /* a null text, array or element, or an
                                      empty folder text */
  TARNWICK_STEP_COPY = 2,          /* the copy of one file (path -> path2) */
  TARNWICK_STEP_CREATE_FOLDER = 3, /* making a folder or one of its parents */
  TARNWICK_STEP_SEARCH = 4,        /* listing a folder or matching a pattern */
  TARNWICK_STEP_REFUSED = 5        /* a rule of the library's own, no OS call */
} TarnwickStep;

/* Which of a failure's paths its cause is about. */
typedef enum TarnwickSide {
  TARNWICK_SIDE_BOTH = 0,     /* the step as a whole: a copy's data (a full
                                 disk), or a refusal of the library's own */
  TARNWICK_SIDE_PATH = 1,     /* path: a copy's source, the folder made,
                                 the pattern searched */
  TARNWICK_SIDE_PATH2 = 2,    /* path2: a copy's target */
  TARNWICK_SIDE_SAME_FILE = 3 /* a copy's target is its source */
} TarnwickSide;

/* The last failure of the calling thread. Every pointer stays valid until
 * the same thread's next call of any Tarnwick function. */
typedef struct TarnwickFailure {
  const char* export_name; /* "DoMoveMultiFile", ... */
  TarnwickStep step;
  const char* path;     /* the first path of the step as the OS saw it
                           (for TARNWICK_STEP_ARGUMENTS, the name of
                           the argument: null, or an empty folder) */
  const char* path2;    /* the second one (a copy's target), or "" */
  uint32_t win32_error; /* the Windows-numbered error, 0 if none */
  int native_errno;     /* the operating system's errno, 0 if none */
  const char* message;  /* a readable sentence in the locale's charset */
  TarnwickSide side;    /* which path failed (added after the fields
                           above, which keep their places) */
  /* The GBK text of the last notice the call showed (as a notice handler
   * gets it) and its English meaning, or "" for both (added last). */
  const char* notice;
  const char* notice_meaning;
} TarnwickFailure;

/* The failure of the calling thread's last export call that answered 0, or
 * null when that call answered 1 (or none was made yet). The same cause is
 * in errno when the export returns. A refusal of the library's own, with no
 * system call failing, has the number that fits it: ENOENT (and
 * ERROR_PATH_NOT_FOUND) for a one-letter folder taken for a drive, EINVAL
 * for a null argument, ENOENT (and ERROR_PATH_NOT_FOUND) for an empty
 * folder text, which names no folder here, EISDIR for a folder where a
 * file is copied to or from, ENOTSUP for a source that is a pipe or a
 * device. The message reads as cp's, naming the side that failed: "cannot
 * stat 'nope.txt': No such file or directory", "cannot create regular file
 * 'nodir/a.txt': ...", "'x' and 'y' are the same file", "'dir' is a
 * folder", and "cannot copy 'in/a' to 'out/a': No space left on device"
 * when the cause is the copy's as a whole. Names holding control bytes are
 * quoted as a shell reads them back ('a'$'\n''b'). */
TARNWICK_API const TarnwickFailure* TarnwickLastFailure(void);

/* Called instead of the terminal prompt for every notice and question,
 * whatever TARNWICK_NOTICES says.
 * caption and text are the GBK bytes the box would show; the *_locale
 * texts are the same converted to the locale's charset. style is 1
 * (OK/Cancel) or 4 (Yes/No); the answer is a button: 1 OK, 2 Cancel, 6 Yes,
 * 7 No. One handler for the process; null restores the default.
 * Either handler may call the library: the call it is made within keeps
 * its own failure, errno and count of files. The setters return at once,
 * and a call already under way on another thread may still call the
 * handler they replaced until it returns: a host that frees what a handler
 * uses sets it with a release function (the Ex setters below). */
typedef int (*TarnwickNoticeHandler)(void* context, const char* caption,
                                     const char* text,
                                     const char* caption_locale,
                                     const char* text_locale, unsigned style);
TARNWICK_API void TarnwickSetNoticeHandler(TarnwickNoticeHandler handler,
                                           void* context);

/* How the notices that no handler takes are shown, for the whole process
 * and over TARNWICK_NOTICES: "box" (the terminal prompt, whether or not
 * anyone is at the terminal), "stderr" (one line on stderr, answered at
 * once) or "none". Null, or any other word, gives the choice back to
 * TARNWICK_NOTICES and then to the default: the prompt when stdin and
 * stderr are both terminals, the stderr line otherwise. */
TARNWICK_API void TarnwickSetNoticeMode(const char* mode);

/* Progress of DoMoveFile, DoMoveMultiFile and DoCopyMultiFile. The paths
 * are spelled as the OS was given them, as in TarnwickFailure. */
typedef struct TarnwickProgress {
  const char* source;
  const char* target;
  uint64_t file_bytes_done; /* of the file being copied */
  uint64_t file_bytes_total;
  uint64_t files_done; /* files finished so far in this call */
  int64_t files_total; /* files in the call, or -1 when not known */
  int file_finished;   /* 1 on the one call made when a file is done */
} TarnwickProgress;

/* One handler for the process; null (the default) turns progress off and
 * keeps the copy on its fastest path. */
typedef void (*TarnwickProgressHandler)(void* context,
                                        const TarnwickProgress* progress);
TARNWICK_API void TarnwickSetProgressHandler(TarnwickProgressHandler handler,
                                             void* context);

/* Handlers the host is told it may free, and copies it may stop.
 * A handler set with a release function is held by every call that may
 * call it; once it is replaced (or cleared) and the last such call has let
 * go of it, release(context) is called, once, on the thread that let go
 * last: the setter's own when no call held it, or the thread of that call,
 * after the handler has returned for the last time. Until then the handler
 * and its context must stay valid; after it, the library never calls them
 * again. release may be null, and is not called for a null handler. */
typedef void (*TarnwickRelease)(void* context);

TARNWICK_API void TarnwickSetNoticeHandlerEx(TarnwickNoticeHandler handler,
                                             void* context,
                                             TarnwickRelease release);

/* What a TarnwickProgressHandlerEx answers. */
typedef enum TarnwickProgressAnswer {
  TARNWICK_PROGRESS_CONTINUE = 0,
  /* Stops the call, as CopyFileEx's PROGRESS_CANCEL: the file being copied
   * is removed (an existing target keeps its old content), the files
   * copied before it stay, and the call answers 0 with win32_error
   * ERROR_REQUEST_ABORTED (1235) and errno ECANCELED. Answered on the call
   * that tells a file finished, it keeps that file and stops the call
   * before the next one. */
  TARNWICK_PROGRESS_STOP = 1
} TarnwickProgressAnswer;

typedef int (*TarnwickProgressHandlerEx)(void* context,
                                         const TarnwickProgress* progress);
TARNWICK_API void TarnwickSetProgressHandlerEx(
    TarnwickProgressHandlerEx handler, void* context, TarnwickRelease release);

/* A stop asked from outside the call: from another thread, or from a
 * signal handler (a Ctrl-C). Once *flag is not 0, the calling thread's
 * calls stop before their next file as TARNWICK_PROGRESS_STOP stops them
 * (a copy told to a progress handler stops at its next piece; one without
 * is not cut short). Set per thread, for the calls it makes from then on;
 * null (the default) for none. The library only reads *flag, which must
 * stay valid until it is replaced; the host sets and clears it with a
 * single store. */
TARNWICK_API void TarnwickSetStopFlag(const volatile int* flag);

/* Whether the copies of DoMoveFile, DoMoveMultiFile and DoCopyMultiFile
 * survive a power cut. On (1), each new file's data is on the disk before
 * it takes its target's name, so that a cut at any instant leaves every
 * target whole, old or new, and every copy of a call that answered 1 is on
 * the disk with its name. Off (0), the copies are as cp's: a cut soon
 * after may leave targets empty. -1 (the default) gives the choice back to
 * TARNWICK_DURABLE ("0" off, "1" on) and then to the default, which is on
 * for every file system that keeps its files on a disk (tmpfs and ramfs
 * keep them in memory, and flush nothing). For the whole process, taken by
 * the calls that begin after it. */
TARNWICK_API void TarnwickSetDurable(int durable);

#endif /* !_WIN32 */

#ifdef __cplusplus
} /* extern "C" */

#include <initializer_list>
#include <string>
#include <utility>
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
