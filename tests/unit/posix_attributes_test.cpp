// The attributes the POSIX backend gives entries, the hidden marks it reads,
// and the write bit MakeWritable gives back, on real folders.
#include "platform/posix/posix_attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "unit/posix_world.h"

namespace tw {
namespace {

using posix_test::PermissionsOf;
using posix_test::WorldTest;

// ---- MakeWritable ---------------------------------------------------------

struct WritableCase {
  const char* label;
  const char* path;
  mode_t initial;  // 0: left as the world has it
  // The error number, 0 for success; 2 is ENOENT on POSIX systems.
  int expected;
  const char* changed;  // whose permissions to look at afterwards, if any
  mode_t after;
};

// GoogleTest finds this by argument-dependent lookup and prints the label where it would otherwise
// dump the bytes of the struct.
void PrintTo(const WritableCase& c, std::ostream* out) { *out << c.label; }

// The owner's write bit, 0200, is added and the other bits stay: 0555 becomes 0755 and 0444
// becomes 0644, while 0640 already has it. Through a link the change reaches the file it points
// to.
const WritableCase kWritableCases[] = {
    {"ReadOnlyFolderKeepsSearchBits", "rofolder", 0555, 0, "rofolder", 0755},
    {"OwnerOnlyFolderKeepsSearchBit", "folder", 0500, 0, "folder", 0700},
    {"ReadOnlyFile", "readonly.txt", 0444, 0, "readonly.txt", 0644},
    {"WritableFileUnchanged", "file.txt", 0640, 0, "file.txt", 0640},
    {"ThroughLink", "link_to_readonly", 0, 0, "readonly.txt", 0644},
    {"MissingIs2", "missing.txt", 0, 2, nullptr, 0},
};

class MakeWritableTest : public WorldTest,
                         public ::testing::WithParamInterface<WritableCase> {};

TEST_P(MakeWritableTest, AddsOwnerWriteOnly) {
  const WritableCase& c = GetParam();
  if (c.initial != 0) {
    // If the starting mode cannot be set, the comparison further down would say nothing about
    // MakeWritable, so the test stops here.
    ASSERT_EQ(::chmod(H(c.path).c_str(), c.initial), 0);
  }
  EXPECT_EQ(ErrorNumber(platform_.MakeWritable(W(c.path).c_str()).error),
            c.expected);
  if (c.changed != nullptr) {
    EXPECT_EQ(PermissionsOf(H(c.changed)), c.after);
  }
}

// The labels serve as test names unchanged, so they may hold only letters, digits and underscores
// and must differ from one another.
INSTANTIATE_TEST_SUITE_P(Cases, MakeWritableTest,
                         ::testing::ValuesIn(kWritableCases),
                         [](const auto& param) { return param.param.label; });

// ---- QueryAttributes ------------------------------------------------------

struct QueryCase {
  const char* label;
  const char* path;
  StatusQuery expected;
  std::uint32_t attributes;
  // The row depends on a hidden mark stored as an extended attribute, which not all file systems
  // support.
  bool needs_marks;
};

void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.label; }

// The numbers are Windows attribute bits: 0x1 read-only, 0x2 hidden, 0x10 folder, 0x400 reparse
// point. A link carries 0x400 together with the bits of what it points to, so a link to a folder
// gives 0x410 and one to a read-only file 0x401. A link whose target is missing counts as not
// found.
const QueryCase kQueryCases[] = {
    {"File", "file.txt", StatusQuery::kFound, 0, false},
    {"Folder", "folder", StatusQuery::kFound, 0x10, false},
    {"FolderWithTrailingSeparator", "folder\\", StatusQuery::kFound, 0x10,
     false},
    {"ReadOnlyFile", "readonly.txt", StatusQuery::kFound, 0x1, false},
    {"ReadOnlyFolder", "rofolder", StatusQuery::kFound, 0x11, false},
    {"DotHidden", ".hidden.txt", StatusQuery::kFound, 0x2, false},
    {"MarkedHidden", "marked.txt", StatusQuery::kFound, 0x2, true},
    {"LinkToFolder", "link_to_folder", StatusQuery::kFound, 0x410, false},
    {"LinkToFile", "link_to_file", StatusQuery::kFound, 0x400, false},
    {"LinkToReadOnlyFile", "link_to_readonly", StatusQuery::kFound, 0x401,
     false},
    {"Missing", "missing.txt", StatusQuery::kNotFound, 0, false},
    {"MissingFolder", "nofolder\\missing.txt", StatusQuery::kNotFound, 0,
     false},
    {"DanglingLink", "dangling", StatusQuery::kNotFound, 0, false},
};

class QueryAttributesTest : public WorldTest,
                            public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryAttributesTest, Answers) {
  const QueryCase& c = GetParam();
  if (c.needs_marks && !marks_supported_)
    GTEST_SKIP() << "no user extended attributes on this file system";
  // A start value that no row expects: if the query answered kFound without storing anything, even
  // the plain file with 0 would fail.
  std::uint32_t attributes = 0xDEAD;
  EXPECT_EQ(platform_.QueryAttributes(W(c.path).c_str(), &attributes),
            c.expected);
  // For a missing entry the value is left unchecked, so callers should not rely on it.
  if (c.expected == StatusQuery::kFound) {
    EXPECT_EQ(attributes, c.attributes);
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, QueryAttributesTest,
                         ::testing::ValuesIn(kQueryCases),
                         [](const auto& param) { return param.param.label; });

// The number needs its 0x or 0X prefix and at least one hex digit; other texts give 0, the same as
// no attributes. Parsing ends at a zero byte, and the explicit length of 7 is there to keep that
// byte and the two after it in the view.
TEST(PosixPlatformTest, ParseDosAttributes) {
  const std::pair<std::string_view, std::uint32_t> cases[] = {
      {"0x2", 0x2},
      {"0x22", 0x22},
      {"0X6", 0x6},
      {"0x20", 0x20},
      {std::string_view("0x22\0\x01\x02", 7), 0x22},
      {"2", 0},
      {"0x", 0},
      {"0xzz", 0},
      {"", 0},
  };
  for (const auto& [value, attributes] : cases)
    EXPECT_EQ(posix::ParseDosAttributes(value), attributes) << value;
}

}  // namespace
}  // namespace tw
