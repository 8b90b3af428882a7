// The directory search on real folders: the entries and attributes it
// lists, how patterns match, and a search that goes on while its entries go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/platform.h"
#include "unit/posix_world.h"

namespace tw {
namespace {

using posix_test::Host;
using posix_test::Windows;
using posix_test::WorldTest;

// ---- Directory search -----------------------------------------------------

using Listing = std::map<std::string, std::uint32_t>;

// Every entry a search gives, or nullopt when StartSearch finds none. A name
// given twice shows as a count in the name. With unread, the names of the
// entries whose marks were left unread go there.
std::optional<Listing> Search(FileSystem& platform, const std::string& pattern,
                              SearchDetail detail = SearchDetail::kFull,
                              std::set<std::string>* unread = nullptr) {
  // One FoundEntry serves the whole search: StartSearch fills it with the first entry and each
  // NextEntry call fills it again, so its name and attributes are copied out before moving on.
  FoundEntry entry;
  SearchHandle* search =
      platform
          .StartSearch(pattern.c_str(), &entry, tw::LinkPolicy::kFollow, detail)
          .search;
  // A null handle means nothing matched, so there is no search to end. Past this point the listing
  // holds at least one entry, and an empty Listing is never returned.
  if (search == nullptr) return std::nullopt;
  Listing listing;
  do {
    // The length comes from the entry. A second "x" is stored as "x(again)" and a third as
    // "x(again)(again)", so a repeated entry makes the comparison with the expected map fail
    // instead of vanishing in it.
    std::string name(entry.name, entry.name_length);
    while (listing.count(name) != 0) name += "(again)";
    listing[name] = entry.attributes;
    if (entry.marks_unread && unread != nullptr) unread->insert(name);
  } while (platform.NextEntry(search, &entry));
  platform.EndSearch(search);
  return listing;
}

TEST_F(WorldTest, ListingGivesEveryEntryWithItsAttributes) {
  // The folder above the test's own is not set up here, so its write bit is read first: ".." is
  // expected as 0x10 when its owner may write there and as 0x11 when not.
  struct stat parent;
  ASSERT_EQ(::stat(H("..").c_str(), &parent), 0);
  // The values are sums of bits: 0x10 for a folder, 0x400 for a link, 0x1 for read-only and 0x2
  // for hidden. A link adds those of its target, so link_to_folder is 0x400 + 0x10 and
  // link_to_readonly 0x400 + 0x1, while a dangling link has 0x400 alone.
  Listing expected = {
      {".", 0x10},
      {"..", 0x10u | ((parent.st_mode & S_IWUSR) == 0 ? 0x1u : 0u)},
      {"file.txt", 0},
      {"other.txt", 0},
      {"hardlink", 0},
      {"readonly.txt", 0x1},
      {".hidden.txt", 0x2},
      {"marked.txt", marks_supported_ ? 0x2u : 0u},
      {"folder", 0x10},
      {"nonempty", 0x10},
      {"rofolder", 0x11},
      {"link_to_file", 0x400},
      {"link_to_folder", 0x410},
      {"link_to_readonly", 0x401},
      {"dangling", 0x400},
      {"fifo", 0},
  };
  EXPECT_EQ(Search(platform_, W("*")), expected);
  // "*.*" has to give names without a dot too, such as folder and fifo.
  EXPECT_EQ(Search(platform_, W("*.*")), expected);
}

// Listed for their kinds, plain files and folders come with their kind and
// a hiding name only, and say so; links and the other kinds are examined as
// in a full listing.
TEST_F(WorldTest, ListingForKindsLeavesOnlyTheMarksOfFilesAndFoldersUnread) {
  // Against the full listing, readonly.txt, rofolder and marked.txt lose their marks, while
  // .hidden.txt keeps 0x2 because its name alone tells it. link_to_readonly keeps 0x401, since
  // links are still examined.
  const Listing expected = {
      {".", 0x10},
      {"..", 0x10},
      {"file.txt", 0},
      {"other.txt", 0},
      {"hardlink", 0},
      {"readonly.txt", 0},
      {".hidden.txt", 0x2},
      {"marked.txt", 0},
      {"folder", 0x10},
      {"nonempty", 0x10},
      {"rofolder", 0x10},
      {"link_to_file", 0x400},
      {"link_to_folder", 0x410},
      {"link_to_readonly", 0x401},
      {"dangling", 0x400},
      {"fifo", 0},
  };
  std::set<std::string> unread;
  EXPECT_EQ(Search(platform_, W("*"), SearchDetail::kKinds, &unread), expected);
  // The four links and the fifo must be absent here: their attributes were read in full, so a
  // caller need not ask for them again.
  EXPECT_EQ(unread, (std::set<std::string>{".", "..", "file.txt", "other.txt",
                                           "hardlink", "readonly.txt",
                                           ".hidden.txt", "marked.txt",
                                           "folder", "nonempty", "rofolder"}));
}

struct ExactCase {
  const char* label;
  const char* name;
  std::uint32_t attributes;
};

// GoogleTest finds this by argument lookup and prints the label for a case instead of its raw
// bytes.
void PrintTo(const ExactCase& c, std::ostream* out) { *out << c.label; }

const ExactCase kExactCases[] = {
    {"File", "file.txt", 0},
    {"Hidden", ".hidden.txt", 0x2},
    {"Folder", "folder", 0x10},
    {"LinkToFolder", "link_to_folder", 0x410},
    {"DanglingLink", "dangling", 0x400},
};

// WorldTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ExactSearchTest : public WorldTest,
                        public ::testing::WithParamInterface<ExactCase> {};

TEST_P(ExactSearchTest, FindsThatOneEntry) {
  const ExactCase& c = GetParam();
  // The whole map is compared, so a further entry fails as well. For link_to_folder the answer is
  // the link itself and not what the folder holds.
  EXPECT_EQ(Search(platform_, W(c.name)), (Listing{{c.name, c.attributes}}));
}

INSTANTIATE_TEST_SUITE_P(Entries, ExactSearchTest,
                         ::testing::ValuesIn(kExactCases),
                         [](const auto& param) { return param.param.label; });

TEST_F(WorldTest, SearchFindsNothingWithoutAName) {
  // Besides missing names, these cover a missing folder, a pattern that ends in either separator
  // although the folder exists, and a name that differs only in case.
  for (const std::string& pattern :
       {W("missing.txt"), W("nofolder\\*"), W("folder\\"), W("folder/"),
        W("nothing*"), W("FILE.TXT")}) {
    FoundEntry entry;
    EXPECT_EQ(platform_
                  .StartSearch(pattern.c_str(), &entry, tw::LinkPolicy::kFollow,
                               tw::SearchDetail::kFull)
                  .search,
              nullptr)
        << pattern;
  }
}

struct PatternCase {
  const char* label;
  const char* pattern;
  std::set<std::string> names;  // empty: StartSearch finds none
};

void PrintTo(const PatternCase& c, std::ostream* out) { *out << c.label; }

// A pattern must cover the whole name, so "*.tar" does not take data.tar.gz. The entries "." and
// ".." are matched like other names: "?" takes "." but not "..", and ".*" takes both.
const PatternCase kPatternCases[] = {
    {"Star",
     "*",
     {".", "..", "README", "a.txt", "ab.txt", "b.TXT", "data.tar.gz", "x"}},
    {"StarDotStarTakesNamesWithoutDot",
     "*.*",
     {".", "..", "README", "a.txt", "ab.txt", "b.TXT", "data.tar.gz", "x"}},
    {"Extension", "*.txt", {"a.txt", "ab.txt"}},
    {"ExtensionIsCaseSensitive", "*.TXT", {"b.TXT"}},
    {"OneCharacter", "?.txt", {"a.txt"}},
    {"TwoCharacters", "??.txt", {"ab.txt"}},
    {"QuestionMarkAlone", "?", {".", "x"}},
    {"LastExtension", "*.gz", {"data.tar.gz"}},
    {"InnerExtensionIsNoMatch", "*.tar", {}},
    {"Prefix", "R*", {"README"}},
    {"Suffix", "*E", {"README"}},
    {"Dots", ".*", {".", ".."}},
    {"ExactName", "README", {"README"}},
    {"ExactNameIsCaseSensitive", "readme", {}},
    {"NoMatch", "q*", {}},
};

class PatternSearchTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternSearchTest, ListsTheMatchingNames) {
  const PatternCase& c = GetParam();
  tw_test::ScratchFolder temp;
  for (const char* name :
       {"README", "a.txt", "ab.txt", "b.TXT", "data.tar.gz", "x"})
    tw_test::WriteFile(Host(temp.path(), name), name);
  // Stops here if writing a file recorded a failure, so that the search is not judged on an
  // incomplete folder.
  ASSERT_FALSE(HasFailure());
  const std::optional<Listing> listing =
      Search(NativeFileSystem(), Windows(temp.path(), c.pattern));
  if (c.names.empty()) {
    EXPECT_FALSE(listing.has_value());
    return;
  }
  ASSERT_TRUE(listing.has_value());
  // Only names count here. A name given twice still fails, as its "(again)" form is not among the
  // expected ones.
  std::set<std::string> names;
  for (const auto& [name, attributes] : *listing) names.insert(name);
  EXPECT_EQ(names, c.names);
}

INSTANTIATE_TEST_SUITE_P(Patterns, PatternSearchTest,
                         ::testing::ValuesIn(kPatternCases),
                         [](const auto& param) { return param.param.label; });

TEST(PosixPlatformTest, SearchOfTheRootListsTheRoot) {
  const std::optional<Listing> listing = Search(NativeFileSystem(), "\\*");
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(listing->count("."), 1u);
  // What the root holds differs between machines, so each listed name is checked against the disk
  // instead. With 20 entries including "." and "..", real must be 18 for the sum below to match.
  std::size_t real = 0;
  for (const auto& [name, attributes] : *listing)
    if (name != "." && name != ".." && tw_test::Exists("/" + name)) ++real;
  EXPECT_GT(real, 0u);
  EXPECT_EQ(real + listing->count(".") + listing->count(".."), listing->size());
}

TEST_F(WorldTest, RelativePatternSearchesTheCurrentFolder) {
  // The current folder belongs to the whole process. An open descriptor leads back to it without
  // needing its path.
  const int previous = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(previous, 0);
  ASSERT_EQ(::chdir(root_.c_str()), 0);
  const std::optional<Listing> exact = Search(platform_, "file.txt");
  const std::optional<Listing> wild = Search(platform_, "*.txt");
  const std::optional<Listing> below = Search(platform_, "nonempty\\*.txt");
  // The way back comes before the results are compared, and as EXPECT, so a failure still reaches
  // the close and later tests do not start in root_.
  EXPECT_EQ(::fchdir(previous), 0);
  ::close(previous);
  EXPECT_EQ(exact, (Listing{{"file.txt", 0}}));
  EXPECT_EQ(wild, (Listing{{"file.txt", 0},
                           {"other.txt", 0},
                           {"readonly.txt", 1},
                           {".hidden.txt", 2},
                           {"marked.txt", marks_supported_ ? 2u : 0u}}));
  // The name comes without the folder part of the pattern.
  EXPECT_EQ(below, (Listing{{"child.txt", 0}}));
}

// A caller deletes each entry as it gets it, and some it has not got yet;
// the search must still give every other entry, once each.
TEST(PosixPlatformTest, SearchGoesOnWhileEntriesAreDeleted) {
  tw_test::ScratchFolder temp;
  std::set<std::string> all;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "f" + std::to_string(100 + i);
    tw_test::WriteFile(Host(temp.path(), name), name);
    all.insert(name);
  }
  ASSERT_FALSE(HasFailure());
  FileSystem& platform = NativeFileSystem();
  // A multiset keeps repeats, which the size check at the end needs.
  std::multiset<std::string> given;
  std::set<std::string> deleted_ahead;
  FoundEntry entry;
  SearchHandle* search =
      platform
          .StartSearch(Windows(temp.path(), "f*").c_str(), &entry,
                       tw::LinkPolicy::kFollow, tw::SearchDetail::kFull)
          .search;
  ASSERT_NE(search, nullptr);
  do {
    const std::string name(entry.name, entry.name_length);
    given.insert(name);
    EXPECT_EQ(platform.RemoveFile(Windows(temp.path(), name).c_str()),
              win32_error::kNone);
    // True only in the first pass, while the search still has the other entries ahead of it.
    if (given.size() == 1) {
      // Every third of the names not given yet goes before the search
      // reaches it.
      int n = 0;
      // n advances only for names other than the current one. Of the 59 others, those counted 0,
      // 3, up to 57 are removed, which makes 20 and leaves 40 names to be given, the first
      // included.
      for (const std::string& other : all)
        if (other != name && n++ % 3 == 0) {
          ASSERT_EQ(::unlink(Host(temp.path(), other).c_str()), 0);
          deleted_ahead.insert(other);
        }
    }
  } while (platform.NextEntry(search, &entry));
  platform.EndSearch(search);

  std::set<std::string> expected;
  for (const std::string& name : all)
    if (deleted_ahead.count(name) == 0) expected.insert(name);
  // The sets show that no name is missing and that none deleted ahead was given; the sizes then
  // show that none came twice.
  EXPECT_EQ(std::set<std::string>(given.begin(), given.end()), expected);
  EXPECT_EQ(given.size(), expected.size()) << "a name was given twice";
}

}  // namespace
}  // namespace tw
