// The one table through which the POSIX backend makes its system calls on
// files, folders, the terminal and other processes, as SQLite's OS layer
// keeps its aSyscall: one row for each call, named after it, so that tests
// swap a row to fail on cue, or to watch what the backend asks, and put
// kSystemCalls back. No other file of the backend calls the system itself
// (tests/lint/check_system_calls.py holds it to that). The rows are not
// meant to change while a call of the backend runs.
//
// Each answers as the system call it stands for (-1, or null, with errno on
// failure). A call on a path takes AT_FDCWD as its folder: stat is
// fstatat(AT_FDCWD, path, status, 0), lstat the same with
// AT_SYMLINK_NOFOLLOW, unlink and rmdir unlinkat, chmod fchmodat.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <termios.h>
#include <time.h>

#include <cstddef>

namespace tw::posix {

struct SystemCalls {
  // ---- A copy's own: its new file and its source, the bytes, the naming

  // a path: a copy's source, a log, the terminal, a file of /proc
  int (*open)(const char* path, int flags, mode_t mode);
  // an entry of the folder open at folder (or of a path, AT_FDCWD): the new
  // file (O_CREAT, or O_TMPFILE for one without a name) and every other
  int (*openat)(int folder, const char* name, int flags, mode_t mode);
  int (*ioctl_ficlone)(int out, int in);  // ioctl(out, FICLONE, in)
  // copy_file_range from and to both descriptors' own offsets
  ssize_t (*copy_file_range)(int in, int out, std::size_t size);
  ssize_t (*read)(int fd, void* buffer, std::size_t size);
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  // linkat of the file open at fd (AT_EMPTY_PATH) where fd is one and
  // the process may, else of existing following a link, as /proc/self/fd
  // entries need; each name in its folder (a descriptor or AT_FDCWD)
  int (*linkat)(int fd, int from_folder, const char* existing, int to_folder,
                const char* name);
  // renameat2 (renameat, where the system has no renameat2 and no flag is
  // asked), each name in its folder
  int (*renameat2)(int from_folder, const char* from, int to_folder,
                   const char* to, unsigned flags);
  // sync_file_range starting the write-out of all of fd, waiting for none
  int (*sync_file_range)(int fd);
  int (*unlink)(const char* path);  // a moved file's source
  // what makes a copy survive a power cut: a new file's data before its
  // naming, a folder's names after it, or all of a file system at once
  int (*fdatasync)(int fd);
  int (*fsync)(int fd);
  int (*syncfs)(int fd);
  void (*sync)();  // where a folder cannot be opened to be flushed

  // ---- Every other call on files and folders

  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* status);
  int (*fstatat)(int folder, const char* name, struct stat* status, int flags);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*ftruncate)(int fd, off_t size);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchmodat)(int folder, const char* name, mode_t mode, int flags);
  int (*futimens)(int fd, const struct timespec times[2]);
  int (*fcntl)(int fd, int command, int argument);  // F_SETFL
  int (*unlinkat)(int folder, const char* name, int flags);
  int (*mkdir)(const char* path, mode_t mode);
  int (*mkdirat)(int folder, const char* name, mode_t mode);
  int (*access)(const char* path, int mode);
  int (*statfs)(const char* path, struct statfs* file_system);
  // a folder's listing, which takes the folder's descriptor over
  DIR* (*fdopendir)(int fd);
  struct dirent* (*readdir)(DIR* listing);
  int (*closedir)(DIR* listing);
  // extended attributes, of an open file and of a path (lgetxattr: of a
  // link itself); a platform without them answers ENOTSUP
  ssize_t (*flistxattr)(int fd, char* names, std::size_t size);
  ssize_t (*fgetxattr)(int fd, const char* name, void* value, std::size_t size);
  int (*fsetxattr)(int fd, const char* name, const void* value,
                   std::size_t size, int flags);
  ssize_t (*getxattr)(const char* path, const char* name, void* value,
                      std::size_t size);
  ssize_t (*lgetxattr)(const char* path, const char* name, void* value,
                       std::size_t size);

  // ---- The terminal, other processes and the machine

  int (*isatty)(int fd);
  int (*tcgetattr)(int fd, struct termios* settings);
  int (*tcsetattr)(int fd, int when, const struct termios* settings);
  int (*kill)(pid_t pid, int signal);
  int (*gethostname)(char* name, std::size_t size);
};

// The system's own calls.
extern const SystemCalls kSystemCalls;

// The table the backend calls through: kSystemCalls unless a test swapped
// entries.
SystemCalls& ActiveSystemCalls();

}  // namespace tw::posix
