// The POSIX backend's owners of descriptors: each closes what it holds
// exactly once, however it ends, and a listing takes its folder's
// descriptor over only once the folder is listed; and the backend opens
// and closes them through its table of calls.
#include "platform/posix/posix_descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>

#include "platform/posix/posix_leftovers.h"
#include "platform/posix/posix_search.h"
#include "platform/posix/posix_text.h"
#include "support/scratch.h"

namespace tw::posix {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int OpenFolder(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

TEST(DescriptorTest, MovedDescriptorIsClosedOnceByItsLastOwner) {
  const tw_test::ScratchFolder scratch;
  const int fd = OpenFolder(scratch.path());
  ASSERT_GE(fd, 0);
  {
    Descriptor first(fd);
    Descriptor second(std::move(first));
    EXPECT_EQ(first.get(), -1);
    Descriptor third;
    third = std::move(second);
    EXPECT_EQ(third.get(), fd);
    EXPECT_TRUE(IsOpen(fd));
  }
  EXPECT_FALSE(IsOpen(fd));
}

TEST(DescriptorTest, ListingOfWhatIsNoFolderClosesItsDescriptor) {
  const tw_test::ScratchFolder scratch;
  tw_test::WriteFile(scratch / "file", "x");
  const int fd = ::open((scratch.path() + "/file").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const FolderListing listing{Descriptor(fd)};
  EXPECT_FALSE(listing.Listed());
  EXPECT_FALSE(IsOpen(fd));
}

TEST(DescriptorTest, ListingGivesTheEntriesAndClosesTheFolderAtItsEnd) {
  const tw_test::ScratchFolder scratch;
  tw_test::WriteFile(scratch / "one", "1");
  tw_test::WriteFile(scratch / "two", "2");
  const int fd = OpenFolder(scratch.path());
  ASSERT_GE(fd, 0);
  std::set<std::string> names;
  {
    FolderListing listing{Descriptor(fd)};
    ASSERT_TRUE(listing.Listed());
    EXPECT_EQ(listing.fd(), fd);
    FolderListing moved = std::move(listing);
    EXPECT_FALSE(listing.Listed());
    while (const dirent* entry = moved.Next()) names.insert(entry->d_name);
    EXPECT_TRUE(IsOpen(fd));
  }
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "one", "two"}));
  EXPECT_FALSE(IsOpen(fd));
}

// What the swapped calls saw opened and closed.
std::multiset<int> opened;
std::multiset<int> closed;

int OpenNoted(int folder, const char* name, int flags, mode_t mode) {
  const int fd = kSystemCalls.openat(folder, name, flags, mode);
  if (fd >= 0) opened.insert(fd);
  return fd;
}

int CloseNoted(int fd) {
  closed.insert(fd);
  return kSystemCalls.close(fd);
}

int CloseListingNoted(DIR* listing) {
  closed.insert(::dirfd(listing));
  return kSystemCalls.closedir(listing);
}

// The search and the sweep of leftovers open their folders through the
// backend's table of calls, and close each one through it again.
TEST(DescriptorTest, SearchAndSweepOpenAndCloseThroughTheTable) {
  const tw_test::ScratchFolder scratch;
  tw_test::WriteFile(scratch / "one", "1");
  opened.clear();
  closed.clear();
  SystemCalls& calls = ActiveSystemCalls();
  calls.openat = OpenNoted;
  calls.close = CloseNoted;
  calls.closedir = CloseListingNoted;
  EXPECT_EQ(RemoveLeftovers(scratch.path()), 0);
  FoundEntry entry;
  const SearchStart start =
      StartSearchAt(scratch.path() + "/*", &entry, LinkPolicy::kFollow,
                    SearchDetail::kFull, ProcessRules());
  if (start.search != nullptr) CloseSearch(start.search);
  calls = kSystemCalls;
  ASSERT_NE(start.search, nullptr);
  EXPECT_GE(opened.size(), 2u);
  EXPECT_EQ(closed, opened);
}

}  // namespace
}  // namespace tw::posix
