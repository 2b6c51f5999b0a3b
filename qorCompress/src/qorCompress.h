// qorCompressor_t and qorExpander_t: the encoder and decoder of the compressed payload.
// A payload is a sequence of directives (normal, zero, rle, near/far sd copy, word) closed by
// one end mark 0xFF; an empty input has an empty payload. See docs/format.md for the grammar.
#ifndef QOR_COMPRESS_H
#define QOR_COMPRESS_H

#include <memory>

#include "port/src/stream.h"

class qorFragment_t;
class qorMatchFinder_t;

class qorCompressor_t {
 public:
  // The window compress() reads through: kWindowSize bytes, refilled at the first step that
  // starts with at most kRefillAt unread bytes in it while source remains, keeping the
  // kKeptHistory bytes before that step and every pending normal byte. A pending normal run
  // is written out when it reaches kMaxNormal bytes.
  static constexpr int kWindowSize = 0x20000;
  static constexpr int kRefillAt = 0xFFFF;
  static constexpr int kKeptHistory = 0x2000;
  static constexpr int kMaxNormal = 0xE000;

  qorCompressor_t();
  ~qorCompressor_t();

  // Reads exactly `length` bytes from srcStrm's position and writes their payload to
  // dstStrm's position, in writes of exactly 4096 bytes and one last shorter write.
  // length <= 0: reads and writes nothing. Stream errors (" read error." when the source
  // ends early, " write error.") pass out unchanged after the window is released; the
  // compressor stays usable.
  void compress(PortStream_t& dstStrm, PortStream_t& srcStrm, int length);

  // Span parses, which let qorChunkParse parse one input in pieces. beginSpans() forgets
  // what earlier span parses measured and entered in the search tables: call it before the
  // first span of an input and before any span that starts before where the last one ended.
  void beginSpans();
  // Takes the steps that compress() takes at the same positions when its window ends where
  // this one does, from input offset aFrom until the first step at or past aTo, and appends
  // their directives to aFragment: the last normal run written out, no end mark, and a mark
  // where the parse paused, every 2048 input bytes or after the step that passed them.
  // Returns the offset of that first step. aWindow holds the input bytes [aBase, aBase +
  // aLimit), among them at least the 3072 before aFrom (or all from 0) and those the steps
  // measure; aInputEnds says whether the input ends at aBase + aLimit. A step that starts
  // with at least 131073 bytes after it in the window, or with the input's end in it, is
  // the one the parse of the whole input in memory takes there. Raises nothing but
  // std::bad_alloc; makes no PortStream_t or other PortResource_t, so compressors on
  // different threads may parse spans at the same time.
  int parseSpan(qorFragment_t& aFragment, const unsigned char* aWindow, int aBase, int aLimit,
                bool aInputEnds, int aFrom, int aTo);

 private:
  qorCompressor_t(const qorCompressor_t&) = delete;
  qorCompressor_t& operator=(const qorCompressor_t&) = delete;

  void refill(PortStream_t& srcStrm);
  void parseUntil(qorMatchFinder_t& finder, int stop);
  void step();
  void sdStep();
  int runLeng();      // bytes equal to the current one, from it on; the measures share it
  int longRunLeng();
  int getZeroLeng(int run);
  int getRleLeng(int run);
  int getSdLeng(int run, int minLeng);  // only matches of at least minLeng bytes count
  int getWordLeng();
  int wordWalk();
  void putData(unsigned char d);
  void putDirective(unsigned char directive, int leng);
  void putSd(int leng);
  void putSdStep(int leng);
  void putBuff(const void* buff, int leng);
  void flushDstBuff();
  void appendFragment();
  void flushNormalData();

  unsigned char dstBuffer_[4096];
  int dstIndex_;
  PortStream_t* dstStrm_;
  qorFragment_t* fragment_;  // where a span parse writes instead of dstStrm_
  unsigned char* window_;    // compress()'s own window; buffer_ is what the steps read
  const unsigned char* buffer_;
  int srcIndex_;
  int srcLimit_;
  int srcRemain_;
  int normalIndex_;
  int sdOffset_;
  // What the fast search adds. Source offsets are absolute: window position + srcBase_.
  qorMatchFinder_t* finder_;
  int srcBase_;     // source bytes dropped from the window's front so far
  int runFrom_;     // [runFrom_, runEnd_): bytes known equal
  int runEnd_;
  bool runOpen_;    // the run may go on past runEnd_
  int wordFrom_;    // start of the last word walk; its stop is wordEnd_
  int wordEnd_;
  int wordLimit_;   // the window's end, absolute, when the walk stopped there; else -1
  std::unique_ptr<qorMatchFinder_t> spanFinder_;  // kept from span to span of one input
};

class qorExpander_t {
 public:
  // Reads `payloadLength` bytes of payload from srcStrm's position and writes exactly
  // `realSize` expanded bytes to dstStrm, in blocks of about 256 KB. Any malformed payload
  // (a directive byte 0xC0-0xFE, a length of 0, an sd offset of 0, above 1024 or before the
  // start of the output, a payload ending before its end mark or with bytes after it, an
  // expanded size other than realSize) raises the const char* " invalid file format."
  // (code 15); blocks already written stay written. An empty payload is valid for realSize 0
  // only. Never reads or writes outside its buffers, whatever the payload. Stream errors
  // pass out unchanged.
  void expand(PortStream_t& dstStrm, PortStream_t& srcStrm, int payloadLength, int realSize);
};

#endif
