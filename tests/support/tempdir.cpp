/*
 * Temporary directories and file helpers for tests, built on mkdtemp and nftw. TempDir_t creates a
 * unique directory and empties and removes it on destruction. Clear empties it in two walks, one
 * that opens directory permissions and one that removes entries depth first. ListTree collects
 * relative names through a file-scope pointer that must be set around each walk.
 */
#include "tests/support/tempdir.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

// nftw callbacks take no context; the walks run one at a time in one thread.
std::set<std::string>* listing = nullptr;
// Length of the walked directory plus its slash, cut from each path so names are relative: for
// "/tmp/d", "/tmp/d/x" lists as "x".
size_t listingPrefix = 0;

int OpenUp(const char* aName, const struct stat* aInfo, int aFlag, struct FTW*) {
  // Adds owner read, write and search to each directory, so its entries can be listed and removed.
  if (aFlag == FTW_D || aFlag == FTW_DNR) chmod(aName, (aInfo->st_mode & 07777) | 0700);
  return 0;
}

int RemoveOne(const char* aName, const struct stat*, int aFlag, struct FTW* aWhere) {
  // Level 0 is the directory itself, which is kept so Clear leaves it in place.
  if (aWhere->level == 0) return 0;
  // With FTW_DEPTH a directory comes after its contents as FTW_DP, so it is already empty when
  // rmdir runs.
  return (aFlag == FTW_DP ? rmdir(aName) : unlink(aName)) == 0 ? 0 : -1;
}

int ListOne(const char* aName, const struct stat*, int aFlag, struct FTW* aWhere) {
  if (aWhere->level > 0) {
    // Directories get a trailing slash so they differ from files of the same name.
    listing->insert(std::string(aName + listingPrefix) + (aFlag == FTW_D ? "/" : ""));
  }
  return 0;
}

void Require(bool aHolds, const std::string& aWhat) {
  if (!aHolds) throw std::runtime_error(aWhat);
}

bool Empty(const std::string& aPath) {
  nftw(aPath.c_str(), OpenUp, 16, FTW_PHYS);
  return nftw(aPath.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

}  // namespace

TempDir_t::TempDir_t() {
  const char* base = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/qortest-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  Require(mkdtemp(buffer.data()) != nullptr, "mkdtemp " + pattern);
  path = buffer.data();
}

TempDir_t::~TempDir_t() {
  // Failures are ignored here, since a destructor cannot report them by throwing.
  Empty(path);
  rmdir(path.c_str());
}

void TempDir_t::Put(const std::string& aRelative, const std::string& aBytes) const {
  WriteFile(*this / aRelative, aBytes);
}

void TempDir_t::Clear() const { Require(Empty(path), "cannot clear " + path); }

std::set<std::string> ListTree(const std::string& aDir) {
  std::set<std::string> names;
  listing = &names;
  listingPrefix = aDir.size() + 1;
  nftw(aDir.c_str(), ListOne, 16, FTW_PHYS);
  listing = nullptr;
  return names;
}

bool Exists(const std::string& aPath) {
  struct stat info;
  return lstat(aPath.c_str(), &info) == 0;
}

std::string ReadFile(const std::string& aPath) {
  std::ifstream in(aPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& aPath, const std::string& aBytes) {
  // Creates every parent directory in turn. The search starts at 1 so a leading slash yields no
  // empty path, and mkdir failures for existing directories are ignored.
  for (size_t slash = aPath.find('/', 1); slash != std::string::npos;
       slash = aPath.find('/', slash + 1)) {
    mkdir(aPath.substr(0, slash).c_str(), 0777);
  }
  std::ofstream out(aPath, std::ios::binary | std::ios::trunc);
  out.write(aBytes.data(), static_cast<std::streamsize>(aBytes.size()));
  Require(static_cast<bool>(out), "cannot write " + aPath);
}
