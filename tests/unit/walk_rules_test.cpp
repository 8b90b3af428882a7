/*
 * Checks how a folder walk sorts a listed entry from its name, its attributes and the kind of
 * entries the walk takes. A table of cases is run through FateOf under one fixed set of text rules
 * defined here.
 */
#include "core/walk_rules.h"

#include "gtest/gtest.h"

namespace {

using tw::EntryFate;
using tw::WalkTakes;

// GBK lead bytes, and the backslash alone separating: the DLL's rules.
class GbkBackslashRules final : public tw::TextRules {
 public:
  bool IsLeadByte(unsigned char byte) const override {
    return byte >= 0x81 && byte <= 0xFE;
  }
  // Unlike the POSIX rules, these do not count the forward slash as a separator.
  bool IsSeparator(char byte) const override { return byte == '\\'; }
};

struct FateCase {
  WalkTakes takes;
  const char* name;
  std::uint32_t attributes;
  EntryFate fate;
};

constexpr std::uint32_t kFolder = tw::attribute::kDirectory;
constexpr std::uint32_t kHidden = tw::attribute::kHidden;

// "lnk/victim" is refused although the rules above separate on the backslash alone, so a slash in
// a name is refused whatever they say. In "\xD5\x5C.txt" the byte 0xD5 is a lead byte, so the 0x5C
// after it belongs to the character and the name stays one component.
const FateCase kFateCases[] = {
    {WalkTakes::kVisibleFiles, "a.txt", 0, EntryFate::kTaken},
    {WalkTakes::kVisibleFiles, "a.txt", tw::attribute::kReadOnly,
     EntryFate::kTaken},
    {WalkTakes::kVisibleFiles, "h.txt", kHidden, EntryFate::kPassedOver},
    {WalkTakes::kVisibleFiles, "sub", kFolder, EntryFate::kPassedOver},
    {WalkTakes::kVisibleFolders, "sub", kFolder, EntryFate::kTaken},
    {WalkTakes::kVisibleFolders, "sub", kFolder | kHidden,
     EntryFate::kPassedOver},
    {WalkTakes::kVisibleFolders, "a.txt", 0, EntryFate::kPassedOver},
    {WalkTakes::kEverything, "h.txt", kHidden, EntryFate::kTaken},
    {WalkTakes::kEverything, ".", kFolder, EntryFate::kPassedOver},
    {WalkTakes::kEverything, "..", kFolder, EntryFate::kPassedOver},
    // A name is looked at only once its entry is taken.
    {WalkTakes::kVisibleFiles, "..\\x", kHidden, EntryFate::kPassedOver},
    {WalkTakes::kVisibleFiles, "..\\x", 0, EntryFate::kNotOneComponent},
    {WalkTakes::kVisibleFiles, "lnk/victim", 0, EntryFate::kNotOneComponent},
    {WalkTakes::kEverything, "", 0, EntryFate::kNotOneComponent},
    // A GBK character whose trail byte is 0x5C is no separator.
    {WalkTakes::kVisibleFiles, "\xD5\x5C.txt", 0, EntryFate::kTaken},
};

TEST(WalkRules, EachListedEntryIsTakenPassedOverOrRefusedByItsName) {
  const GbkBackslashRules rules;
  for (const FateCase& row : kFateCases) {
    // Adds the row's name to a failure, which would otherwise point at the same line for every
    // row.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(tw::FateOf(row.takes, row.name, row.attributes, rules), row.fate);
  }
}

}  // namespace
