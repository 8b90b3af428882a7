// Names read from a folder are outside input: a Linux file name may hold a
// backslash, which the library reads as a separator. DoCopyMultiFile joins
// no such name to either folder; its copy fails with ERROR_INVALID_NAME,
// told in the failure details, and nothing outside the two folders changes.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::ScratchFolder;
using Strings = std::vector<std::string>;

// A file whose name is `name` byte for byte, which the library's own calls
// cannot make.
void WriteNamed(const std::string& folder, const std::string& name,
                const std::string& content) {
  const std::string path = tw_test::Native(folder) + "/" + name;
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(file, 0) << path;
  ASSERT_EQ(write(file, content.data(), content.size()),
            static_cast<ssize_t>(content.size()));
  close(file);
}

int CountNotice(void* context, const char*, const char*, const char*,
                const char*, unsigned) {
  ++*static_cast<int*>(context);
  return 2;  // Cancel, or No
}

TEST(EntryNamesTest, CopyOfANameHoldingABackslashFailsWithInvalidName) {
  // Each joined to "box/src" and "box/dst" as the POSIX layer reads it:
  // the victim two levels up, a file in a folder "a", a victim beside the
  // destination. (A name that starts with a dot is hidden, and not copied.)
  const Strings names{"\\..\\..\\victim.txt", "a\\b.txt",
                      "a\\..\\..\\victim.txt"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ScratchFolder data;
    const std::string src = data / "box\\src";
    const std::string dst = data / "box\\dst";
    tw_test::MakeFolder(data / "box");
    tw_test::MakeFolder(src);
    tw_test::MakeFolder(src + "\\a");
    tw_test::WriteFile(src + "\\a\\b.txt", "inside");
    tw_test::WriteFile(data / "victim.txt", "outside");
    tw_test::WriteFile(data / "box\\victim.txt", "outside");
    WriteNamed(src, name, "attack");

    int notices = 0;
    TarnwickSetNoticeHandler(CountNotice, &notices);
    errno = 0;
    const int answer = DoCopyMultiFile(dst.c_str(), src.c_str());
    const int error = errno;
    TarnwickSetNoticeHandler(nullptr, nullptr);

    EXPECT_EQ(answer, 0);
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(notices, 0);
    const TarnwickFailure* failure = TarnwickLastFailure();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->step, TARNWICK_STEP_COPY);
    EXPECT_EQ(failure->win32_error, 123u);
    EXPECT_EQ(failure->path, tw_test::Native(src) + "/" + name);
    EXPECT_EQ(failure->path2, tw_test::Native(dst) + "/" + name);
    EXPECT_EQ(tw_test::ReadFile(data / "victim.txt"), "outside");
    EXPECT_EQ(tw_test::ReadFile(data / "box\\victim.txt"), "outside");
    EXPECT_EQ(tw_test::ListNames(data.path()), (Strings{"box", "victim.txt"}));
    EXPECT_EQ(tw_test::ListNames(data / "box"),
              (Strings{"dst", "src", "victim.txt"}));
    EXPECT_TRUE(tw_test::ListNames(dst).empty());
    EXPECT_EQ(tw_test::ReadFile(src + "\\a\\b.txt"), "inside");
  }
}

}  // namespace
