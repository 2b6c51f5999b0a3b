// TempDir_t: a private directory for one test or one fuzz process, made by mkdtemp and removed
// with everything in it; and whole-file reads and writes. Shared by tests/ and fuzz/, so it does
// without gtest: a failure to set up throws std::runtime_error.
#ifndef TESTS_SUPPORT_TEMPDIR_H
#define TESTS_SUPPORT_TEMPDIR_H

#include <set>
#include <string>

// Every path below aDir, relative to it; a directory's ends in '/'. Links are not followed.
std::set<std::string> ListTree(const std::string& aDir);

class TempDir_t {
 public:
  TempDir_t();   // under $TMPDIR, else /tmp
  ~TempDir_t();  // removes the directory and everything in it
  TempDir_t(const TempDir_t&) = delete;
  TempDir_t& operator=(const TempDir_t&) = delete;

  const std::string& Path() const { return path; }
  std::string operator/(const std::string& aRelative) const { return path + "/" + aRelative; }
  void Put(const std::string& aRelative, const std::string& aBytes) const;  // makes directories
  // Removes everything inside, directories that a test made unreadable included.
  void Clear() const;
  std::set<std::string> Listing() const { return ListTree(path); }

 private:
  std::string path;
};

bool Exists(const std::string& aPath);           // lstat: a dangling link exists too
std::string ReadFile(const std::string& aPath);  // empty when missing
// Makes the missing directories on the way to aPath.
void WriteFile(const std::string& aPath, const std::string& aBytes);

#endif
