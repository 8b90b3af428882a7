// Nothing here calls the system outside the table: every listed name is in
// a comment, a literal, a member or another namespace. open(path, 0) here
/* and read(fd, buffer, size) here,
   and write(fd, data, size) here */
#include <string>

#include "table.h"

int Copy(const Calls& calls, const Calls* also, int fd) {
  const std::string text = "open(\"quoted\", 0) and fstat(fd)";
  const char letter = '(';
  const std::string raw = R"x(read(fd, "no", 1) )" write(1))x";
  struct stat status;
  if (calls.fstat(fd, &status) != 0) return -1;
  if (also->open("path", letter) < 0) return -1;
  long big = 1'000'000;  // a digit separator is no character literal
  (void)big;
  return sample::close(fd) + static_cast<int>(text.size() + raw.size());
}
