// `tarnwick`: a command line over the library's exported operations. The
// narrow main() is deliberate: on Windows its arguments arrive in the ANSI
// code page, the bytes the library expects.
#include <cstdio>

#include "cli/commands.h"
#include "cli/library_loader.h"
#include "cli/system.h"

int main(int argc, char** argv) {
  return tarnwick_cli::RunCommand(
      argc, argv,
      tarnwick_cli::Io{stdout, stderr, tarnwick_cli::LoadExports,
                       tarnwick_cli::IsTerminal, stdin});
}
