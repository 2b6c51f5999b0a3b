/*
 * Splits each name into directory, base file name, base name and extension, then checks ChangeExt
 * against DefaultExt. ChangeExt always replaces the extension. DefaultExt adds one only where the
 * name has no extension, even a bare ".".
 */
#include "port/src/filename.h"

#include <gtest/gtest.h>

namespace {

TEST(PortFilename, PartsAndExtensionChanges) {
  const struct {
    const char* name;
    const char* dir;
    const char* base_file;
    const char* base_name;
    const char* ext;
    // Backslashes come back as slashes, as in D:/data/list.LB.
    const char* changed;    // ChangeExt(".LB")
    const char* defaulted;  // DefaultExt(".LB")
  } cases[] = {
      {"D:\\data\\list.txt", "D:/data/", "list.txt", "list", ".txt", "D:/data/list.LB",
       "D:/data/list.txt"},
      {"archive.tar.gz", "", "archive.tar.gz", "archive.tar", ".gz", "archive.tar.LB",
       "archive.tar.gz"},
      {"dir.old/list", "dir.old/", "list", "list", "", "dir.old/list.LB", "dir.old/list.LB"},
      {"list.", "", "list.", "list", ".", "list.LB", "list."},
      {".profile", "", ".profile", "", ".profile", ".LB", ".profile"},
      {"dir/", "dir/", "", "", "", "dir/.LB", "dir/.LB"},
      {"", "", "", "", "", ".LB", ".LB"},
      {"..", "", "..", ".", ".", "..LB", ".."},
  };
  for (const auto& c : cases) {
    PortFilename_t name(c.name);
    EXPECT_STREQ(name.GetNakedStr().c_str(), c.name);
    EXPECT_STREQ(name.GetDirName().c_str(), c.dir) << c.name;
    EXPECT_STREQ(name.GetBaseFileName().c_str(), c.base_file) << c.name;
    EXPECT_STREQ(name.GetBaseName().c_str(), c.base_name) << c.name;
    EXPECT_STREQ(name.GetExtName().c_str(), c.ext) << c.name;
    // The copy is made before ChangeExt, so both calls start from the unchanged name.
    PortFilename_t defaulted(name);
    defaulted.DefaultExt(".LB");
    // "list." and ".." keep their "." extension, so DefaultExt leaves them alone.
    EXPECT_STREQ(defaulted.GetFilename().c_str(), c.defaulted) << c.name;
    name.ChangeExt(".LB");
    EXPECT_STREQ(name.GetFilename().c_str(), c.changed) << c.name;
    // After ChangeExt the naked string is the new name too, with slashes in place of backslashes.
    EXPECT_STREQ(name.GetNakedStr().c_str(), c.changed) << c.name;
  }
}

}  // namespace
