// The sample's table: the one source that calls the system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct Calls {
  int (*open)(const char* path, int flags);
  int (*fstat)(int fd, struct stat* status);
};

int Open(const char* path, int flags) { return ::open(path, flags); }

const Calls kCalls = {Open, ::fstat};
