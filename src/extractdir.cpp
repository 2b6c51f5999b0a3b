/*
 * Opens the extract directory one component at a time from "/" or ".", making missing components,
 * and keeps its descriptor so that every later step is relative to it. Place gives each entry a
 * top-level name, or a numbered subdirectory when the lower-cased name is taken. Create then makes
 * that subdirectory, checks the target name without following links and starts an atomic file
 * there. Place or Reserve must come before Create for a path; the qorExtractFile_t removes the
 * subdirectory it made unless Commit ran.
 */
#include "src/extractdir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// Lower-cases byte by byte, so "Readme.TXT" and "README.txt" give the same key in taken.
std::string Folded(const PortString_t& aName) {
  std::string folded(aName.c_str(), aName.GetLength());
  for (char& ch : folded) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  return folded;
}

[[noreturn]] void Fail(const PortString_t& aPath, const char* aWhat) {
  throw PortString_t::Format("%s: %s", aPath.c_str(), aWhat);
}

// The text for a directory that cannot be opened: a file or a link in its place, or errno's.
const char* NotADirectoryText(int aErrorNum, const char* aText) {
  // ENOTDIR comes from O_DIRECTORY meeting a non-directory, and ELOOP from O_NOFOLLOW meeting a
  // link; both get aText.
  return aErrorNum == ENOTDIR || aErrorNum == ELOOP ? aText : strerror(aErrorNum);
}

// A directory made here is opened without following a link: one swapped in after mkdir
// leads nowhere.
const int kMadeDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

qorExtractFile_t::~qorExtractFile_t() {
  file.reset();  // the temporary file goes first, so that the subdirectory is empty
  if (subdirFd >= 0) close(subdirFd);
  if (!committed && madeDir.GetLength() > 0) unlinkat(topFd, madeDir.c_str(), AT_REMOVEDIR);
}

void qorExtractFile_t::Commit() {
  // committed is set only after file->Commit returns, so a throwing Commit still lets the
  // destructor remove the made subdirectory.
  file->Commit();
  committed = true;
}

qorExtractDir_t::qorExtractDir_t(const PortString_t& aDir, bool aForce)
    : dir(aDir), dirFd(-1), force(aForce) {
  const std::string path(aDir.c_str(), aDir.GetLength());
  // O_PATH gives a handle only for walking; a relative aDir starts from the current directory.
  int fd = open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  size_t start = 0;
  while (fd >= 0 && start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    // The prefix up to this component, for messages: "a/b" while part is "b" of "a/b/c".
    const PortString_t shown(path.c_str(), static_cast<int>(end));
    start = end + 1;
    // Empty parts come from a leading, doubled or trailing "/".
    if (part.empty()) continue;
    int next = openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      // EEXIST means the component appeared after the failed openat; the reopen below still
      // refuses a link.
      if (mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
        const int error = errno;
        close(fd);
        Fail(shown, strerror(error));
      }
      next = openat(fd, part.c_str(), kMadeDirFlags);
    }
    // Saved before close, which may change errno.
    const int error = errno;
    close(fd);
    if (next < 0) Fail(shown, NotADirectoryText(error, "not a directory"));
    fd = next;
  }
  if (fd < 0) Fail(dir, strerror(errno));
  dirFd = fd;
}

qorExtractDir_t::~qorExtractDir_t() { close(dirFd); }

bool qorExtractDir_t::Take(const PortString_t& aName) { return taken.insert(Folded(aName)).second; }

void qorExtractDir_t::Reserve(const PortString_t& aName) { Take(aName); }

PortString_t qorExtractDir_t::Place(int aIndex, const PortString_t& aName) {
  // Entries 3 "a.txt" and 7 "A.TXT" give "a.txt" and "0007/A.TXT"; when "0007" is taken, "0007_1",
  // then "0007_2".
  if (Take(aName)) return aName;
  // The entry index names the subdirectory; a name-block name may already hold that too.
  PortString_t sub = PortString_t::Format("%04d", aIndex);
  // The subdirectory name enters taken too, so a later entry named "0007" goes elsewhere.
  for (int n = 1; !Take(sub); ++n) sub = PortString_t::Format("%04d_%d", aIndex, n);
  return sub + "/" + aName;
}

void qorExtractDir_t::Create(qorExtractFile_t& aFile, const PortString_t& aRelPath) const {
  const PortString_t path = FullPath(aRelPath);
  aFile.topFd = dirFd;
  int parent = dirFd;
  PortString_t name = aRelPath;
  const int slash = aRelPath.Find('/');
  if (slash >= 0) {
    const PortString_t sub = aRelPath.Substr(0, slash);
    name = aRelPath.Substr(slash + 1, aRelPath.GetLength() - slash - 1);
    // madeDir is set only when this call made the subdirectory, so the file never removes one that
    // already existed.
    if (mkdirat(dirFd, sub.c_str(), 0777) == 0) {
      aFile.madeDir = sub;
    } else if (errno != EEXIST) {
      Fail(FullPath(sub), strerror(errno));
    }
    parent = openat(dirFd, sub.c_str(), kMadeDirFlags);
    if (parent < 0) Fail(FullPath(sub), NotADirectoryText(errno, "exists and is not a directory"));
    aFile.subdirFd = parent;  // the file writes there until it is gone
  }
  struct stat st;
  // A link at the name is judged itself, not its target; the archive check comes before the force
  // check, so forcing never overwrites it.
  if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (source.Matches(st)) Fail(path, "is the archive being extracted");
    if (!force) Fail(path, "already exists (-f overwrites)");
    if (S_ISDIR(st.st_mode)) Fail(path, "is a directory");
  }
  aFile.file.reset(new qorAtomicFile_t);
  aFile.file->CreateAt(parent, name, path, force);
}
