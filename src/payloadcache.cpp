#include "src/payloadcache.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "port/src/error.h"
#include "src/atomicfile.h"
#include "src/cachelimit.h"
#include "src/failure.h"

namespace {

const uint32_t kVersion = 1;
const unsigned char kMagic[4] = {'Q', 'O', 'R', 'C'};
const int kHeaderSize = 40;
const int kHashOffset = 32;  // the header up to the payload's hash is known before reading
const PortStreamUnit_t kPiece = 1 << 20;  // large bodies and payloads are read in these pieces
// A hit refreshes a file's time only when it is older: the order of use needs no finer grain,
// and a relink of files just stored costs no extra call per entry.
const time_t kRefreshAge = 3600;
// Payloads waiting for the writer thread at most; a store beyond it is written by its caller.
const int64_t kQueueMax = int64_t{64} << 20;
// The writer thread is woken once this much waits (or at the end).
const size_t kWakeFiles = 32;
const int64_t kWakeBytes = int64_t{4} << 20;

void PutLe(unsigned char* aBytes, uint64_t aValue, int aWidth) {
  for (int i = 0; i < aWidth; ++i) aBytes[i] = static_cast<unsigned char>(aValue >> (8 * i));
}

uint64_t GetLe(const unsigned char* aBytes, int aWidth) {
  uint64_t value = 0;
  for (int i = aWidth - 1; i >= 0; --i) value = value << 8 | aBytes[i];
  return value;
}

void BuildHeader(unsigned char aHeader[kHeaderSize], const qorPayloadKey_t& aKey,
                 PortStreamUnit_t aInputLength, PortStreamUnit_t aPayloadLength,
                 uint64_t aPayloadHash) {
  memcpy(aHeader, kMagic, 4);
  PutLe(aHeader + 4, kVersion, 4);
  memcpy(aHeader + 8, aKey.bytes, sizeof aKey.bytes);
  PutLe(aHeader + 24, static_cast<uint32_t>(aInputLength), 4);
  PutLe(aHeader + 28, static_cast<uint32_t>(aPayloadLength), 4);
  PutLe(aHeader + kHashOffset, aPayloadHash, 8);
}

std::string Hex(const qorPayloadKey_t& aKey) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : aKey.bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

class Fd_t {
 public:
  explicit Fd_t(int aFd) : fd(aFd) {}
  ~Fd_t() {
    if (fd >= 0) close(fd);
  }
  Fd_t(const Fd_t&) = delete;
  Fd_t& operator=(const Fd_t&) = delete;
  int Get() const { return fd; }

 private:
  int fd;
};

bool ReadFull(int aFd, unsigned char* aBytes, size_t aLength) {
  while (aLength > 0) {
    const ssize_t got = read(aFd, aBytes, aLength);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    aBytes += got;
    aLength -= static_cast<size_t>(got);
  }
  return true;
}

enum Found_t { kAbsent, kDamaged, kSound };

// A streaming XXH3 state, freed however its user ends.
struct HashState_t {
  XXH3_state_t* const state = XXH3_createState();
  HashState_t() {
    if (state == nullptr) throw std::bad_alloc();
  }
  ~HashState_t() { XXH3_freeState(state); }
  HashState_t(const HashState_t&) = delete;
  HashState_t& operator=(const HashState_t&) = delete;
};

// A stream that only hashes what is written into it: the payload's checksum comes from its
// chunks where they lie, before the header that holds it is written.
class PayloadHasher_t : public PortStream_t {
 public:
  PayloadHasher_t() {
    XXH3_64bits_reset(hash.state);
    SetWritable();
  }
  uint64_t Digest() const { return XXH3_64bits_digest(hash.state); }
  int Write(const void* aPtr, int aLength) override {
    XXH3_64bits_update(hash.state, aPtr, static_cast<size_t>(aLength));
    return aLength;
  }
  int Read(void*, int) override { Error(kPortErrNotReadable); }
  void Seek(PortStreamUnit_t, int) override { Error(kPortErrFileOpInvalid); }
  PortStreamUnit_t GetPosition() override { Error(kPortErrFileOpInvalid); }
  PortStreamUnit_t GetLength() override { Error(kPortErrFileOpInvalid); }

 private:
  HashState_t hash;
};

// The payload of the file at aPath (relative to aRootFd) into aPayload when the file is sound
// for this key and input length. A file changes only by being renamed over, so what fstat
// measured is what the reads see; the payload goes into one chunk of aPayload, which the
// archive then takes in one write.
Found_t LoadFile(int aRootFd, const std::string& aPath, const qorPayloadKey_t& aKey,
                 PortStreamUnit_t aInputLength, PortMemoryStream_t& aPayload) {
  // O_NONBLOCK: a FIFO in the way must not hold the link up; a regular file ignores it.
  const Fd_t file(openat(aRootFd, aPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.Get() < 0) return errno == ENOENT ? kAbsent : kDamaged;
  struct stat info;
  if (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < kHeaderSize ||
      info.st_size - kHeaderSize > INT32_MAX) {
    return kDamaged;
  }
  const PortStreamUnit_t length = static_cast<PortStreamUnit_t>(info.st_size - kHeaderSize);
  // The header and the first piece come in one read: most payloads are one piece.
  const PortStreamUnit_t piece = std::min(length, kPiece);
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kHeaderSize + piece]);
  unsigned char* const data = buffer.get() + kHeaderSize;
  unsigned char expected[kHeaderSize];
  BuildHeader(expected, aKey, aInputLength, length, 0);
  if (!ReadFull(file.Get(), buffer.get(), static_cast<size_t>(kHeaderSize + piece)) ||
      memcmp(buffer.get(), expected, kHashOffset) != 0) {
    return kDamaged;
  }
  const uint64_t checksum = GetLe(buffer.get() + kHashOffset, 8);
  const HashState_t hash;
  XXH3_64bits_reset(hash.state);
  aPayload.SizeRequest(length);
  PortStreamUnit_t count = piece;  // the first piece came with the header
  for (PortStreamUnit_t done = 0; done < length; done += count) {
    if (done > 0) {
      count = std::min(piece, length - done);
      if (!ReadFull(file.Get(), data, static_cast<size_t>(count))) {
        aPayload.Free();
        return kDamaged;
      }
    }
    XXH3_64bits_update(hash.state, data, static_cast<size_t>(count));
    aPayload.Write(data, count);
  }
  if (XXH3_64bits_digest(hash.state) != checksum) {
    aPayload.Free();
    return kDamaged;
  }
  aPayload.Seek(0, 0);
  // The file's time is its last use: the size limit removes the least recently used first.
  if (info.st_mtime < time(nullptr) - kRefreshAge) futimens(file.Get(), nullptr);
  return kSound;
}

int RemoveOne(const char* aPath, const struct stat*, int, FTW*) { return remove(aPath); }

// Whatever stands at a damaged file's name goes, a directory with everything in it (links
// inside are removed, never followed), so that the next store can put the file there.
void RemoveDamaged(int aRootFd, const PortString_t& aDir, const std::string& aPath) {
  if (unlinkat(aRootFd, aPath.c_str(), 0) == 0 || errno != EISDIR) return;
  const std::string full = std::string(aDir.c_str()) + "/" + aPath;
  nftw(full.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

// mkdir -p: a failure shows when the directory is opened.
void MakeDirs(const std::string& aPath) {
  for (size_t slash = aPath.find('/', 1); slash != std::string::npos;
       slash = aPath.find('/', slash + 1)) {
    mkdir(aPath.substr(0, slash).c_str(), 0777);
  }
  mkdir(aPath.c_str(), 0777);
}

}  // namespace

struct qorKeyedReader_t::State_t {
  HashState_t hash;
};

qorKeyedReader_t::qorKeyedReader_t(PortStream_t& aSource) : source(aSource), state(new State_t) {
  XXH3_128bits_reset_withSeed(state->hash.state, kVersion);
  SetReadable();
}

qorKeyedReader_t::~qorKeyedReader_t() {}

qorPayloadKey_t qorKeyedReader_t::Key() const {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state->hash.state));
  qorPayloadKey_t key;
  memcpy(key.bytes, canonical.digest, sizeof key.bytes);
  return key;
}

int qorKeyedReader_t::Read(void* aPtr, int aLength) {
  source.ReadBuffer(aPtr, aLength);
  XXH3_128bits_update(state->hash.state, aPtr, static_cast<size_t>(aLength));
  return aLength;
}

int qorKeyedReader_t::Write(const void*, int) { Error(kPortErrNotWritable); }

void qorKeyedReader_t::Seek(PortStreamUnit_t, int) { Error(kPortErrFileOpInvalid); }

PortStreamUnit_t qorKeyedReader_t::GetPosition() { return source.GetPosition(); }

PortStreamUnit_t qorKeyedReader_t::GetLength() { return source.GetLength(); }

qorPayloadKey_t QorPayloadKeyOf(PortStream_t& aSource, PortStreamUnit_t aLength) {
  qorKeyedReader_t reader(aSource);
  const PortStreamUnit_t piece = std::min(aLength, kPiece);
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[piece]);
  for (PortStreamUnit_t remain = aLength; remain > 0; remain -= piece) {
    reader.ReadBuffer(buffer.get(), std::min(piece, remain));
  }
  return reader.Key();
}

qorPayloadCache_t::qorPayloadCache_t(const PortString_t& aDir, int64_t aMaxSize)
    : dir(aDir), maxSize(aMaxSize), rootFd(-1), storing(true), hits(0), misses(0), bytesRead(0) {
  std::fill(subdirFds, subdirFds + kSubdirs, -1);
  MakeDirs(dir.c_str());
  rootFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) Disable(dir + PortErrorGetMsg(kPortErrCreate));
}

qorPayloadCache_t::~qorPayloadCache_t() {
  Drain();
  CountStores();
  for (int fd : subdirFds) {
    if (fd >= 0) close(fd);
  }
  if (rootFd >= 0) close(rootFd);
}

int qorPayloadCache_t::SubdirFd(int aIndex) {
  std::lock_guard<std::mutex> hold(subdirLock);
  if (subdirFds[aIndex] >= 0) return subdirFds[aIndex];
  char name[3];
  snprintf(name, sizeof name, "%02x", aIndex);
  mkdirat(rootFd, name, 0777);
  subdirFds[aIndex] = openat(rootFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (subdirFds[aIndex] < 0) PortErrorThrow(dir + "/" + name, kPortErrCreate);
  return subdirFds[aIndex];
}

bool qorPayloadCache_t::CountStores() {
  std::lock_guard<std::mutex> hold(subdirLock);
  bool any = false;
  for (int i = 0; i < kSubdirs; ++i) {
    if (stored[i].files == 0) continue;
    QorCacheCountAdd(rootFd, i, stored[i]);
    stored[i] = qorCacheCount_t();
    any = true;
  }
  return any;
}

void qorPayloadCache_t::Disable(const PortString_t& aFailure) {
  storing = false;
  std::lock_guard<std::mutex> hold(warningLock);
  if (warning.GetLength() > 0) return;
  warning = "Warning : " + aFailure + " The payload cache is not written in this run.";
}

bool qorPayloadCache_t::Lookup(const qorPayloadKey_t& aKey, PortStreamUnit_t aInputLength,
                               PortMemoryStream_t& aPayload) {
  const std::string hex = Hex(aKey);
  const std::string path = hex.substr(0, 2) + "/" + hex;
  const Found_t found =
      rootFd < 0 ? kAbsent : LoadFile(rootFd, path, aKey, aInputLength, aPayload);
  if (found == kSound) {
    ++hits;
    bytesRead += aPayload.GetLength();
    return true;
  }
  if (found == kDamaged) RemoveDamaged(rootFd, dir, path);
  ++misses;
  return false;
}

void qorPayloadCache_t::WriteFile(const qorPayloadKey_t& aKey, PortStreamUnit_t aInputLength,
                                  PortMemoryStream_t& aPayload) {
  const int subdir = aKey.bytes[0];
  const int subdirFd = SubdirFd(subdir);
  const PortStreamUnit_t position = aPayload.GetPosition();
  const PortStreamUnit_t length = aPayload.GetLength();
  PayloadHasher_t hasher;
  aPayload.Seek(0, 0);
  aPayload.WriteTo(hasher);
  unsigned char header[kHeaderSize];
  BuildHeader(header, aKey, aInputLength, length, hasher.Digest());
  const std::string hex = Hex(aKey);
  qorAtomicFile_t file;
  file.CreateAt(subdirFd, hex.c_str(), dir + "/" + (hex.substr(0, 2) + "/" + hex).c_str(), true);
  file.Stream().WriteBuffer(header, kHeaderSize);
  aPayload.Seek(0, 0);
  aPayload.WriteTo(file.Stream());
  file.Commit();
  aPayload.Seek(position, 0);
  std::lock_guard<std::mutex> hold(subdirLock);
  stored[subdir].bytes += kHeaderSize + length;
  ++stored[subdir].files;
}

void qorPayloadCache_t::Store(const qorPayloadKey_t& aKey, PortStreamUnit_t aInputLength,
                              PortMemoryStream_t& aPayload) {
  if (!storing) return;
  try {
    const PortStreamUnit_t length = aPayload.GetLength();
    bool queued = false;
    {
      std::lock_guard<std::mutex> hold(queueLock);
      queued = !closing && queuedBytes + length <= kQueueMax;
      if (queued) queuedBytes += length;
    }
    if (!queued) {
      WriteFile(aKey, aInputLength, aPayload);
      return;
    }
    std::unique_ptr<Pending_t> pending(new Pending_t{aKey, aInputLength, {}});
    const PortStreamUnit_t position = aPayload.GetPosition();
    pending->payload.SizeRequest(length);
    aPayload.Seek(0, 0);
    aPayload.WriteTo(pending->payload);
    aPayload.Seek(position, 0);
    std::lock_guard<std::mutex> hold(queueLock);
    queue.push_back(std::move(pending));
    if (!writer.joinable()) writer = std::thread([this] { WriteQueued(); });
    // The writer keeps up easily; woken for every file it would sleep again after each one.
    if (queue.size() >= kWakeFiles || queuedBytes >= kWakeBytes) queueWake.notify_one();
  } catch (...) {
    Disable(QorFailureText());
  }
}

void qorPayloadCache_t::WriteQueued() {
  std::unique_lock<std::mutex> hold(queueLock);
  for (;;) {
    queueWake.wait(hold, [this] { return !queue.empty() || closing; });
    if (queue.empty()) return;
    std::unique_ptr<Pending_t> next = std::move(queue.front());
    queue.pop_front();
    hold.unlock();
    try {
      if (storing) WriteFile(next->key, next->inputLength, next->payload);
    } catch (...) {
      Disable(QorFailureText());
    }
    const PortStreamUnit_t length = next->payload.GetLength();
    next.reset();
    hold.lock();
    queuedBytes -= length;
  }
}

void qorPayloadCache_t::Drain() {
  {
    std::lock_guard<std::mutex> hold(queueLock);
    closing = true;
  }
  queueWake.notify_all();
  if (writer.joinable()) writer.join();
}

void qorPayloadCache_t::Finish() {
  Drain();
  // Only a run that stored something can have taken the cache above its limit.
  if (!CountStores()) return;
  try {
    QorCacheTrim(rootFd, maxSize);
  } catch (...) {
    // The cache stays above its limit until a later run trims it; the link goes on.
    Disable(QorFailureText());
  }
}

PortString_t qorPayloadCache_t::Warning() {
  std::lock_guard<std::mutex> hold(warningLock);
  return warning;
}

qorPayloadCache_t::Stats_t qorPayloadCache_t::Stats() const {
  const qorCacheCount_t counted = rootFd < 0 ? qorCacheCount_t() : QorCacheCounted(rootFd);
  return Stats_t{hits, misses, bytesRead, counted.bytes, counted.files};
}
