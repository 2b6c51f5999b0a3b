#include "src/atomicfile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "port/src/error.h"
#include "src/interrupt.h"

namespace {

const int kLinkHops = 40;  // as the kernel's own limit: a longer chain is taken for a loop
const int kTempTries = 100;
const char kTempMark[] = ".tmp-";
const int kTempRandom = 6;

// The final path a chain of symbolic links at aPath leads to; relative targets are taken from
// the link's own directory. Empty when the chain is too long or a link cannot be read.
std::string LinkTarget(std::string aPath) {
  for (int hop = 0; hop < kLinkHops; ++hop) {
    struct stat info;
    if (lstat(aPath.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return aPath;
    char target[PATH_MAX];
    const ssize_t length = readlink(aPath.c_str(), target, sizeof target);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof target)) return std::string();
    const std::string next(target, static_cast<size_t>(length));
    const size_t slash = aPath.rfind('/');
    aPath = next[0] == '/' || slash == std::string::npos ? next : aPath.substr(0, slash + 1) + next;
  }
  return std::string();
}

// "NAME.tmp-XXXXXX", the name shortened when the whole would exceed a file name's limit.
std::string TempName(const PortString_t& aName) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random(std::random_device{}() ^ static_cast<uint64_t>(getpid()));
  const size_t room = NAME_MAX - (sizeof kTempMark - 1) - kTempRandom;
  std::string name(aName.c_str(), static_cast<size_t>(aName.GetLength()));
  if (name.size() > room) name.resize(room);
  name += kTempMark;
  for (int i = 0; i < kTempRandom; ++i) name += kChars[random() % (sizeof kChars - 1)];
  return name;
}

}  // namespace

qorAtomicFile_t::qorAtomicFile_t() : dirFd(-1), ownsDir(false), replace(true) {}

qorAtomicFile_t::~qorAtomicFile_t() {
  Discard();
  if (ownsDir) close(dirFd);
}

void qorAtomicFile_t::Fail(int aErrorNum) { PortErrorThrow(display, aErrorNum); }

void qorAtomicFile_t::Discard() {
  if (tempName.GetLength() == 0) return;
  // Removed before the clean-up is let go: a signal in between finds nothing left to do.
  unlinkat(dirFd, tempName.c_str(), 0);
  onInterrupt.reset();
  tempName.Clear();
}

void qorAtomicFile_t::Create(const PortString_t& aPath) {
  display = aPath;
  const std::string path = LinkTarget(aPath.c_str());
  if (path.empty()) Fail(kPortErrCreate);
  struct stat info;
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    // A device or FIFO cannot be renamed over; it is written as a shell redirection would.
    if (S_ISDIR(info.st_mode)) Fail(kPortErrCreate);
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) Fail(kPortErrCreate);
    stream.WriteAttach(fd, display);
    return;
  }
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  dirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) Fail(kPortErrCreate);
  ownsDir = true;
  name = path.substr(slash == std::string::npos ? 0 : slash + 1).c_str();
  if (name.GetLength() == 0) Fail(kPortErrCreate);
  CreateIn(dirFd, name, exists ? static_cast<int>(info.st_mode & 07777) : -1);
}

void qorAtomicFile_t::CreateAt(int aDirFd, const PortString_t& aName,
                               const PortString_t& aDisplay, bool aReplace) {
  display = aDisplay;
  name = aName;
  replace = aReplace;
  dirFd = aDirFd;
  struct stat info;
  const bool regular = fstatat(dirFd, aName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISREG(info.st_mode);
  CreateIn(dirFd, aName, regular ? static_cast<int>(info.st_mode & 07777) : -1);
}

void qorAtomicFile_t::CreateIn(int aDirFd, const PortString_t& aName, int aMode) {
  int fd = -1;
  int open_errno = 0;
  for (int i = 0; i < kTempTries && fd < 0; ++i) {
    const std::string temp = TempName(aName);
    // Created and registered as one step: an interrupt finds no file it does not know of.
    onInterrupt.reset(new qorOnInterrupt_t([aDirFd, temp] { unlinkat(aDirFd, temp.c_str(), 0); },
                                           [&] {
                                             fd = openat(aDirFd, temp.c_str(),
                                                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW |
                                                             O_CLOEXEC,
                                                         0666);
                                             open_errno = errno;
                                           }));
    if (fd >= 0) {
      tempName = temp.c_str();
    } else {
      onInterrupt.reset();  // the name is somebody else's file, or none was made
      if (open_errno != EEXIST) break;
    }
  }
  if (fd < 0) Fail(kPortErrCreate);
  // The replaced file's permission bits carry over; a new file gets 0666 less the umask.
  if (aMode >= 0 && fchmod(fd, static_cast<mode_t>(aMode)) != 0) {
    close(fd);
    Fail(kPortErrCreate);
  }
  stream.WriteAttach(fd, display);
}

void qorAtomicFile_t::ReadBack(PortFileStream_t& aStream) {
  // A second descriptor of the very file written, not of whatever file a name leads to now.
  const int fd = tempName.GetLength() > 0 ? fcntl(stream.GetDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
  stream.Close();
  if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) {
    if (fd >= 0) close(fd);
    Fail(kPortErrOpen);
  }
  aStream.ReadAttach(fd, display);
}

void qorAtomicFile_t::Commit() {
  stream.Close();
  if (tempName.GetLength() == 0) return;
  const int moved = replace ? renameat(dirFd, tempName.c_str(), dirFd, name.c_str())
                            : renameat2(dirFd, tempName.c_str(), dirFd, name.c_str(),
                                        RENAME_NOREPLACE);
  if (moved != 0) Fail(kPortErrCreate);
  onInterrupt.reset();
  tempName.Clear();
}
