// One call of the system that bypasses the table.
#include <sys/stat.h>

bool IsFolder(int fd) {
  struct stat status;
  return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}
