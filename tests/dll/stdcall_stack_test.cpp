// Each export called the way a stdcall host calls it, at the level of the
// machine: the arguments pushed right to left, the call, and then the stack
// pointer must be back where it was before the pushes, because the callee
// pops its own arguments. A cdecl export, or one that pops the wrong count,
// leaves the host's stack off by a few bytes and breaks it later in ways
// that are hard to trace.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dll/loaded_dll.h"
#include "gtest/gtest.h"
#include "support/box_watcher.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace tw_test {
namespace {

static_assert(sizeof(void*) == 4, "the stack probe is written for i386");

struct RawCall {
  std::uint32_t answer = 0;
  // Stack pointer after the call minus before the pushes: 0 when the callee
  // popped exactly what was pushed.
  std::int32_t stack_change = 0;
};

// Pushes `count` words, the last one first so that words[0] is the first
// argument, and calls `function`. The stack pointer is saved in EDI, which
// stdcall callees preserve, and put back before the asm ends whatever the
// callee did, so a wrong callee fails the test instead of crashing it.
__attribute__((noinline)) RawCall CallRaw(std::uintptr_t function,
                                          const std::uint32_t* words,
                                          std::uint32_t count) {
  std::uint32_t answer;
  std::uint32_t before;
  std::uint32_t after;
  __asm__ volatile(
      "movl %%esp, %%edi\n\t"
      "1:\n\t"
      "testl %%ecx, %%ecx\n\t"
      "jz 2f\n\t"
      "pushl -4(%%ebx,%%ecx,4)\n\t"
      "decl %%ecx\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "call *%%esi\n\t"
      "movl %%esp, %%edx\n\t"
      "movl %%edi, %%esp\n\t"
      : "=a"(answer), "=d"(after), "=D"(before), "+c"(count), "+S"(function),
        "+b"(words)
      :
      : "memory", "cc");
  return RawCall{answer, static_cast<std::int32_t>(after - before)};
}

std::uint32_t Word(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// Two callees of the probe's own, one of each convention, so that the probe
// is seen to tell them apart and to pass the words in order.
__attribute__((stdcall, noinline)) std::uint32_t PopsItsWords(
    std::uint32_t first, std::uint32_t second) {
  return first * 10 + second;
}

__attribute__((cdecl, noinline)) std::uint32_t LeavesItsWords(
    std::uint32_t first, std::uint32_t second) {
  return first * 10 + second;
}

TEST(StackProbe, TellsACalleeThatPopsItsWordsFromOneThatLeavesThem) {
  const std::uint32_t words[] = {1, 2};
  const RawCall pops =
      CallRaw(reinterpret_cast<std::uintptr_t>(&PopsItsWords), words, 2);
  EXPECT_EQ(pops.answer, 12u);
  EXPECT_EQ(pops.stack_change, 0);
  const RawCall leaves =
      CallRaw(reinterpret_cast<std::uintptr_t>(&LeavesItsWords), words, 2);
  EXPECT_EQ(leaves.answer, 12u);
  EXPECT_EQ(leaves.stack_change, -8);
}

class StdcallStack : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dll_.module(), nullptr)
        << "LoadLibraryA failed with " << dll_.load_error();
    MakeFolder(source_);
  }

  // Calls the export by name with `words`, expecting the answer and a
  // balanced stack, and no box: these arguments must never need one.
  void ExpectCall(const char* name, const std::vector<std::uint32_t>& words,
                  std::uint32_t expected_answer) {
    SCOPED_TRACE(std::string(name) + " with " + std::to_string(words.size()) +
                 " words");
    const FARPROC procedure = GetProcAddress(dll_.module(), name);
    ASSERT_NE(procedure, nullptr);
    RawCall raw;
    const BoxedCall boxed = CallWithBoxes([&] {
      raw = CallRaw(AddressOf(procedure), words.data(),
                    static_cast<std::uint32_t>(words.size()));
      return static_cast<std::int32_t>(raw.answer);
    });
    EXPECT_EQ(raw.stack_change, 0)
        << "the callee popped "
        << static_cast<std::int32_t>(4 * words.size()) + raw.stack_change
        << " bytes of the " << 4 * words.size() << " pushed";
    EXPECT_EQ(raw.answer, expected_answer);
    EXPECT_TRUE(boxed.boxes.empty());
  }

  LoadedDll dll_;
  ScratchFolder scratch_;
  const std::string missing_ = scratch_ / "missing\\file.txt";
  const std::string source_ = scratch_ / "empty source";
  const std::string destination_ = scratch_ / "destination";
};

TEST_F(StdcallStack, DoCheckFilePopsFourBytes) {
  ExpectCall("DoCheckFile", {Word(missing_.c_str())}, 0);
  ExpectCall("DoCheckFile", {Word(scratch_.path().c_str())}, 1);
}

// The one argument is never read: any value gives the same answer.
TEST_F(StdcallStack, DoCheckPathPopsFourBytesWhateverItsArgument) {
  for (const std::uint32_t word :
       {0u, 1u, 0xFFFFFFFFu, Word(scratch_.path().c_str())})
    ExpectCall("DoCheckPath", {word}, 1);
}

// Copying a file onto the same text answers 1 without touching anything.
TEST_F(StdcallStack, DoMoveFilePopsTwelveBytes) {
  for (const std::uint32_t unused : {0u, 0xFFFFFFFFu, Word(missing_.c_str())})
    ExpectCall("DoMoveFile",
               {Word(missing_.c_str()), Word(missing_.c_str()), unused}, 1);
}

TEST_F(StdcallStack, DoMoveMultiFilePopsSixteenBytes) {
  tarnwick::PathList none;
  const TarnwickPathArray* empty = none.Array();
  for (const std::uint32_t unused : {0u, 0xFFFFFFFFu, Word(empty)})
    ExpectCall("DoMoveMultiFile",
               {Word(scratch_.path().c_str()), unused, Word(empty), unused}, 1);
}

TEST_F(StdcallStack, DoCreateFolderPopsFourBytes) {
  ExpectCall("DoCreateFolder", {Word(scratch_.path().c_str())}, 1);
}

TEST_F(StdcallStack, DoCopyMultiFilePopsEightBytes) {
  ExpectCall("DoCopyMultiFile",
             {Word(destination_.c_str()), Word(source_.c_str())}, 1);
  EXPECT_TRUE(IsFolder(destination_));
  EXPECT_TRUE(ListNames(destination_).empty());
}

}  // namespace
}  // namespace tw_test
