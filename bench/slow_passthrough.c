// A FUSE file system that passes every request on to a folder of this
// machine after a pause of its own, as a file system far away (a network
// share, a mount over a slow link) answers each call a round trip later.
// It makes no unnamed files and refuses a rename's flags, as many such
// file systems do. Multi-threaded, as libfuse runs by default.
//
// Usage: slow_passthrough FOLDER DELAY_MICROSECONDS MOUNTPOINT [fuse options]
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

// Both are set in main before fuse_main starts and only read afterwards, so the request threads
// share them without a lock.
static const char* backing;
static struct timespec pause_per_request;

// The request's path under the backing folder, after the pause.
static const char* Backed(const char* path, char full[PATH_MAX]) {
  // Only the calling thread sleeps, so requests served on several threads wait side by side, while
  // those made one after another add up their pauses.
  nanosleep(&pause_per_request, NULL);
  snprintf(full, PATH_MAX, "%s%s", backing, path);
  return full;
}

// Turns a system call's -1 into the negative errno that libfuse expects, and passes 0 or a byte
// count through. The call must be the last thing done before this, or errno could be another's.
static int Answer(int result) { return result < 0 ? -errno : result; }

static int DoGetattr(const char* path, struct stat* status,
                     struct fuse_file_info* file) {
  char full[PATH_MAX];
  Backed(path, full);
  // An open file is asked through its descriptor, which still works once its name is gone. Without
  // one, lstat describes a link itself, not its target.
  if (file != NULL) return Answer(fstat((int)file->fh, status));
  return Answer(lstat(full, status));
}

static int DoReaddir(const char* path, void* buffer, fuse_fill_dir_t fill,
                     off_t offset, struct fuse_file_info* file,
                     enum fuse_readdir_flags flags) {
  (void)offset;
  (void)file;
  (void)flags;
  char full[PATH_MAX];
  // One pause for the whole listing, however many entries it has.
  DIR* folder = opendir(Backed(path, full));
  if (folder == NULL) return -errno;
  const struct dirent* entry;
  while ((entry = readdir(folder)) != NULL) {
    struct stat status;
    memset(&status, 0, sizeof status);
    status.st_ino = entry->d_ino;
    // Only the inode number and the file type are known from the entry; the permission bits stay 0
    // here.
    status.st_mode = (mode_t)(DTTOIF(entry->d_type));
    // The offset of 0 tells libfuse that the listing comes whole in one call, which is why the
    // offset asked for can be ignored. A nonzero answer means the buffer takes no more.
    if (fill(buffer, entry->d_name, &status, 0, 0) != 0) break;
  }
  closedir(folder);
  return 0;
}

static int DoMkdir(const char* path, mode_t mode) {
  char full[PATH_MAX];
  return Answer(mkdir(Backed(path, full), mode));
}

static int DoUnlink(const char* path) {
  char full[PATH_MAX];
  return Answer(unlink(Backed(path, full)));
}

static int DoRmdir(const char* path) {
  char full[PATH_MAX];
  return Answer(rmdir(Backed(path, full)));
}

static int DoRename(const char* from, const char* to, unsigned int flags) {
  char full_from[PATH_MAX];
  char full_to[PATH_MAX];
  // A refusal costs the pause as well, as a far server's answer would. The comma expression sleeps
  // first and then returns -EINVAL.
  if (flags != 0) return nanosleep(&pause_per_request, NULL), -EINVAL;
  Backed(from, full_from);
  // Built by hand, since a second call of Backed would pause again: one request, one pause. DoLink
  // does the same.
  snprintf(full_to, PATH_MAX, "%s%s", backing, to);
  return Answer(rename(full_from, full_to));
}

static int DoLink(const char* from, const char* to) {
  char full_from[PATH_MAX];
  char full_to[PATH_MAX];
  Backed(from, full_from);
  snprintf(full_to, PATH_MAX, "%s%s", backing, to);
  return Answer(link(full_from, full_to));
}

static int DoChmod(const char* path, mode_t mode, struct fuse_file_info* file) {
  char full[PATH_MAX];
  Backed(path, full);
  if (file != NULL) return Answer(fchmod((int)file->fh, mode));
  return Answer(chmod(full, mode));
}

static int DoChown(const char* path, uid_t user, gid_t group,
                   struct fuse_file_info* file) {
  char full[PATH_MAX];
  Backed(path, full);
  if (file != NULL) return Answer(fchown((int)file->fh, user, group));
  return Answer(lchown(full, user, group));
}

static int DoTruncate(const char* path, off_t size,
                      struct fuse_file_info* file) {
  char full[PATH_MAX];
  Backed(path, full);
  if (file != NULL) return Answer(ftruncate((int)file->fh, size));
  return Answer(truncate(full, size));
}

static int DoUtimens(const char* path, const struct timespec times[2],
                     struct fuse_file_info* file) {
  char full[PATH_MAX];
  Backed(path, full);
  if (file != NULL) return Answer(futimens((int)file->fh, times));
  // Without a descriptor a link's own times are set, in line with lstat and lchown in the other
  // handlers.
  return Answer(utimensat(AT_FDCWD, full, times, AT_SYMLINK_NOFOLLOW));
}

static int DoCreate(const char* path, mode_t mode,
                    struct fuse_file_info* file) {
  char full[PATH_MAX];
  const int fd = open(Backed(path, full), file->flags, mode);
  if (fd < 0) return -errno;
  // The descriptor travels in file->fh: the reads, writes and syncs that follow use it, and
  // DoRelease closes it. DoOpen stores its own the same way.
  file->fh = (uint64_t)fd;
  return 0;
}

static int DoOpen(const char* path, struct fuse_file_info* file) {
  char full[PATH_MAX];
  const int fd = open(Backed(path, full), file->flags);
  if (fd < 0) return -errno;
  file->fh = (uint64_t)fd;
  return 0;
}

static int DoRead(const char* path, char* buffer, size_t size, off_t offset,
                  struct fuse_file_info* file) {
  char full[PATH_MAX];
  Backed(path, full);
  // pread takes its offset with the call and leaves the descriptor's position alone, so threads
  // reading one open file do not disturb each other; pwrite does the same in DoWrite.
  return Answer((int)pread((int)file->fh, buffer, size, offset));
}

static int DoWrite(const char* path, const char* data, size_t size,
                   off_t offset, struct fuse_file_info* file) {
  char full[PATH_MAX];
  Backed(path, full);
  return Answer((int)pwrite((int)file->fh, data, size, offset));
}

static int DoStatfs(const char* path, struct statvfs* status) {
  char full[PATH_MAX];
  return Answer(statvfs(Backed(path, full), status));
}

static int DoFlush(const char* path, struct fuse_file_info* file) {
  (void)file;
  char full[PATH_MAX];
  // Called for its pause alone. A flush comes with each close of a descriptor, so closing a file
  // on the mount costs a round trip although nothing is passed on.
  Backed(path, full);
  return 0;
}

static int DoRelease(const char* path, struct fuse_file_info* file) {
  (void)path;
  // Comes once, after the last use of the open file, so the descriptor is closed exactly once.
  // There is no pause here, as DoFlush has already charged for the close.
  close((int)file->fh);
  return 0;
}

static int DoFsync(const char* path, int data_only,
                   struct fuse_file_info* file) {
  char full[PATH_MAX];
  Backed(path, full);
  // data_only asks for the contents without metadata that is not needed to read them back, which
  // is what fdatasync does.
  return Answer(data_only ? fdatasync((int)file->fh) : fsync((int)file->fh));
}

static void* DoInit(struct fuse_conn_info* connection,
                    struct fuse_config* config) {
  (void)connection;
  // Makes libfuse report the inode numbers that DoGetattr and DoReaddir fill in, in place of
  // numbers of its own.
  config->use_ino = 1;
  return NULL;
}

static const struct fuse_operations kOperations = {
    .getattr = DoGetattr,
    .mkdir = DoMkdir,
    .unlink = DoUnlink,
    .rmdir = DoRmdir,
    .rename = DoRename,
    .link = DoLink,
    .chmod = DoChmod,
    .chown = DoChown,
    .truncate = DoTruncate,
    .open = DoOpen,
    .read = DoRead,
    .write = DoWrite,
    .statfs = DoStatfs,
    .flush = DoFlush,
    .release = DoRelease,
    .fsync = DoFsync,
    .readdir = DoReaddir,
    .init = DoInit,
    .create = DoCreate,
    .utimens = DoUtimens,
};

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr,
            "usage: slow_passthrough FOLDER DELAY_MICROSECONDS MOUNTPOINT "
            "[fuse options]\n");
    return 2;
  }
  // Give an absolute path: libfuse moves the process to the root folder before it serves requests,
  // and Backed would resolve a relative one from there.
  backing = argv[1];
  const long delay = strtol(argv[2], NULL, 10);
  // tv_nsec has to stay below a second, hence the split: 2000 gives 0 s and 2000000 ns, 1500000
  // gives 1 s and 500000000 ns.
  pause_per_request.tv_sec = delay / 1000000;
  pause_per_request.tv_nsec = (delay % 1000000) * 1000;
  // What fuse_main reads: the program's name, the mount point, the rest.
  argv[2] = argv[0];
  // Skipping two words hides FOLDER and the delay from libfuse: with four arguments it sees two,
  // the program's name and the mount point. The delay's slot now holds the name, so the delay must
  // be parsed before that.
  return fuse_main(argc - 2, argv + 2, &kOperations, NULL);
}
