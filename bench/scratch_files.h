// The files the cases copy: made, read into the page cache and removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

void MakeFolder(const std::string& path);
// size bytes of a pseudo-random stream that seed picks, so no file system
// can deduplicate or compress them away.
void WriteFile(const std::string& path, std::size_t size, std::uint64_t seed);
// count files of size bytes, named f000000.dat upwards.
void MakeFiles(const std::string& folder, int count, std::size_t size);
// The names of the visible regular files in a folder, as listed.
std::vector<std::string> VisibleFiles(const std::string& folder);
void RemoveTree(const std::string& path);
// Reads every byte once, so that each contender finds the sources cached.
void Warm(const std::string& path);

}  // namespace bench
