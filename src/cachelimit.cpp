#include "src/cachelimit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kSubdirs = 256;
const int kKeyDigits = 32;
const int kCounterText = 2 * 20 + 2;  // "%20lld %20lld\n"

struct Subdir_t {
  char name[3];
  explicit Subdir_t(int aIndex) { snprintf(name, sizeof name, "%02x", aIndex); }
};

// kk/size, open and locked (shared to read, exclusive to write) until destroyed; not open when
// the subdirectory is missing or the counter cannot be made there.
class Counter_t {
 public:
  Counter_t(int aRootFd, const char* aSubdir, bool aWrite) {
    const std::string path = std::string(aSubdir) + "/size";
    fd = openat(aRootFd, path.c_str(), aWrite ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC,
                0666);
    if (fd >= 0 && flock(fd, aWrite ? LOCK_EX : LOCK_SH) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~Counter_t() {
    if (fd >= 0) close(fd);  // and so unlocked
  }
  Counter_t(const Counter_t&) = delete;
  Counter_t& operator=(const Counter_t&) = delete;

  bool Open() const { return fd >= 0; }
  // An empty or garbled counter reads as 0: the next trim's recount mends it.
  qorCacheCount_t Read() const {
    char text[kCounterText + 1] = {};
    qorCacheCount_t count;
    if (pread(fd, text, kCounterText, 0) < 0 ||
        sscanf(text, "%" SCNd64 " %" SCNd64, &count.bytes, &count.files) != 2) {
      return qorCacheCount_t();
    }
    return count;
  }
  // False when the disk took it only in part or not at all; the counter then reads as 0.
  bool Write(const qorCacheCount_t& aCount) const {
    char text[kCounterText + 1];
    snprintf(text, sizeof text, "%20" PRId64 " %20" PRId64 "\n", aCount.bytes, aCount.files);
    return pwrite(fd, text, kCounterText, 0) == kCounterText;
  }

 private:
  int fd;
};

bool IsCacheFile(const char* aName) {
  if (strlen(aName) != kKeyDigits) return false;
  for (const char* c = aName; *c != '\0'; ++c) {
    if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f'))) return false;
  }
  return true;
}

// Calls aVisit(directory fd, name, status) for every cache file of the subdirectory.
template <typename Visit_t>
void ForEachFile(int aRootFd, const char* aSubdir, Visit_t aVisit) {
  const int fd = openat(aRootFd, aSubdir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    struct stat info;
    if (IsCacheFile(entry->d_name) &&
        fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
      aVisit(dirfd(dir), entry->d_name, info);
    }
  }
  closedir(dir);
}

bool NotAfter(const timespec& aTime, const timespec& aCutoff) {
  return aTime.tv_sec < aCutoff.tv_sec ||
         (aTime.tv_sec == aCutoff.tv_sec && aTime.tv_nsec <= aCutoff.tv_nsec);
}

// The walk in two passes: the first finds the time up to which files must go; the second,
// subdirectory by subdirectory under the counter's lock, removes the files not used since then
// and recounts what stays. A file used (or stored) between the passes is newer and stays.
void Trim(int aRootFd, int64_t aLimit) {
  std::vector<std::pair<timespec, int64_t>> files;
  int64_t total = 0;
  for (int i = 0; i < kSubdirs; ++i) {
    ForEachFile(aRootFd, Subdir_t(i).name, [&](int, const char*, const struct stat& aInfo) {
      files.emplace_back(aInfo.st_mtim, aInfo.st_size);
      total += aInfo.st_size;
    });
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return !NotAfter(b.first, a.first);
  });
  const int64_t target = aLimit / 10 * 9;
  bool removing = false;
  timespec cutoff = {};
  for (const auto& file : files) {
    if (total < target) break;
    total -= file.second;
    cutoff = file.first;
    removing = true;
  }
  for (int i = 0; i < kSubdirs; ++i) {
    const Subdir_t subdir(i);
    const Counter_t counter(aRootFd, subdir.name, true);
    if (!counter.Open()) continue;
    qorCacheCount_t kept;
    ForEachFile(aRootFd, subdir.name, [&](int aDirFd, const char* aName, const struct stat& aInfo) {
      if (removing && NotAfter(aInfo.st_mtim, cutoff) && unlinkat(aDirFd, aName, 0) == 0) return;
      kept.bytes += aInfo.st_size;
      ++kept.files;
    });
    counter.Write(kept);
  }
}

}  // namespace

void QorCacheCountAdd(int aRootFd, int aSubdir, const qorCacheCount_t& aCount) {
  const Counter_t counter(aRootFd, Subdir_t(aSubdir).name, true);
  if (!counter.Open()) return;
  qorCacheCount_t count = counter.Read();
  count.bytes += aCount.bytes;
  count.files += aCount.files;
  counter.Write(count);
}

qorCacheCount_t QorCacheCounted(int aRootFd) {
  qorCacheCount_t sum;
  for (int i = 0; i < kSubdirs; ++i) {
    const Counter_t counter(aRootFd, Subdir_t(i).name, false);
    if (!counter.Open()) continue;
    const qorCacheCount_t count = counter.Read();
    sum.bytes += count.bytes;
    sum.files += count.files;
  }
  return sum;
}

void QorCacheTrim(int aRootFd, int64_t aLimit) {
  if (QorCacheCounted(aRootFd).bytes <= aLimit) return;
  const int lock = openat(aRootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock < 0) return;
  // Counted again under the lock: a trim that just finished may have done the work.
  if (flock(lock, LOCK_EX | LOCK_NB) == 0 && QorCacheCounted(aRootFd).bytes > aLimit) {
    Trim(aRootFd, aLimit);
  }
  close(lock);
}
