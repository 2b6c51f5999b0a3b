#include "src/chunkedentry.h"

#include <unistd.h>

#include "port/src/error.h"
#include "qorCompress/src/qorChunkParse.h"
#include "src/failure.h"

namespace {
const int kChunkSize = 1 << 20;
}  // namespace

struct qorChunkedPayload_t::Chunk_t {
  qorChunk_t chunk;
  std::unique_ptr<unsigned char[]> buffer;
  qorChunkResult_t result;
  bool done = false;
  bool failed = false;
  PortString_t failure;
};

qorChunkedPayload_t::qorChunkedPayload_t(qorWorkPool_t& aPool, int aFd, int64_t aOffset,
                                         int aLength, const PortString_t& aName)
    : pool(aPool), fd(aFd), offset(aOffset), length(aLength), name(aName),
      window(2 * aPool.Threads()) {
  while (static_cast<int>(inFlight.size()) < window && nextChunk * kChunkSize < length) Submit();
}

qorChunkedPayload_t::~qorChunkedPayload_t() {
  std::unique_lock<std::mutex> hold(lock);
  cancelled = true;  // chunks not started yet are not parsed for nothing
  parsed.wait(hold, [this] { return running == 0; });
}

void qorChunkedPayload_t::Submit() {
  std::shared_ptr<Chunk_t> chunk(new Chunk_t);
  const int from = nextChunk++ * kChunkSize;
  chunk->chunk = qorChunk_t{from, length - from > kChunkSize ? from + kChunkSize : length, length};
  inFlight.push_back(chunk);
  {
    std::lock_guard<std::mutex> hold(lock);
    ++running;
  }
  pool.Submit([this, chunk] {
    // A failure (the file shrank: its read error) is raised when the chunk's turn comes.
    bool skip;
    {
      std::lock_guard<std::mutex> hold(lock);
      skip = cancelled;
    }
    try {
      if (!skip) Parse(*chunk);
    } catch (...) {
      chunk->failed = true;
      chunk->failure = QorFailureText(name);
    }
    std::lock_guard<std::mutex> hold(lock);
    chunk->done = true;
    --running;
    parsed.notify_all();
  });
}

void qorChunkedPayload_t::Parse(Chunk_t& aChunk) {
  const qorChunk_t& c = aChunk.chunk;
  const int size = c.bufferTo() - c.bufferFrom();
  aChunk.buffer.reset(new unsigned char[size]);
  for (int got = 0; got < size;) {
    const ssize_t n = pread(fd, aChunk.buffer.get() + got, static_cast<size_t>(size - got),
                            static_cast<off_t>(offset + c.bufferFrom() + got));
    if (n <= 0) PortErrorThrow(name, kPortErrRead);
    got += static_cast<int>(n);
  }
  qorChunkParser_t parser;
  parser.parse(aChunk.result, c, aChunk.buffer.get());
}

void qorChunkedPayload_t::Join(PortStream_t& aPayload) {
  qorChunkJoiner_t joiner(aPayload, length);
  while (!inFlight.empty()) {
    std::shared_ptr<Chunk_t> chunk = inFlight.front();
    {
      std::unique_lock<std::mutex> hold(lock);
      parsed.wait(hold, [&chunk] { return chunk->done; });
    }
    if (chunk->failed) throw chunk->failure;
    joiner.join(chunk->result, chunk->buffer.get());
    inFlight.pop_front();
    if (nextChunk * static_cast<int64_t>(kChunkSize) < length) Submit();
  }
  joiner.finish();
}
