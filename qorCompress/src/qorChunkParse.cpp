#include "qorCompress/src/qorChunkParse.h"

#include <climits>
#include <cstring>

#include "port/src/error.h"

namespace {

const int kWindowSize = qorCompressor_t::kWindowSize;
const int kRefillAt = qorCompressor_t::kRefillAt;
const int kKeptHistory = qorCompressor_t::kKeptHistory;
const int kMaxNormal = qorCompressor_t::kMaxNormal;
const int kOutSize = 0x10000;
const int kNormal = 0;
const int kWord = 5;
const unsigned char kEndMark = 0xFF;
// A word walk that stops at most this far before the window's end may have been cut by it.
const int kWordSlack = 4;

}  // namespace

void qorChunkParser_t::parse(qorChunkResult_t& aResult, const qorChunk_t& aChunk,
                             const unsigned char* aBuffer) {
  if (aChunk.from < 0 || aChunk.from >= aChunk.to || aChunk.to > aChunk.total) {
    PortErrorThrow(kPortErrIllegalParameter);
  }
  aResult.chunk = aChunk;
  const int span = aChunk.to - aChunk.from;
  aResult.fragment.reset(span + span / 16 + 64, span / 2048 + 8);
  // The search tables and measures of another chunk may lie after this one.
  compressor_.beginSpans();
  const int base = aChunk.bufferFrom();
  const int limit = aChunk.bufferTo();
  compressor_.parseSpan(aResult.fragment, aBuffer, base, limit - base, limit == aChunk.total,
                        aChunk.from, aChunk.to);
}

struct qorChunkJoiner_t::Directive_t {
  int kind;     // op >> 5
  int leng;     // bytes, or units for a word
  int head;     // op byte and long length
  int size;     // payload bytes in all
  int covered;  // input bytes
};

qorChunkJoiner_t::qorChunkJoiner_t(PortStream_t& aDstStrm, int aTotal)
    : dstStrm_(aDstStrm),
      total_(aTotal > 0 ? aTotal : 0),
      next_(0),
      pos_(0),
      limit_(total_ < kWindowSize ? total_ : kWindowSize),
      pending_(new unsigned char[kMaxNormal]),
      pendingFrom_(0),
      pendingLeng_(0),
      out_(new unsigned char[kOutSize]),
      outLeng_(0) {
  compressor_.beginSpans();
  step_.reset(4096, 0);  // kept: most steps write a few bytes
}

inline qorChunkJoiner_t::Directive_t qorChunkJoiner_t::decode(const unsigned char* aAt) {
  static const int kOperand[] = {0, 0, 1, 1, 2, 0, 0, 0};  // beside normal and word bytes
  Directive_t d;
  d.kind = aAt[0] >> 5;
  d.leng = aAt[0] & 0x1F;
  d.head = 1;
  if (d.leng == 0) {
    d.leng = aAt[1] | aAt[2] << 8;
    d.head = 3;
  }
  const bool bytes = d.kind == kNormal || d.kind == kWord;
  d.size = d.head + (bytes ? d.leng : kOperand[d.kind]);
  d.covered = d.kind == kWord ? 2 * d.leng : d.leng;
  return d;
}

void qorChunkJoiner_t::join(const qorChunkResult_t& aResult, const unsigned char* aBuffer) {
  const qorChunk_t& chunk = aResult.chunk;
  if (chunk.total != total_ || chunk.from != next_ || chunk.to <= chunk.from ||
      chunk.to > total_) {
    PortErrorThrow(kPortErrIllegalParameter);
  }
  next_ = chunk.to;
  const unsigned char* at = aResult.fragment.data();
  const unsigned char* const end = at + aResult.fragment.size();
  int at_pos = chunk.from;  // where the chunk's parse took the step at `at`
  int mark = 0;             // the first of the fragment's marks not passed yet
  // Both parses move forward only, so one pass over the fragment finds every shared step.
  while (pos_ < chunk.to) {
    if (at == end) PortErrorThrow(kPortErrIllegalParameter);
    if (at_pos == pos_ && pendingLeng_ == 0) {
      at = adopt(aResult.fragment, at, mark);
      at_pos = pos_;
      if (at == end) continue;
    }
    const Directive_t d = decode(at);
    if (at_pos + d.covered <= pos_) {
      at += d.size;
      at_pos += d.covered;
      continue;
    }
    if (d.kind == kNormal) {
      // Each byte of a normal run was a step of its own: the serial parse meets it there.
      const int skip = pos_ - at_pos;
      literals(at + d.head + skip, d.leng - skip);
    } else {
      refillAt(pos_);
      if (at_pos != pos_ || mayBeCut(d, pos_, limit_)) {
        serialStep(chunk, aBuffer);
        continue;
      }
      take(at, d);
    }
    at += d.size;
    at_pos += d.covered;
  }
}

// Copies the directives from aAt on as they are. It starts at a step both parses share, with
// no normal run pending, so the chunk's parse cut the normal runs that follow where the serial
// one does. Stops before a word directive the window may cut and before the fragment's last
// normal run, which may go on in the next chunk; returns where it stopped. It decodes only
// where that can happen or a refill point lies: elsewhere it passes from mark to mark.
const unsigned char* qorChunkJoiner_t::adopt(const qorFragment_t& aFragment,
                                             const unsigned char* aAt, int& aMark) {
  const unsigned char* const data = aFragment.data();
  const unsigned char* const end = data + aFragment.size();
  const qorFragment_t::Mark_t* const marks = aFragment.marks();
  const int mark_count = aFragment.markCount();
  const unsigned char* at = aAt;
  int pos = pos_;
  int limit = limit_;
  int normal_from = pos;  // where the normal run pending at the step at `pos` starts
  // The first step at or past it refills; none does once the window reaches the input's end.
  const auto refillPoint = [&] { return limit < total_ ? limit - kRefillAt : INT_MAX; };
  int refill_point = refillPoint();
  while (at != end) {
    while (aMark < mark_count && marks[aMark].offset <= at - data) ++aMark;
    // No step before a mark at or before the refill point refills, and none is a word the
    // window may cut: such a word reaches within kWordSlack bytes of the window's end, far
    // past the refill point.
    while (aMark < mark_count && marks[aMark].pos <= refill_point) {
      at = data + marks[aMark].offset;
      pos = normal_from = marks[aMark].pos;
      ++aMark;
    }
    const Directive_t d = decode(at);
    if (d.kind == kNormal) {
      if (at + d.size == end) break;
      // Refill points inside the run: the steps there see it pending from its start.
      while (pos + d.leng > refill_point) {
        limit = windowEnd(refill_point > pos ? refill_point : pos, pos);
        refill_point = refillPoint();
      }
      normal_from = d.leng < kMaxNormal ? pos : pos + d.leng;
    } else {
      if (pos >= refill_point) {
        limit = windowEnd(pos, normal_from);
        refill_point = refillPoint();
      }
      if (mayBeCut(d, pos, limit)) break;
      normal_from = pos + d.covered;
    }
    pos += d.covered;
    at += d.size;
  }
  pos_ = pos;
  limit_ = limit;
  put(aAt, static_cast<int>(at - aAt));
  return at;
}

// Whether the window ending at aLimit may cut the word walk of the directive at aPos.
inline bool qorChunkJoiner_t::mayBeCut(const Directive_t& aDirective, int aPos,
                                       int aLimit) const {
  return aDirective.kind == kWord && aLimit < total_ &&
         aPos + aDirective.covered + kWordSlack > aLimit;
}

void qorChunkJoiner_t::finish() {
  if (next_ != total_) PortErrorThrow(kPortErrIllegalParameter);
  if (total_ == 0) return;
  flushPending();
  put(&kEndMark, 1);
  flushOut();
}

// Writes the directive at aAt as the serial parse's step at pos_.
inline void qorChunkJoiner_t::take(const unsigned char* aAt, const Directive_t& aDirective) {
  if (aDirective.kind == kNormal) {
    literals(aAt + aDirective.head, aDirective.leng);
    return;
  }
  flushPending();
  put(aAt, aDirective.size);
  pos_ += aDirective.covered;
}

// The serial step at pos_, taken with the serial window's end over the chunk's buffer, which
// holds every byte the step reads: the window never ends more than 122880 bytes after a step.
void qorChunkJoiner_t::serialStep(const qorChunk_t& aChunk, const unsigned char* aBuffer) {
  refillAt(pos_);
  step_.reset(0, 0);
  const int base = aChunk.bufferFrom();
  compressor_.parseSpan(step_, aBuffer, base, limit_ - base, limit_ == total_, pos_, pos_ + 1);
  take(step_.data(), decode(step_.data()));
}

// The serial compressor refills at the first step that starts at or past its refill point
// while input remains, keeping the pending normal run; the window's new end follows.
inline void qorChunkJoiner_t::refillAt(int aPos) {
  if (limit_ == total_ || limit_ - aPos > kRefillAt) return;
  limit_ = windowEnd(aPos, pendingLeng_ > 0 ? pendingFrom_ : aPos);
}

// The window's end after a refill at aPos with the pending normal run from aNormalFrom (aPos
// when none is pending).
inline int qorChunkJoiner_t::windowEnd(int aPos, int aNormalFrom) const {
  const int front = aPos - kKeptHistory < aNormalFrom ? aPos - kKeptHistory : aNormalFrom;
  return total_ - front > kWindowSize ? front + kWindowSize : total_;
}

// Literal steps from pos_ on. A step at the refill point sees the pending run as it is there;
// the run is written out when it reaches kMaxNormal bytes, as the serial compressor does.
void qorChunkJoiner_t::literals(const unsigned char* aBytes, int aLeng) {
  while (aLeng > 0) {
    refillAt(pos_);
    int piece = kMaxNormal - pendingLeng_;
    if (piece > aLeng) piece = aLeng;
    if (limit_ < total_ && limit_ - kRefillAt - pos_ < piece) piece = limit_ - kRefillAt - pos_;
    if (pendingLeng_ == 0) pendingFrom_ = pos_;
    std::memcpy(pending_.get() + pendingLeng_, aBytes, piece);
    pendingLeng_ += piece;
    pos_ += piece;
    aBytes += piece;
    aLeng -= piece;
    if (pendingLeng_ == kMaxNormal) flushPending();
  }
}

void qorChunkJoiner_t::flushPending() {
  if (pendingLeng_ == 0) return;
  unsigned char head[3];
  int head_leng = 1;
  if (pendingLeng_ <= 0x1F) {
    head[0] = static_cast<unsigned char>(pendingLeng_);
  } else {
    head[0] = 0;
    head[1] = static_cast<unsigned char>(pendingLeng_);
    head[2] = static_cast<unsigned char>(pendingLeng_ >> 8);
    head_leng = 3;
  }
  put(head, head_leng);
  put(pending_.get(), pendingLeng_);
  pendingLeng_ = 0;
}

void qorChunkJoiner_t::put(const unsigned char* aBytes, int aLeng) {
  if (outLeng_ + aLeng > kOutSize) flushOut();
  if (aLeng > kOutSize) {
    dstStrm_.WriteBuffer(aBytes, aLeng);
    return;
  }
  std::memcpy(out_.get() + outLeng_, aBytes, aLeng);
  outLeng_ += aLeng;
}

void qorChunkJoiner_t::flushOut() {
  if (outLeng_ == 0) return;
  dstStrm_.WriteBuffer(out_.get(), outLeng_);
  outLeng_ = 0;
}

void compressChunked(PortStream_t& dstStrm, PortStream_t& srcStrm, int length, int chunkSize) {
  if (length <= 0) return;
  if (chunkSize <= 0) PortErrorThrow(kPortErrIllegalParameter);
  const PortStreamUnit_t start = srcStrm.GetPosition();
  const int count = (length - 1) / chunkSize + 1;
  const auto chunkAt = [&](int aIndex) {
    const int from = aIndex * chunkSize;
    return qorChunk_t{from, length - from > chunkSize ? from + chunkSize : length, length};
  };
  const int most = chunkSize < length ? chunkSize : length;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kChunkHistory + most + kChunkLookahead]);
  const auto load = [&](const qorChunk_t& aChunk) {
    srcStrm.Seek(start + aChunk.bufferFrom(), 0);
    srcStrm.ReadBuffer(buffer.get(), aChunk.bufferTo() - aChunk.bufferFrom());
    return buffer.get();
  };
  std::unique_ptr<qorChunkResult_t[]> results(new qorChunkResult_t[count]);
  qorChunkParser_t parser;
  for (int i = count - 1; i >= 0; --i) {
    const qorChunk_t chunk = chunkAt(i);
    parser.parse(results[i], chunk, load(chunk));
  }
  qorChunkJoiner_t joiner(dstStrm, length);
  for (int i = 0; i < count; ++i) {
    joiner.join(results[i], load(results[i].chunk));
    results[i] = qorChunkResult_t();
  }
  joiner.finish();
  srcStrm.Seek(start + length, 0);
}
