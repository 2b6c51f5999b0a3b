// qorExpander_t: the checked decoder. Payload and output pass through two fixed buffers; each
// directive is checked once, as a whole, against what is left of the payload, of realSize and
// of the history, and then copied without further checks.
//
// Two paths share the work. The fast one takes every directive that lies well inside both
// buffers: a short one (at most 32 bytes of output) without a branch on its kind, as one
// 32-byte store that tables indexed by the directive byte shape; a longer one with one check
// of its own and wide copies. Everything else (block and payload ends, the first 1024 output
// bytes, any malformed directive) goes through the checked one, one directive at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "port/src/error.h"
#include "qorCompress/src/qorCompress.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define QOR_EXPAND_AVX2 1
#endif

namespace {

const int kHistory = 1024;                 // the farthest an sd copy may reach back
const int kMaxDirective = 3 + 0xFFFF;      // directive byte, long length, 65535 data bytes
const int kMaxOutput = 2 * 0xFFFF;         // a word directive of 65535 units
const int kInBlock = 0x40000;
const int kOutBlock = 0x40000;
const int kShort = 32;                     // output bytes of one fixed-size store
const int kSlack = 64;                     // fixed-size stores may run this far past the output

[[noreturn]] void invalid() { PortErrorThrow(kPortErrInvalidFormat); }

// Copies aLeng bytes from aOffset back; an overlapping copy repeats the last aOffset bytes.
// Below 16 the first period-multiple of at least 16 bytes goes byte by byte; from there on
// 16-byte moves at that distance never read what they write. May write up to 15 bytes past
// the end.
inline void sdCopy(unsigned char* aDst, int aOffset, int aLeng) {
  const unsigned char* src = aDst - aOffset;
  int dist = aOffset;
  int k = 0;
  if (aOffset < 16) {
    dist = aOffset * ((16 + aOffset - 1) / aOffset);
    for (; k < dist && k < aLeng; ++k) aDst[k] = src[k];
  }
  for (; k < aLeng; k += 16) std::memcpy(aDst + k, aDst + k - dist, 16);
}

// Fills aLeng bytes with aValue; may write up to kShort - 1 bytes past the end.
inline void fill(unsigned char* aDst, unsigned char aValue, int aLeng) {
  std::memset(aDst, aValue, aLeng <= kShort ? kShort : aLeng);
}

// Spreads aLeng low bytes into 16-bit little-endian units. The buffers are distinct, which
// lets the compiler vectorise the loop.
inline void spreadWords(unsigned char* __restrict aDst, const unsigned char* __restrict aSrc,
                        int aLeng) {
  for (int k = 0; k < aLeng; ++k) {
    aDst[2 * k] = aSrc[k];
    aDst[2 * k + 1] = 0;
  }
}

// The directive's length in its units, from the short or the long form; reads 3 bytes.
inline int lengthField(const unsigned char* aIn) {
  const int leng = aIn[0] & 0x1F;
  return leng != 0 ? leng : aIn[1] | aIn[2] << 8;
}

// Payload bytes the directive at aIn takes; more than the bytes left when its length is cut.
int64_t directiveSize(const unsigned char* aIn, const unsigned char* aEnd) {
  if (aEnd - aIn < 3) return 3;
  const int code = aIn[0] >> 5;
  const int leng = lengthField(aIn);
  const int head = (aIn[0] & 0x1F) != 0 ? 1 : 3;
  const int operand[] = {leng, 0, 1, 1, 2, leng, 0, 0};
  return head + operand[code];
}

// Expands the directive at `in` with every check; returns false at the end mark. `produced`
// counts the bytes before `out`; the buffer keeps kHistory of them before `out`.
bool checkedDirective(const unsigned char*& in, const unsigned char* in_end, unsigned char*& out,
                      int64_t produced, int64_t realSize) {
  if (in == in_end) invalid();
  const int directive = *in++;
  if (directive == 0xFF) return false;
  const int code = directive >> 5;
  int leng = directive & 0x1F;
  if (leng == 0) {
    if (in_end - in < 2) invalid();
    leng = in[0] | in[1] << 8;
    in += 2;
    if (leng == 0) invalid();
  }
  const int out_leng = code == 5 ? 2 * leng : leng;
  if (out_leng > realSize - produced) invalid();
  const int64_t avail = in_end - in;
  switch (code) {
    case 0:
      if (avail < leng) invalid();
      std::memcpy(out, in, leng);
      in += leng;
      break;
    case 1:
      fill(out, 0, leng);
      break;
    case 2:
      if (avail < 1) invalid();
      fill(out, *in++, leng);
      break;
    case 3:
    case 4: {
      if (avail < code - 2) invalid();
      const int offset = code == 3 ? in[0] : in[0] | in[1] << 8;
      in += code - 2;
      if (offset == 0 || offset > kHistory || offset > produced) invalid();
      sdCopy(out, offset, leng);
      break;
    }
    case 5:
      if (avail < leng) invalid();
      spreadWords(out, in, leng);
      in += leng;
      break;
    default:
      invalid();
  }
  out += out_leng;
  return true;
}

#ifdef QOR_EXPAND_AVX2

// How the fast path makes 32 output bytes of the 32 bytes at a source: byte i is the source's
// byte ctl[i] (always among its first 16; 0x80 gives 0), or'ed with its byte i masked by keep[i].
struct alignas(32) Shape_t {
  unsigned char ctl[32];
  unsigned char keep[32];
};

// Shapes 1-31 repeat the first n source bytes (a copy from n back; rle is n = 1 on its value
// byte); 32 passes the source as it is (normal data, a copy from 32 or more back); 33 writes
// zeros; 34 spreads 16 bytes into 16-bit units.
const int kDirect = 32;
const int kZeros = 33;
const int kWords = 34;
const int kShapes = 35;

const uint32_t kNotFast = 1u << 30;  // an output length no room is large enough for

// What the one-store path needs to know of a directive byte, one array per field so that each
// is a single load. A shape is named by its byte offset from the tables' start, in two parts
// (the kind's and the copy offset's): their sum addresses it from the base register that the
// other loads use, without a multiply.
struct FastTables_t {
  uint32_t offsetMask[256];  // the offset's bits in the two bytes after the directive byte
  uint32_t offsetBias[256];  // offset - bias must be below kHistory: 1 for copies, else 0
  uint32_t outLeng[256];     // kNotFast for what the one-store path must leave
  uint32_t kindShape[256];   // a copy's part is 0 and names no shape alone
  uint32_t offsetShape[kHistory + 1];  // a copy from n back takes shape n, from 32 on kDirect
  Shape_t shapes[kShapes];
  FastTables_t() : offsetMask(), offsetBias(), outLeng(), kindShape(), offsetShape(), shapes() {
    for (int b = 0; b < 256; ++b) {
      const int code = b >> 5;
      const int leng = b & 0x1F;
      outLeng[b] = kNotFast;
      if (leng == 0 || code > 5 || (code == 5 && 2 * leng > kShort)) continue;
      const int shape[] = {kDirect, kZeros, 1, 0, 0, kWords};
      outLeng[b] = code == 5 ? 2 * leng : leng;
      offsetMask[b] = code == 3 ? 0xFF : code == 4 ? 0xFFFF : 0;
      offsetBias[b] = code == 3 || code == 4;
      kindShape[b] = static_cast<uint32_t>(offsetof(FastTables_t, shapes) +
                                           shape[code] * sizeof(Shape_t));
    }
    for (int n = 0; n <= kHistory; ++n) {
      offsetShape[n] = (n < kDirect ? n : kDirect) * sizeof(Shape_t);
    }
    for (int s = 0; s < kShapes; ++s) {
      for (int i = 0; i < 32; ++i) {
        unsigned char ctl = 0x80;
        bool keep = false;
        if (s >= 1 && s < 16) {
          ctl = static_cast<unsigned char>(i % s);
        } else if (s >= 16 && s <= kDirect) {
          keep = i < s;
          if (!keep) ctl = static_cast<unsigned char>(i - s);
        } else if (s == kWords && i % 2 == 0) {
          ctl = static_cast<unsigned char>(i / 2);
        }
        shapes[s].ctl[i] = ctl;
        shapes[s].keep[i] = keep ? 0xFF : 0;
      }
    }
  }
  const Shape_t& shapeAt(uint32_t aOffset) const {
    return *reinterpret_cast<const Shape_t*>(reinterpret_cast<const char*>(this) + aOffset);
  }
};

const FastTables_t kFast;

// The 32 bytes aShape makes of the 32 bytes at aSrc. Only the first 16 are shuffled: the
// broadcast puts them in both lanes, which a byte shuffle cannot cross.
__attribute__((target("avx2"))) inline __m256i shaped(const unsigned char* aSrc,
                                                      const Shape_t& aShape) {
  const __m256i head =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(aSrc)));
  const __m256i all = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(aSrc));
  return _mm256_or_si256(
      _mm256_shuffle_epi8(head, _mm256_load_si256(reinterpret_cast<const __m256i*>(aShape.ctl))),
      _mm256_and_si256(all, _mm256_load_si256(reinterpret_cast<const __m256i*>(aShape.keep))));
}

__attribute__((target("avx2"))) inline void store32(unsigned char* aDst, __m256i aValue) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(aDst), aValue);
}

// Copies aLeng bytes from aOffset (1 to kHistory) back, as the format defines an overlapping
// copy; writes up to 31 bytes past the end. From 32 back on, each 32-byte move reads bytes
// already written; nearer, the first 32 bytes of the pattern are stored again every whole
// number of its periods, with no load at all.
__attribute__((target("avx2"))) inline void copyBack(unsigned char* aDst, int aOffset, int aLeng) {
  if (aOffset >= 32) {
    for (int k = 0; k < aLeng; k += 32) {
      store32(aDst + k, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(aDst + k - aOffset)));
    }
    return;
  }
  const __m256i pattern = shaped(aDst - aOffset, kFast.shapes[aOffset]);
  const int period = 32 - 32 % aOffset;
  for (int k = 0; k < aLeng; k += period) store32(aDst + k, pattern);
}

// Expands a directive that one store cannot take, when it is well formed and its payload
// ends by in_stop and its output by out_stop: its reads and writes then stay within both
// buffers. Returns the output's new end, or nullptr, having changed nothing, for the checked
// path to take it. Kept out of line, and `out` passed by value, so that the fast loop keeps
// its own values in registers.
__attribute__((target("avx2"), noinline)) unsigned char* wideDirective(
    const unsigned char*& in, const unsigned char* in_stop, unsigned char* out,
    const unsigned char* out_stop) {
  const int code = in[0] >> 5;
  const int leng = lengthField(in);
  const int out_leng = code == 5 ? 2 * leng : leng;
  if (code > 5 || leng == 0 || out_leng > out_stop - out) return nullptr;
  const int64_t size = directiveSize(in, in_stop);
  if (size > in_stop - in) return nullptr;
  const unsigned char* const operand = in + ((in[0] & 0x1F) != 0 ? 1 : 3);
  switch (code) {
    case 0:
      std::memcpy(out, operand, leng);
      break;
    case 1:
    case 2:
      std::memset(out, code == 1 ? 0 : operand[0], leng);
      break;
    case 5:
      // 16 bytes zero-extended are 16 units.
      for (int k = 0; k < leng; k += 16) {
        store32(out + 2 * k, _mm256_cvtepu8_epi16(
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(operand + k))));
      }
      break;
    default: {
      const int offset = code == 3 ? operand[0] : operand[0] | operand[1] << 8;
      if (offset == 0 || offset > kHistory) return nullptr;
      copyBack(out, offset, leng);
    }
  }
  in += size;
  return out + out_leng;
}

// The fast path follows the payload from one directive to the next, and that chain (load the
// directive byte, load its payload length from a table, add) bounds it at about 9 cycles per
// directive. With the lengths worked out ahead for a stretch of the payload, 32 bytes at a
// time, a step is one load and one add.
const int kStepWindow = 4096;

struct StepWindow_t {
  const unsigned char* from;  // step[i] is the payload length of a short directive at from + i
  ptrdiff_t size;
  alignas(32) uint8_t step[kStepWindow + 32];
};

// Fills aWindow for the aSize bytes from aFrom, reading up to 31 bytes more. The value at a
// byte that does not start a short directive is meaningless; the one-store path never uses it.
__attribute__((target("avx2"))) void fillSteps(StepWindow_t& aWindow, const unsigned char* aFrom,
                                               ptrdiff_t aSize) {
  // By kind: 1 + the length for normal and word data, 1 + the operand bytes for the others.
  const __m256i base = _mm256_setr_epi8(1, 1, 2, 2, 3, 1, 1, 1, 1, 1, 2, 2, 3, 1, 1, 1,  //
                                        1, 1, 2, 2, 3, 1, 1, 1, 1, 1, 2, 2, 3, 1, 1, 1);
  const __m256i leng_mask = _mm256_setr_epi8(0x1F, 0, 0, 0, 0, 0x1F, 0, 0, 0x1F, 0, 0, 0, 0,
                                             0x1F, 0, 0, 0x1F, 0, 0, 0, 0, 0x1F, 0, 0, 0x1F,
                                             0, 0, 0, 0, 0x1F, 0, 0);
  aWindow.from = aFrom;
  aWindow.size = aSize;
  for (ptrdiff_t i = 0; i < aSize; i += 32) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(aFrom + i));
    const __m256i code = _mm256_and_si256(_mm256_srli_epi16(b, 5), _mm256_set1_epi8(7));
    const __m256i leng = _mm256_and_si256(b, _mm256_shuffle_epi8(leng_mask, code));
    store32(aWindow.step + i, _mm256_add_epi8(_mm256_shuffle_epi8(base, code), leng));
  }
}

// Expands directives from `in` while each one lies before in_stop (so that every read, at most
// 33 bytes from a directive's start or 31 past in_stop, stays in the payload buffer) and ends
// at or before out_stop (its 32-byte stores then fall into the slack). Needs kHistory bytes
// of history before `out`. Returns at the first directive it leaves to the checked path.
__attribute__((target("avx2"))) const unsigned char* fastRun(const unsigned char* in,
                                                             const unsigned char* in_stop,
                                                             unsigned char*& out_ref,
                                                             const unsigned char* out_stop) {
  unsigned char* out = out_ref;
  StepWindow_t window;
  while (in < in_stop) {
    fillSteps(window, in, in_stop - in < kStepWindow ? in_stop - in : kStepWindow);
    ptrdiff_t at = 0;  // the directive at window.from + at is next
    while (at < window.size) {
      const unsigned char* const p = window.from + at;
      const int directive = p[0];
      const uint32_t offset = (p[1] | p[2] << 8) & kFast.offsetMask[directive];
      const uintptr_t next = reinterpret_cast<uintptr_t>(out) + kFast.outLeng[directive];
      if (offset - kFast.offsetBias[directive] >= static_cast<uint32_t>(kHistory) ||
          next > reinterpret_cast<uintptr_t>(out_stop)) {
        const unsigned char* wide = p;
        unsigned char* const wide_end = wideDirective(wide, in_stop, out, out_stop);
        if (wide_end == nullptr) {
          out_ref = out;
          return p;
        }
        out = wide_end;
        at = wide - window.from;
        continue;
      }
      const unsigned char* const src = offset != 0 ? out - offset : p + 1;
      store32(out, shaped(src, kFast.shapeAt(kFast.kindShape[directive] +
                                             kFast.offsetShape[offset])));
      out = reinterpret_cast<unsigned char*>(next);
      at += window.step[at];
    }
    in = window.from + at;
  }
  out_ref = out;
  return in;
}

// Initialised after kFast: an expand() run before either (from another static initialiser)
// sees false and takes the checked path only.
const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

#endif

// A buffer owned for one expand() call.
struct ByteBuffer_t {
  unsigned char* const p;
  explicit ByteBuffer_t(int aSize) : p(new unsigned char[aSize]) {}
  ~ByteBuffer_t() { delete[] p; }
  ByteBuffer_t(const ByteBuffer_t&) = delete;
  ByteBuffer_t& operator=(const ByteBuffer_t&) = delete;
};

}  // namespace

void qorExpander_t::expand(PortStream_t& dstStrm, PortStream_t& srcStrm, int payloadLength,
                           int realSize) {
  if (payloadLength < 0 || realSize < 0) invalid();
  if (payloadLength == 0) {
    if (realSize != 0) invalid();
    return;
  }
  // Neither buffer is larger than the payload or the output needs. The payload has no slack
  // and is read so that its last byte ends the buffer: every read past it leaves the buffer.
  const int in_size =
      payloadLength < kInBlock + kMaxDirective ? payloadLength : kInBlock + kMaxDirective;
  const int out_size = realSize < kOutBlock + kMaxOutput ? realSize : kOutBlock + kMaxOutput;
  ByteBuffer_t in_buf(in_size);
  ByteBuffer_t out_buf(kHistory + out_size + kSlack);
  int in_remain = payloadLength;         // payload bytes not yet read into in_buf.p
  const unsigned char* const in_end = in_buf.p + in_size;
  const unsigned char* in = in_end;
  unsigned char* const out_start = out_buf.p + kHistory;
  unsigned char* out = out_start;
  unsigned char* out_flushed = out_start;  // bytes before it have gone to dstStrm
  int64_t out_total = 0;                   // bytes expanded before out_start
  for (;;) {
    if (out - out_start >= kOutBlock) {
      dstStrm.WriteBuffer(out_flushed, static_cast<int>(out - out_flushed));
      std::memmove(out_buf.p, out - kHistory, kHistory);
      out_total += out - out_start;
      out = out_flushed = out_start;
    }
#ifdef QOR_EXPAND_AVX2
    if (kHaveAvx2 && out_total + (out - out_start) >= kHistory && in_end - in > kShort) {
      const int64_t room = realSize - out_total < kOutBlock ? realSize - out_total : kOutBlock;
      in = fastRun(in, in_end - kShort, out, out_start + room);
    }
#endif
    // Refilled only when the directive is not whole in the buffer, so that little is moved.
    if (in_remain > 0 && (in_end - in <= kShort || directiveSize(in, in_end) > in_end - in)) {
      const int kept = static_cast<int>(in_end - in);
      const int count = in_size - kept < in_remain ? in_size - kept : in_remain;
      unsigned char* const start = in_buf.p + in_size - kept - count;
      std::memmove(start, in, kept);
      srcStrm.ReadBuffer(start + kept, count);
      in_remain -= count;
      in = start;
    }
    const int64_t produced = out_total + (out - out_start);
    if (!checkedDirective(in, in_end, out, produced, realSize)) break;
  }
  if (in != in_end || in_remain != 0) invalid();
  if (out_total + (out - out_start) != realSize) invalid();
  if (out > out_flushed) dstStrm.WriteBuffer(out_flushed, static_cast<int>(out - out_flushed));
}
