// qorPayloadCache_t: a directory of compressed payloads, found by a 128-bit XXH3 key of the
// input bytes, that any number of runs may share at once. Invariant: a payload is filed only
// under the key of exactly the bytes it was compressed from, and comes back only when its file
// checks out in full; anything else is a miss, so a cache never changes an archive.
//
// Layout. DIR/kk/KEY, KEY the key's 16 bytes as 32 lower-case hex digits, kk its first two
// (256 subdirectories, so no directory grows too large); DIR/kk/size holds that
// subdirectory's counters (src/cachelimit.h). A cache file is, numbers little-endian:
//
//   cache-file := magic:"QORC" version:u32 key:16*u8 inputLength:u32 payloadLength:u32
//                 payloadHash:u64 payload:payloadLength*u8          ; 40-byte header
//
// key is the key in the order its hex name spells it; payloadHash is XXH3-64 of the payload.
// The key is XXH3-128 of the input seeded with the version, so a new version (to be raised
// whenever the compressor's output for some input changes) shares no file with an older one.
// A file that is not exactly this, for the key asked and the length given, is removed by the
// lookup that finds it, and the store that follows puts a sound one in its place.
//
// Files are written through qorAtomicFile_t (a temporary file in the same subdirectory, then
// a rename), so a reader finds the whole file or none, and runs need no lock to share it. One
// writer thread writes them while the link goes on: creating a file costs about as much as
// compressing a small one.
#ifndef QOR_PAYLOADCACHE_H
#define QOR_PAYLOADCACHE_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "port/src/memorystream.h"
#include "port/src/stream.h"
#include "port/src/string.h"
#include "src/cachelimit.h"

// Bodies shorter than this are compressed, never cached: a cache file costs more to make and
// to read back than compressing them does.
const int kQorCachedBodyMin = 2048;

struct qorPayloadKey_t {
  unsigned char bytes[16];
};

// A read-only stream over aSource that hashes every byte read through it: hand it to the
// compressor and Key() is the key of exactly the bytes compressed, whatever the file did
// meanwhile. A short read raises aSource's own " read error.".
class qorKeyedReader_t : public PortStream_t {
 public:
  explicit qorKeyedReader_t(PortStream_t& aSource);
  ~qorKeyedReader_t() override;
  qorPayloadKey_t Key() const;

  int Read(void* aPtr, int aLength) override;
  int Write(const void* aPtr, int aLength) override;  // raises " could't write."
  void Seek(PortStreamUnit_t aPos, int aWherence) override;  // raises " file operation invalid."
  PortStreamUnit_t GetPosition() override;
  PortStreamUnit_t GetLength() override;

 private:
  struct State_t;
  PortStream_t& source;
  std::unique_ptr<State_t> state;
};

// The key of the next aLength bytes of aSource, which it reads.
qorPayloadKey_t QorPayloadKeyOf(PortStream_t& aSource, PortStreamUnit_t aLength);

class qorPayloadCache_t {
 public:
  struct Stats_t {
    int64_t hits;
    int64_t misses;
    int64_t bytesRead;  // payload bytes taken from the cache
    int64_t cacheBytes;  // what the cache's counters hold now (src/cachelimit.h)
    int64_t cacheFiles;
  };

  // Creates aDir (and its parents) when missing. A cache that cannot be written never fails a
  // link: the first failure becomes Warning() and later stores are skipped.
  qorPayloadCache_t(const PortString_t& aDir, int64_t aMaxSize);
  ~qorPayloadCache_t();
  qorPayloadCache_t(const qorPayloadCache_t&) = delete;
  qorPayloadCache_t& operator=(const qorPayloadCache_t&) = delete;

  // Safe on several threads at once, like Store. With aPayload empty: true when the cache holds
  // a sound payload for aKey of aInputLength bytes, which is then appended to aPayload (its
  // position stays 0) and the file's time refreshed; false leaves aPayload empty.
  bool Lookup(const qorPayloadKey_t& aKey, PortStreamUnit_t aInputLength,
              PortMemoryStream_t& aPayload);
  // Files the whole of aPayload (position kept) under aKey, which must be the key of the
  // aInputLength bytes it was compressed from. Never raises. The file may be written after the
  // call returns, by the writer thread; Finish() waits for it.
  void Store(const qorPayloadKey_t& aKey, PortStreamUnit_t aInputLength,
             PortMemoryStream_t& aPayload);
  // Once the run's stores are made: waits for their files and counts them, then removes the
  // least recently used files when the cache grew above its size limit (src/cachelimit.h).
  // Never raises. Destroying the cache without it still writes and counts the stores.
  void Finish();

  // "" when every store went through, else the one warning line for the run.
  PortString_t Warning();
  Stats_t Stats() const;  // reads the counters
  const PortString_t& Dir() const { return dir; }
  int64_t MaxSize() const { return maxSize; }

 private:
  static const int kSubdirs = 256;
  struct Pending_t {
    qorPayloadKey_t key;
    PortStreamUnit_t inputLength;
    PortMemoryStream_t payload;
  };

  void Disable(const PortString_t& aFailure);
  // Raises the failure that makes the cache unwritable.
  void WriteFile(const qorPayloadKey_t& aKey, PortStreamUnit_t aInputLength,
                 PortMemoryStream_t& aPayload);
  void WriteQueued();  // the writer thread
  void Drain();        // ends the writer thread once the queue is written
  int SubdirFd(int aIndex);
  bool CountStores();  // true when there was something to count

  const PortString_t dir;
  const int64_t maxSize;
  int rootFd;  // the cache directory, or -1 when it could not be made
  std::atomic<bool> storing;
  std::mutex subdirLock;
  int subdirFds[kSubdirs];              // opened at the first store into each, else -1
  qorCacheCount_t stored[kSubdirs];     // what this run stored and has not counted yet
  std::mutex queueLock;
  std::condition_variable queueWake;
  std::deque<std::unique_ptr<Pending_t>> queue;
  int64_t queuedBytes = 0;
  bool closing = false;  // no more queueing: Finish() or destruction has begun
  std::thread writer;    // started by the first queued store
  std::atomic<int64_t> hits;
  std::atomic<int64_t> misses;
  std::atomic<int64_t> bytesRead;
  std::mutex warningLock;
  PortString_t warning;
};

#endif
