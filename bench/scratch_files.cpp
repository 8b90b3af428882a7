/*
 * Builds the folders of test files, reads them into the page cache and clears them away. MakeFiles
 * goes through MakeFolder, FileName and WriteFile; Warm lists a folder with VisibleFiles. Failures
 * to create, write, list or stat end in Die, while RemoveTree reports nothing, so it may be called
 * on a path that does not exist.
 */
#include "scratch_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "bench_error.h"

namespace bench {
namespace {

// remove takes both files and empty folders. A nonzero answer stops the nftw walk, so the first
// entry that cannot be removed leaves the rest in place.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path) == 0 ? 0 : -1;
}

}  // namespace

void MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
    Die("mkdir " + path, errno);
}

void WriteFile(const std::string& path, std::size_t size, std::uint64_t seed) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Die("create " + path, errno);
  // One word more than the division gives, so a size below 8 still has a block: 4096 bytes give
  // 513 words, and the file goes out in one write.
  std::vector<std::uint64_t> block(std::min<std::size_t>(size, 1 << 20) / 8 +
                                   1);
  // The + 1 lets seed 0, which MakeFiles uses for its first file, start at 1: a state of 0 would
  // stay 0 through the shifts below.
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t left = size; left > 0;) {
    for (std::uint64_t& word : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      word = x;
    }
    const std::size_t chunk = std::min(left, block.size() * 8);
    if (::write(fd, block.data(), chunk) != static_cast<ssize_t>(chunk))
      Die("write " + path, errno);
    left -= chunk;
  }
  ::close(fd);
}

std::string FileName(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "f%06d.dat", index);
  return name;
}

void MakeFiles(const std::string& folder, int count, std::size_t size) {
  MakeFolder(folder);
  for (int i = 0; i < count; ++i)
    WriteFile(folder + "/" + FileName(i), size, static_cast<std::uint64_t>(i));
}

std::vector<std::string> VisibleFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) Die("opendir " + folder, errno);
  while (const dirent* entry = ::readdir(listing))
    if (entry->d_name[0] != '.' && entry->d_type == DT_REG)
      names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

// FTW_DEPTH visits a folder after its contents, so it is empty when removed; FTW_PHYS removes
// links without following them.
void RemoveTree(const std::string& path) {
  ::nftw(path.c_str(), RemoveEntry, 64, FTW_DEPTH | FTW_PHYS);
}

void Warm(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) Die("stat " + path, errno);
  if (S_ISDIR(status.st_mode)) {
    // VisibleFiles names regular files alone, so this goes one level down and leaves subfolders
    // unread.
    for (const std::string& name : VisibleFiles(path)) Warm(path + "/" + name);
    return;
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  static char buffer[1 << 20];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
  ::close(fd);
}

}  // namespace bench
