/*
 * Turns one large entry body into its payload through the pool: the constructor queues the first
 * chunks, AddChunk gives one chunk's read and parse to a worker and its join to the ordered work,
 * and Join queues whatever chunks remain, drains the work and finishes the joiner.
 */
#include "src/chunkedentry.h"

#include <unistd.h>

#include "port/src/error.h"

namespace {
const int kChunkSize = 1 << 20;

struct Chunk_t {
  qorChunk_t chunk;
  std::unique_ptr<unsigned char[]> buffer;
  qorChunkResult_t result;
};
}  // namespace

qorChunkedPayload_t::qorChunkedPayload_t(qorWorkPool_t& aPool, int aFd, int64_t aOffset,
                                         int aLength, const PortString_t& aName,
                                         PortStream_t& aPayload)
    : fd(aFd), offset(aOffset), length(aLength), name(aName), joiner(aPayload, aLength),
      work(aPool) {
  // As many as may wait to be joined: adding more would have to join the first.
  for (int i = 0; i < 2 * aPool.Threads() && nextChunk * int64_t{kChunkSize} < length; ++i) {
    AddChunk();
  }
}

void qorChunkedPayload_t::AddChunk() {
  // Shared because both closures hold the chunk: the parse closure fills buffer and result, and
  // the join closure later hands them to the joiner.
  std::shared_ptr<Chunk_t> chunk(new Chunk_t);
  const int from = nextChunk++ * kChunkSize;
  // The end is clipped to the body's length; a 2.5 MiB body gives chunks [0, 1 MiB), [1 MiB, 2
  // MiB) and [2 MiB, 2.5 MiB).
  chunk->chunk = qorChunk_t{from, length - from > kChunkSize ? from + kChunkSize : length, length};
  work.Add(
      [this, chunk] {
        const qorChunk_t& c = chunk->chunk;
        const int size = c.bufferTo() - c.bufferFrom();
        chunk->buffer.reset(new unsigned char[size]);
        // pread may return fewer bytes than asked, so the loop reads on from where it stopped; a
        // zero or negative result raises a read error under the entry's name.
        for (int got = 0; got < size;) {
          const ssize_t n = pread(fd, chunk->buffer.get() + got, static_cast<size_t>(size - got),
                                  static_cast<off_t>(offset + c.bufferFrom() + got));
          if (n <= 0) PortErrorThrow(name, kPortErrRead);  // the file shrank meanwhile
          got += static_cast<int>(n);
        }
        qorChunkParser_t parser;
        parser.parse(chunk->result, c, chunk->buffer.get());
      },
      [this, chunk] { joiner.join(chunk->result, chunk->buffer.get()); }, name);
}

void qorChunkedPayload_t::Join() {
  while (nextChunk * int64_t{kChunkSize} < length) AddChunk();
  work.Drain();
  joiner.finish();
}
