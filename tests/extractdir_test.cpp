// The extraction directory in process: where taken names go, missing parents made, and a
// subdirectory made for a file that is never committed removed again. Links, non-directories
// and existing files are checked through the built qorUnpack in tests/cli/cases.
#include "src/extractdir.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/tempdir.h"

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

}  // namespace
