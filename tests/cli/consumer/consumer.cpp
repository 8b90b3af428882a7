// Built against the installed header and library alone: three calls that
// need nothing set up, and exit status 0 when each answers 1.
#include <cstdio>

#include "tarnwick.h"

int main(int /*argc*/, char** argv) {
  tarnwick::PathList nothing;
  const int answers[] = {
      DoCheckFile(argv[0]),
      DoCheckPath(0),
      DoMoveMultiFile(".", 0, nothing.Array(), 0),
  };
  int ones = 0;
  for (const int answer : answers) ones += answer == 1;
  std::printf("%d of 3 calls answered 1\n", ones);
  return ones == 3 ? 0 : 1;
}
