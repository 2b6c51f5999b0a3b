// The extraction directory in process: where taken names go, and that links and non-directories
// are never written through. Refusing existing files is checked through the built qorUnpack.
#include "src/extractdir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/failuretext.h"
#include "tests/support/runtool.h"
#include "tests/support/tempdir.h"
#include "tests/support/testbytes.h"

namespace {

TEST(ExtractDir, TakenNamesGoIntoSubdirectoriesOfTheirOwn) {
  TempDir_t tmp;
  qorExtractDir_t dir((tmp / "out/made/with/parents").c_str(), false);
  dir.Reserve("x.ls");
  const struct {
    int index;
    const char* name;
    const char* path;
  } cases[] = {
      {0, "a.dat", "a.dat"},
      {1, "A.DAT", "0001/A.DAT"},     // letter case alone does not make a file distinct
      {2, "a.dat", "0002/a.dat"},
      {3, "0002", "0003/0002"},       // a subdirectory's name is taken as well
      {4, "x.ls", "0004/x.ls"},       // a reserved name
      {5, "0005", "0005"},
      {5, "b", "b"},
      {5, "b", "0005_1/b"},           // the entry index is taken: the next free subdirectory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(dir.Place(c.index, c.name).c_str(), c.path);
  }
  // A subdirectory is made with its file, and goes again with a file never committed.
  const std::string sub = tmp / "out/made/with/parents/0005_1";
  {
    qorExtractFile_t dropped;
    dir.Create(dropped, "0005_1/b");
    EXPECT_TRUE(Exists(sub));
  }
  EXPECT_FALSE(Exists(sub));
  qorExtractFile_t kept;
  dir.Create(kept, "0005_1/b");
  kept.Stream().WriteBuffer("b", 1);
  kept.Commit();
  EXPECT_EQ(ReadFile(sub + "/b"), "b");
}

TEST(ExtractDir, NeverWritesThroughLinksOrIntoNonDirectories) {
  TempDir_t tmp;
  tmp.Put("outside/victim", "precious");
  tmp.Put("out/keep", "");
  ASSERT_EQ(symlink((tmp / "outside/victim").c_str(), (tmp / "out/a.dat").c_str()), 0);
  ASSERT_EQ(symlink((tmp / "outside").c_str(), (tmp / "out/0001").c_str()), 0);
  // A dangling link: following it would create a file outside.
  ASSERT_EQ(symlink((tmp / "outside/planted").c_str(), (tmp / "out/c.dat").c_str()), 0);
  qorExtractDir_t dir((tmp / "out").c_str(), true);
  for (const char* name : {"a.dat", "c.dat"}) {
    qorExtractFile_t file;
    dir.Create(file, name);
    file.Stream().WriteBuffer("new", 3);
    file.Commit();
    EXPECT_EQ(ReadFile(tmp / (std::string("out/") + name)), "new");
  }
  EXPECT_EQ(ReadFile(tmp / "outside/victim"), "precious");
  EXPECT_FALSE(Exists(tmp / "outside/planted"));

  qorExtractFile_t file;
  EXPECT_EQ(FailureText([&] { dir.Create(file, "0001/b"); }),
            tmp / "out/0001: exists and is not a directory");
  EXPECT_EQ(FailureText([&] { qorExtractDir_t bad((tmp / "out/a.dat").c_str(), false); }),
            tmp / "out/a.dat: not a directory");
}

}  // namespace
