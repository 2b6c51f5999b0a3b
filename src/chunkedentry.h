// qorChunkedPayload_t: the payload of one large entry, built by the pool's workers chunk by
// chunk (each reads its own bytes with pread and parses them) and joined in list order by the
// thread that writes the archive, so one big file keeps every core busy and comes out exactly
// as the serial compressor writes it. At most two chunks per worker are read and not yet
// joined (qorOrderedWork_t), so memory stays the payload plus a few chunks.
#ifndef QOR_CHUNKEDENTRY_H
#define QOR_CHUNKEDENTRY_H

#include <memory>

#include "port/src/stream.h"
#include "port/src/string.h"
#include "qorCompress/src/qorChunkParse.h"
#include "src/orderedwork.h"

// Entries whose body is longer are compressed in chunks when there are several workers.
const int kQorChunkedEntry = 1 << 20;

class qorChunkedPayload_t {
 public:
  // The body is aLength bytes at aOffset of the open file aFd (named aName in failures); both
  // must stay open and unchanged until the object is gone. The payload goes to aPayload. The
  // first chunks start at once.
  qorChunkedPayload_t(qorWorkPool_t& aPool, int aFd, int64_t aOffset, int aLength,
                      const PortString_t& aName, PortStream_t& aPayload);
  // Chunks not started yet are skipped; running ones end first.
  ~qorChunkedPayload_t() = default;
  qorChunkedPayload_t(const qorChunkedPayload_t&) = delete;
  qorChunkedPayload_t& operator=(const qorChunkedPayload_t&) = delete;

  // Writes the whole payload, joining each chunk once it is parsed. A file shorter than its
  // length raises "<name> read error.".
  void Join();

 private:
  void AddChunk();

  const int fd;
  const int64_t offset;
  const int length;
  const PortString_t name;
  int nextChunk = 0;  // the next one to start
  qorChunkJoiner_t joiner;
  qorOrderedWork_t work;  // last: destroyed first, so no chunk outlives what it reads
};

#endif
