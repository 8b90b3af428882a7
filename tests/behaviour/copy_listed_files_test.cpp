#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "behaviour/expect_boxes.h"
#include "gtest/gtest.h"
#include "support/box_watcher.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

// The host's array as its class library lays it out: five words of the
// pointer's size (the table pointer, the element pointer, then the count,
// the capacity and the grow-by step as pointer-sized integers), so twenty
// bytes for a 32-bit host and forty for a 64-bit one; each element is one
// pointer to its text.
struct HostArrayLayout {
  std::size_t word;  // the size of a pointer
  std::size_t elements;
  std::size_t count;
  std::size_t capacity;
  std::size_t grow_by;
  std::size_t size;
};
constexpr HostArrayLayout kHostArray32 = {4, 4, 8, 12, 16, 20};
constexpr HostArrayLayout kHostArray64 = {8, 8, 16, 24, 32, 40};

constexpr bool HeaderHasLayout(const HostArrayLayout& layout) {
  return sizeof(void*) == layout.word &&
         offsetof(TarnwickPathArray, vtable) == 0 &&
         offsetof(TarnwickPathArray, elements) == layout.elements &&
         offsetof(TarnwickPathArray, count) == layout.count &&
         offsetof(TarnwickPathArray, capacity) == layout.capacity &&
         offsetof(TarnwickPathArray, grow_by) == layout.grow_by &&
         sizeof(TarnwickPathArray) == layout.size &&
         sizeof(TarnwickString) == layout.word;
}
constexpr const HostArrayLayout& kThisHostsArray =
    sizeof(void*) == 8 ? kHostArray64 : kHostArray32;
static_assert(HeaderHasLayout(kThisHostsArray),
              "the header's array is laid out as this size of host's");

using tw_test::BoxedCall;
using tw_test::ScratchFolder;
using Strings = std::vector<std::string>;

BoxedCall MoveMultiFile(const std::string& destination,
                        tarnwick::PathList& list, intptr_t unused1 = 0,
                        intptr_t unused2 = 0,
                        const std::vector<tw_test::Press>& presses = {}) {
  const TarnwickPathArray* array = list.Array();
  return tw_test::CallWithBoxes(
      [&] {
        return DoMoveMultiFile(destination.c_str(), unused1, array, unused2);
      },
      presses);
}

class DoMoveMultiFileTest : public testing::Test {
 protected:
  DoMoveMultiFileTest() {
    tw_test::MakeFolder(data / "in");
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      tw_test::WriteFile(data / "in\\" + name, name);
  }
  ScratchFolder data;
};

TEST_F(DoMoveMultiFileTest, CopiesEachFileUnderItsNameIntoANewFolder) {
  const std::string out = data / "new\\out";
  for (const std::string& destination : {out, out + "\\", out + "\\\\\\"}) {
    SCOPED_TRACE(destination);
    tw_test::RemoveTree(data / "new");
    tarnwick::PathList list{data / "in\\a.txt", data / "in\\b.txt"};
    const BoxedCall call = MoveMultiFile(destination, list, 7, -1);
    EXPECT_EQ(call.answer, 1);
    EXPECT_TRUE(call.boxes.empty());
    EXPECT_EQ(tw_test::ListNames(out), (Strings{"a.txt", "b.txt"}));
    EXPECT_EQ(tw_test::ReadFile(out + "\\b.txt"), "b.txt");
  }
  EXPECT_EQ(tw_test::ListNames(data / "in"),
            (Strings{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(DoMoveMultiFileTest, EmptyListAnswersOneAfterMakingTheDestination) {
  tarnwick::PathList list;
  EXPECT_EQ(MoveMultiFile(data / "out", list).answer, 1);
  EXPECT_TRUE(tw_test::IsFolder(data / "out"));
}

TEST_F(DoMoveMultiFileTest, MissingFirstSourceStopsBeforeTheOthers) {
  tarnwick::PathList list{data / "in\\missing", data / "in\\a.txt",
                          data / "in\\b.txt"};
  const BoxedCall call =
      MoveMultiFile(data / "out", list, 0, 0,
                    {tw_test::Press::Key(tw_test::Button::kCancel)});
  EXPECT_EQ(call.answer, 0);
  tw_test::ExpectNotices(call, {tw_test::kSourceNotFound});
  EXPECT_TRUE(tw_test::ListNames(data / "out").empty());
}

TEST_F(DoMoveMultiFileTest, CopiesBeforeAFailureStay) {
  tarnwick::PathList list{data / "in\\a.txt", data / "in\\b.txt",
                          data / "in\\gone"};
  const BoxedCall call = MoveMultiFile(data / "out", list);
  EXPECT_EQ(call.answer, 0);
  tw_test::ExpectNotices(call, {tw_test::kSourceNotFound});
  EXPECT_EQ(tw_test::ListNames(data / "out"), (Strings{"a.txt", "b.txt"}));
}

TEST_F(DoMoveMultiFileTest, SameNameFromTwoFoldersLastOneWins) {
  tw_test::MakeFolder(data / "other");
  tw_test::WriteFile(data / "other\\a.txt", "second");
  tarnwick::PathList list{data / "in\\a.txt", data / "other\\a.txt"};
  EXPECT_EQ(MoveMultiFile(data / "out", list).answer, 1);
  EXPECT_EQ(tw_test::ReadFile(data / "out\\a.txt"), "second");
}

TEST_F(DoMoveMultiFileTest, ElementAlreadyInTheDestinationIsSkipped) {
  tarnwick::PathList list{data / "in\\a.txt", data / "in\\b.txt"};
  const BoxedCall call = MoveMultiFile(data / "in\\", list);
  EXPECT_EQ(call.answer, 1);
  EXPECT_TRUE(call.boxes.empty());
  EXPECT_EQ(tw_test::ReadFile(data / "in\\a.txt"), "a.txt");
}

TEST_F(DoMoveMultiFileTest, ElementsWithoutANameFail) {
  for (const std::string& element : {data / "in\\", std::string()}) {
    SCOPED_TRACE(element);
    tarnwick::PathList list{element, data / "in\\a.txt"};
    const BoxedCall call = MoveMultiFile(data / "out", list);
    EXPECT_EQ(call.answer, 0);
    EXPECT_FALSE(tw_test::Exists(data / "out\\a.txt"));
  }
}

TEST_F(DoMoveMultiFileTest, DestinationThatIsAFileFails) {
  tw_test::WriteFile(data / "out", "a file");
  tarnwick::PathList list{data / "in\\a.txt"};
  EXPECT_EQ(MoveMultiFile(data / "out", list).answer, 0);
  EXPECT_EQ(tw_test::ReadFile(data / "out"), "a file");
}

TEST_F(DoMoveMultiFileTest, ReadOnlyTargetShowsTheTargetNotice) {
  if (tw_test::kWindowsBuild)
    GTEST_SKIP() << "Wine replaces read-only targets when run as root";
  tw_test::MakeFolder(data / "out");
  tw_test::WriteFile(data / "out\\b.txt", "old");
  tw_test::SetReadOnly(data / "out\\b.txt", true);
  tarnwick::PathList list{data / "in\\a.txt", data / "in\\b.txt",
                          data / "in\\c.txt"};
  const BoxedCall call = MoveMultiFile(data / "out", list);
  EXPECT_EQ(call.answer, 0);
  tw_test::ExpectNotices(call, {tw_test::kTargetDenied});
  EXPECT_EQ(tw_test::ListNames(data / "out"), (Strings{"a.txt", "b.txt"}));
  EXPECT_EQ(tw_test::ReadFile(data / "out\\b.txt"), "old");
}

// An array laid out by hand as the host's string array object is in memory:
// a vtable, the elements, the count, a larger capacity and a grow-by step.
// Elements past the count are never read.
TEST_F(DoMoveMultiFileTest, ReadsTheHostsArrayThroughItsLayout) {
  static const int kVtable[4] = {};
  const std::string a = data / "in\\a.txt";
  const std::string c = data / "in\\c.txt";
  // Not const, so that nothing read back below may be taken as known.
  TarnwickString elements[3] = {{a.c_str()}, {c.c_str()}, {nullptr}};
  TarnwickPathArray array{kVtable, elements, 2, 8, 4};
  // The array is read back where the call ran (natively a forked child, whose
  // memory the test never sees): every field, every element pointer and
  // every text as the host laid them down.
  constexpr std::int32_t kArrayChanged = 100;
  const BoxedCall call = tw_test::CallWithBoxes([&] {
    const std::int32_t answer =
        DoMoveMultiFile((data / "out").c_str(), 0, &array, 0);
    const bool untouched =
        array.vtable == kVtable && array.elements == elements &&
        array.count == 2 && array.capacity == 8 && array.grow_by == 4 &&
        elements[0].text == a.c_str() && elements[1].text == c.c_str() &&
        elements[2].text == nullptr && a == data / "in\\a.txt" &&
        c == data / "in\\c.txt";
    return untouched ? answer : kArrayChanged + answer;
  });
  EXPECT_EQ(call.answer, 1)
      << "more than " << kArrayChanged << ": the call changed the array";
  EXPECT_EQ(tw_test::ListNames(data / "out"), (Strings{"a.txt", "c.txt"}));
}

// The same array built word by word from the layout above rather than
// through the header's structure: the library must find the elements and
// the count where a host of this size keeps them. The element past the
// count names a missing file; read, it would fail the call.
TEST_F(DoMoveMultiFileTest, ReadsTheHostsArrayWordByWord) {
  static const int kVtable[4] = {};
  const std::string a = data / "in\\a.txt";
  const std::string b = data / "in\\b.txt";
  const std::string missing = data / "in\\missing.txt";
  const char* elements[] = {b.c_str(), a.c_str(), missing.c_str()};
  static_assert(sizeof elements[0] == kThisHostsArray.word);
  const auto word = [](const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
  };
  const std::uintptr_t words[] = {word(kVtable), word(elements), 2, 3, 16};
  alignas(TarnwickPathArray) unsigned char bytes[kThisHostsArray.size] = {};
  const std::size_t offsets[] = {
      0, kThisHostsArray.elements, kThisHostsArray.count,
      kThisHostsArray.capacity, kThisHostsArray.grow_by};
  for (std::size_t i = 0; i < std::size(words); ++i)
    std::memcpy(bytes + offsets[i], &words[i], kThisHostsArray.word);
  const auto* array = reinterpret_cast<const TarnwickPathArray*>(bytes);
  const BoxedCall call = tw_test::CallWithBoxes(
      [&] { return DoMoveMultiFile((data / "out").c_str(), 0, array, 0); });
  EXPECT_EQ(call.answer, 1);
  EXPECT_TRUE(call.boxes.empty());
  EXPECT_EQ(tw_test::ListNames(data / "out"), (Strings{"a.txt", "b.txt"}));
}

}  // namespace
