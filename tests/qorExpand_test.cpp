// qorExpander_t against the plain reference expander: the same bytes or the same refusal
// (" invalid file format.") on any payload, without reading or writing outside its buffers
// (the sanitizer build checks the latter), also where its blocks and refills meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "port/src/memorystream.h"
#include "qorCompress/src/qorCompress.h"
#include "tests/support/failuretext.h"
#include "tests/support/referenceexpander.h"
#include "tests/support/testbytes.h"
#include "tests/support/teststream.h"

namespace {

const char kInvalid[] = " invalid file format.";

// The expander's failure text, and the bytes it handed out before it.
std::string ExpandInto(const std::string& aPayload, int aRealSize, std::string& aOut) {
  TestStream_t src(aPayload), dst;
  const std::string raised = FailureText(
      [&] { qorExpander_t().expand(dst, src, static_cast<int>(aPayload.size()), aRealSize); });
  aOut = dst.Content();
  return raised;
}

std::string ExpandError(const std::string& aPayload, int aRealSize) {
  std::string out;
  return ExpandInto(aPayload, aRealSize, out);
}

// Writes a payload directive by directive, with the bytes it stands for beside it.
struct PayloadBuilder_t {
  std::string payload, expanded;
  std::mt19937 rng{7};

  void Head(int aCode, int aLeng, bool aLongForm = false) {
    payload += static_cast<char>(aLeng < 32 && !aLongForm ? aCode | aLeng : aCode);
    if (aLeng >= 32 || aLongForm) payload += std::string{char(aLeng & 0xFF), char(aLeng >> 8)};
  }
  void Normal(const std::string& aBytes, bool aLongForm = false) {
    Head(0x00, static_cast<int>(aBytes.size()), aLongForm);
    payload += aBytes;
    expanded += aBytes;
  }
  void Fill(unsigned char aValue, int aLeng) {
    Head(aValue == 0 ? 0x20 : 0x40, aLeng);
    if (aValue != 0) payload += static_cast<char>(aValue);
    expanded.append(aLeng, static_cast<char>(aValue));
  }
  void Copy(int aOffset, int aLeng, bool aFar) {
    Head(aFar ? 0x80 : 0x60, aLeng);
    payload += static_cast<char>(aOffset & 0xFF);
    if (aFar) payload += static_cast<char>(aOffset >> 8);
    for (int i = 0; i < aLeng; ++i) expanded += expanded[expanded.size() - aOffset];
  }
  void Words(const std::string& aLow) {
    Head(0xA0, static_cast<int>(aLow.size()));
    payload += aLow;
    for (char c : aLow) expanded += std::string{c, '\0'};
  }
  std::string Bytes(int aLeng) {
    std::string bytes;
    for (int i = 0; i < aLeng; ++i) bytes += static_cast<char>(rng());
    return bytes;
  }
  // Any directive of at most 40 units, forms the encoder never writes included (rle of 0,
  // far copies from near offsets, long forms of short lengths).
  void Random() {
    const int leng = 1 + static_cast<int>(rng() % 40);
    const int reach = static_cast<int>(std::min<size_t>(expanded.size(), 1024));
    const int kind = static_cast<int>(rng() % 5);
    if (kind == 0) Normal(Bytes(leng), rng() % 8 == 0);
    if (kind == 1) Fill(static_cast<unsigned char>(rng() % 3 == 0 ? 0 : rng()), leng);
    if (kind == 2) Words(Bytes(leng));
    if (kind > 2 && reach > 0) {
      const int offset = std::min(reach, 1 + static_cast<int>(rng() % (rng() % 2 ? 20 : reach)));
      Copy(offset, leng, offset > 255 || rng() % 4 == 0);
    }
  }
};

// Beside the bad payloads of docs/format.md, which format_doc_test runs.
TEST(qorExpander, RejectsMalformedPayloads) {
  const struct {
    const char* what;
    std::string payload;
    int realSize;
  } cases[] = {
      {"empty payload for data", "", 1},
      {"long length 0", Hex("20 00 00 FF"), 0},
      {"normal bytes cut", Hex("05 41 42"), 5},
      {"rle value cut", Hex("43"), 3},
      {"near offset cut", Hex("01 41 63"), 4},
      {"far offset cut", Hex("01 41 84 2C"), 5},
      {"word bytes cut", Hex("A3 41 42"), 6},
      {"offset 0", Hex("01 41 63 00 FF"), 4},
      {"copy before any output", Hex("63 01 FF"), 3},
      {"far offset before the start", Hex("02 41 42 84 2C 01 FF"), 6},
      {"offset 1025 after 2047 bytes", Hex("20 FF 07 84 01 04 FF"), 2047 + 4},
      {"expands to more", Hex("02 41 42 FF"), 1},
      {"long run beyond realSize", Hex("20 28 00 FF"), 10},
      {"word run beyond realSize", Hex("A2 41 42 FF"), 3},
      {"negative realSize", Hex("FF"), -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandError(c.payload, c.realSize), kInvalid) << c.what;
  for (int op = 0xC0; op <= 0xFE; ++op) {
    EXPECT_EQ(ExpandError(Hex("01 41") + char(op) + Hex("00 00 00 FF"), 1), kInvalid) << op;
  }
}

// Random directive streams, whole and damaged (mostly in their directive bytes, where the
// checks are), with realSize a byte off at times; every prefix of some is cut short.
TEST(qorExpander, AgreesWithThePlainExpansion) {
  for (int round = 0; round < 400; ++round) {
    PayloadBuilder_t b;
    b.rng.seed(round);
    const int target = 1 + static_cast<int>(b.rng() % 4000);
    while (static_cast<int>(b.expanded.size()) < target) b.Random();
    b.payload += '\xFF';
    const int real_size = static_cast<int>(b.expanded.size());
    std::string out;
    ASSERT_EQ(ExpandInto(b.payload, real_size, out), "<nothing raised>") << round;
    ASSERT_TRUE(out == b.expanded) << round;
    for (size_t n = 0; round < 3 && n < b.payload.size(); ++n) {
      ASSERT_EQ(ExpandError(b.payload.substr(0, n), real_size), kInvalid) << n;
    }
    std::string payload = b.payload;
    for (int i = static_cast<int>(b.rng() % 4); i > 0; --i) {
      const size_t at = b.rng() % payload.size();
      const unsigned kept_kind = (payload[at] & 0xE0) | (b.rng() & 0x1F);
      payload[at] = static_cast<char>(b.rng() % 2 ? b.rng() : kept_kind);
    }
    const int size = real_size + static_cast<int>(b.rng() % 3) - 1;
    std::string plain;
    const bool sound = ReferenceExpand(payload, size, plain);
    ASSERT_EQ(ExpandInto(payload, size, out), sound ? "<nothing raised>" : kInvalid) << round;
    ASSERT_TRUE(!sound || out == plain) << round;
  }
}

// Each kind and length of short directive ending just before, at and just after the end of
// the 256 KiB output block, where the unchecked stores hand over to the checked ones; and
// directives ending around and straddling the end of the first payload read.
TEST(qorExpander, AroundItsBlocksAndRefills) {
  const int kBlock = 0x40000;
  for (int kind = 0; kind < 6; ++kind) {
    for (int leng : {1, 2, 15, 16, 17, 31}) {
      for (int shift = -1; shift <= 1; ++shift) {
        PayloadBuilder_t b;
        const int zeros = kBlock + shift - (kind == 5 ? 2 * leng : leng) - 1100;
        for (int left = zeros; left > 0; left -= 0xFFFF) b.Fill(0, std::min(left, 0xFFFF));
        const std::string history = b.Bytes(1100);
        b.Normal(history);
        if (kind == 0) b.Normal(history.substr(0, leng));
        if (kind == 1 || kind == 2) b.Fill(kind == 1 ? 0 : 0x41, leng);
        if (kind == 3 || kind == 4) b.Copy(kind == 3 ? 1 + leng % 7 : 1024, leng, kind == 4);
        if (kind == 5) b.Words(history.substr(0, leng));
        // Ended here, one byte short of room: refused, and nothing past realSize handed out.
        const std::string cut = b.payload + '\xFF';
        const int cut_size = static_cast<int>(b.expanded.size()) - 1;
        std::string out;
        ASSERT_EQ(ExpandInto(cut, cut_size, out), kInvalid) << kind << leng << shift;
        ASSERT_LE(out.size(), static_cast<size_t>(cut_size)) << kind << leng << shift;
        for (int i = 0; i < 20; ++i) b.Random();
        b.payload += '\xFF';
        ASSERT_TRUE(Expand(b.payload, static_cast<int>(b.expanded.size())) == b.expanded)
            << kind << leng << shift;
      }
    }
  }
  const int kFirstRead = kBlock + 3 + 0xFFFF;
  for (int kind = 0; kind < 3; ++kind) {
    for (int shift = -2; shift <= 2; ++shift) {
      PayloadBuilder_t b;
      const std::string bytes = b.Bytes(0xFFFF);
      const int tested = kind == 0 ? 32 : kind == 1 ? 5 : 3 + 5000;  // payload bytes
      auto left = [&] { return kFirstRead + shift - tested - static_cast<int>(b.payload.size()); };
      while (left() > 50000) b.Normal(bytes.substr(0, 40000));
      b.Normal(bytes.substr(0, left() - 3));
      if (kind == 0) b.Normal(bytes.substr(7, 31));
      if (kind == 1) b.Copy(1000, 40, true);
      if (kind == 2) b.Normal(bytes.substr(3, 5000));
      ASSERT_EQ(b.payload.size(), static_cast<size_t>(kFirstRead + shift));
      while (b.payload.size() < static_cast<size_t>(kFirstRead) + 2000) b.Random();
      b.payload += '\xFF';
      const int real_size = static_cast<int>(b.expanded.size());
      ASSERT_TRUE(Expand(b.payload, real_size) == b.expanded) << kind << " " << shift;
      ASSERT_EQ(ExpandError(b.payload.substr(0, kFirstRead + shift - 1), real_size), kInvalid);
    }
  }
  // A payload of a few bytes for many output blocks, and one longer than the payload block.
  for (const std::string& input : {std::string(2000000, '\0'), IncompressibleBytes(400000, 2)}) {
    ASSERT_TRUE(Expand(Compress(input), static_cast<int>(input.size())) == input);
  }
}

TEST(qorExpander, SourceShorterThanPayloadLengthRaisesReadError) {
  TestStream_t src(Hex("20 28"), "half.bin"), dst;
  EXPECT_EQ(FailureText([&] { qorExpander_t().expand(dst, src, 4, 40); }), "half.bin read error.");
}

}  // namespace
