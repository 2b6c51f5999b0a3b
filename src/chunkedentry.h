// qorChunkedPayload_t: the payload of one large entry, built by the pool's workers chunk by
// chunk (each reads its own bytes with pread and parses them) and joined in list order by the
// thread that writes the archive, so one big file keeps every core busy and comes out exactly
// as the serial compressor writes it. At most two chunks per worker are read and not yet
// joined, so memory stays the payload plus a few chunks whatever the entry's size.
#ifndef QOR_CHUNKEDENTRY_H
#define QOR_CHUNKEDENTRY_H

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "port/src/stream.h"
#include "port/src/string.h"
#include "src/workpool.h"

// Entries whose body is longer are compressed in chunks when there are several workers.
const int kQorChunkedEntry = 1 << 20;

class qorChunkedPayload_t {
 public:
  // The body is aLength bytes at aOffset of the open file aFd (named aName in failures); both
  // must stay open and unchanged until the object is gone. Starts the first chunks at once.
  qorChunkedPayload_t(qorWorkPool_t& aPool, int aFd, int64_t aOffset, int aLength,
                      const PortString_t& aName);
  // Waits for the chunks being parsed; those not started are skipped.
  ~qorChunkedPayload_t();
  qorChunkedPayload_t(const qorChunkedPayload_t&) = delete;
  qorChunkedPayload_t& operator=(const qorChunkedPayload_t&) = delete;

  // Writes the whole payload to aPayload, joining each chunk as soon as it is parsed. A file
  // shorter than its length raises "<name> read error.".
  void Join(PortStream_t& aPayload);

 private:
  struct Chunk_t;
  void Submit();
  void Parse(Chunk_t& aChunk);  // on a worker: reads the chunk's bytes and parses them

  qorWorkPool_t& pool;
  const int fd;
  const int64_t offset;
  const int length;
  const PortString_t name;
  const int window;  // chunks read and not yet joined, at most
  int nextChunk = 0;  // the next one to submit
  std::deque<std::shared_ptr<Chunk_t>> inFlight;
  std::mutex lock;
  std::condition_variable parsed;
  int running = 0;
  bool cancelled = false;  // the payload is no longer wanted (a cache hit, a failure)
};

#endif
