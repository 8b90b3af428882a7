// The DLL's own cost under Wine: DoCopyMultiFile against the loop a host
// would write for itself, FindFirstFileA and CopyFileA, in one process and
// in turns, the order rotating from run to run. Prints the median seconds
// of each as "library S" and "loop S", and the lowest and highest of the
// rounds' ratios (the library's time over the loop's in the same round) as
// "ratios LOW HIGH".
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using CopyMultiFile = std::int32_t(__stdcall*)(const char*, const char*);

bool CopyLoop(const std::string& target, const std::string& source) {
  if (!CreateDirectoryA(target.c_str(), nullptr)) return false;
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((source + "\\*.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool copied = true;
  do {
    if ((found.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)) != 0)
      continue;
    copied = CopyFileA((source + "\\" + found.cFileName).c_str(),
                       (target + "\\" + found.cFileName).c_str(), FALSE) != 0;
  } while (copied && FindNextFileA(search, &found));
  FindClose(search);
  return copied;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: wine_copy_bench SOURCE TARGETS RUNS\n");
    return 2;
  }
  const std::string source = argv[1];
  const std::string targets = argv[2];
  const int runs = std::atoi(argv[3]);
  if (runs < 1) {
    std::fprintf(stderr, "wine_copy_bench: RUNS must be 1 or more\n");
    return 2;
  }
  const HMODULE dll = LoadLibraryA("Tarnwick.dll");
  const FARPROC found =
      dll != nullptr ? GetProcAddress(dll, "DoCopyMultiFile") : nullptr;
  if (found == nullptr) {
    std::fprintf(stderr, "wine_copy_bench: no DoCopyMultiFile\n");
    return 1;
  }
  const auto copy_multi_file =
      reinterpret_cast<CopyMultiFile>(reinterpret_cast<void (*)()>(found));
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> seconds[2];
  for (int run = 0; run < runs; ++run) {
    for (int turn = 0; turn < 2; ++turn) {
      const int which = (turn + run) % 2;
      const std::string target =
          targets + (which == 0 ? "\\lib" : "\\loop") + std::to_string(run);
      LARGE_INTEGER start;
      LARGE_INTEGER end;
      QueryPerformanceCounter(&start);
      const bool copied =
          which == 0 ? copy_multi_file(target.c_str(), source.c_str()) == 1
                     : CopyLoop(target, source);
      QueryPerformanceCounter(&end);
      if (!copied) {
        std::fprintf(stderr, "wine_copy_bench: copy into %s failed\n",
                     target.c_str());
        return 1;
      }
      seconds[which].push_back(
          static_cast<double>(end.QuadPart - start.QuadPart) /
          static_cast<double>(frequency.QuadPart));
    }
  }
  std::vector<double> ratios;
  for (std::size_t run = 0; run < seconds[0].size(); ++run)
    ratios.push_back(seconds[0][run] / seconds[1][run]);
  std::sort(ratios.begin(), ratios.end());
  std::printf("library %.6f\nloop %.6f\nratios %.3f %.3f\n", Median(seconds[0]),
              Median(seconds[1]), ratios.front(), ratios.back());
  return 0;
}
