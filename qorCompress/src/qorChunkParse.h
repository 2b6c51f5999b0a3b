// qorChunkParse: one long input parsed in chunks, independently and in any order, then joined
// serially into exactly the payload that qorCompressor_t::compress writes for the whole input.
// Nothing here starts a thread or touches the process-wide PortResource_t lists, so parsers on
// different threads may run at once; the join runs on one thread.
//
// A serial step depends on its position and the input bytes alone, except (1) a word run cut at
// the window's end, which lies where the refills put it, and (2) the pending normal run written
// out at kMaxNormal bytes, which changes the directives but not the steps. A chunk's parse
// starts at its first byte with the bytes around it in its buffer and takes every step as the
// whole input would have it. Once it steps on a position the serial parse steps on, the two
// agree. The joiner follows the serial parse, replaying the refill rule for the window's end.
// Where the chunk's parse stepped on the same position, it adopts that step's directive; it
// takes the serial step itself where the chunk's parse did not step, and at a word directive
// ending within 4 bytes of the serial window's end. It writes the normal runs as the serial
// compressor does.
#ifndef QOR_CHUNKPARSE_H
#define QOR_CHUNKPARSE_H

#include <memory>

#include "port/src/stream.h"
#include "qorCompress/src/qorCompress.h"
#include "qorCompress/src/qorFragment.h"

// A chunk's buffer holds the input bytes [from - kChunkHistory, to + kChunkLookahead), cut to
// the input: the search looks 1024 bytes back (its run list 2048 further), and a step that
// starts in the chunk measures up to 131073 bytes ahead.
const int kChunkHistory = 3072;
const int kChunkLookahead = 131072;

// Where a chunk lies in an input of `total` bytes, and the bytes its buffer holds.
struct qorChunk_t {
  int from;
  int to;
  int total;
  int bufferFrom() const { return from > kChunkHistory ? from - kChunkHistory : 0; }
  int bufferTo() const { return total - to > kChunkLookahead ? to + kChunkLookahead : total; }
};

// What a chunk's parse leaves for the join: the directives from the chunk's first byte to
// the first step at or past its end, normal runs cut where that parse cut them. Its size is
// about the chunk's compressed size, at most the chunk's size and a few percent.
struct qorChunkResult_t {
  qorChunk_t chunk;
  qorFragment_t fragment;
};

class qorChunkParser_t {
 public:
  // Parses aChunk from aBuffer, which holds the input bytes [aChunk.bufferFrom(),
  // aChunk.bufferTo()), into aResult (its earlier content is replaced). Reads nothing else and
  // writes only aResult and this parser. Raises the const char* " illegal parameter." unless
  // 0 <= from < to <= total, otherwise nothing but std::bad_alloc.
  void parse(qorChunkResult_t& aResult, const qorChunk_t& aChunk, const unsigned char* aBuffer);

 private:
  qorCompressor_t compressor_;
};

class qorChunkJoiner_t {
 public:
  // Writes the payload of an input of aTotal bytes to aDstStrm from its position on.
  qorChunkJoiner_t(PortStream_t& aDstStrm, int aTotal);
  qorChunkJoiner_t(const qorChunkJoiner_t&) = delete;
  qorChunkJoiner_t& operator=(const qorChunkJoiner_t&) = delete;

  // Joins the next chunk: the first starts at 0 and each later one where the last one ended.
  // aBuffer holds the chunk's bytes as for its parse and is read during the call only (not at
  // all when an earlier chunk's last directive covers the chunk); the joiner keeps copies of
  // the pending normal bytes it needs later. Raises " illegal parameter." (code 3) for a
  // chunk out of order or of another total, and for a result whose directives end before the
  // chunk does; stream errors pass out unchanged. After a raise the joiner is of no more use.
  void join(const qorChunkResult_t& aResult, const unsigned char* aBuffer);
  // After the chunk that ends at the input's end: writes the pending normal run and the end
  // mark (nothing for an empty input). Raises " illegal parameter." before that chunk.
  void finish();

 private:
  struct Directive_t;
  static Directive_t decode(const unsigned char* aAt);
  const unsigned char* adopt(const qorFragment_t& aFragment, const unsigned char* aAt,
                             int& aMark);
  bool mayBeCut(const Directive_t& aDirective, int aPos, int aLimit) const;
  void take(const unsigned char* aAt, const Directive_t& aDirective);
  void serialStep(const qorChunk_t& aChunk, const unsigned char* aBuffer);
  void refillAt(int aPos);
  int windowEnd(int aPos, int aNormalFrom) const;
  void literals(const unsigned char* aBytes, int aLeng);
  void flushPending();
  void put(const unsigned char* aBytes, int aLeng);
  void flushOut();

  PortStream_t& dstStrm_;
  int total_;
  int next_;   // where the next chunk starts
  int pos_;    // the serial parse's next step
  int limit_;  // the serial window's end at that step
  std::unique_ptr<unsigned char[]> pending_;  // the pending normal run's bytes
  int pendingFrom_;
  int pendingLeng_;
  std::unique_ptr<unsigned char[]> out_;
  int outLeng_;
  qorCompressor_t compressor_;  // takes the serial steps
  qorFragment_t step_;          // the directive of the last serial step
};

// Compresses `length` bytes from srcStrm's position to dstStrm as compress() does, through
// chunks of chunkSize bytes parsed back to front and then joined; for tests and fuzzing (it
// keeps every chunk's result until the join). srcStrm must allow Seek; it is left after the
// input. Raises " illegal parameter." for chunkSize <= 0 (with length > 0); stream errors
// pass out unchanged.
void compressChunked(PortStream_t& dstStrm, PortStream_t& srcStrm, int length, int chunkSize);

#endif
