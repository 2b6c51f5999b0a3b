/*
 * Builds archive and payload bytes by hand and runs the codec over strings. Each codec helper
 * copies its input into a memory stream, rewinds it, runs qorCompressor_t, compressChunked or
 * qorExpander_t into a second memory stream, and reads that stream back whole through Content.
 * Entry headers are put together field by field in little-endian order, without the archive code's
 * own writers.
 */
#include "tests/support/testbytes.h"

#include <cctype>
#include <random>
#include <unordered_map>

#include "port/src/memorystream.h"
#include "qorCompress/src/qorChunkParse.h"
#include "qorCompress/src/qorCompress.h"

namespace {

// Appends the low aWidth bytes of aValue, least significant first: 0x1234 with width 2 gives 34
// 12.
void PutLe(std::string& aOut, uint32_t aValue, int aWidth) {
  for (int i = 0; i < aWidth; ++i) aOut += static_cast<char>(aValue >> (8 * i));
}

// Rewinds before reading, so the whole stream comes back wherever the last write left the
// position.
std::string Content(PortMemoryStream_t& aStream) {
  std::string bytes(static_cast<size_t>(aStream.GetLength()), '\0');
  aStream.Seek(0, 0);
  aStream.ReadBuffer(&bytes[0], aStream.GetLength());
  return bytes;
}

}  // namespace

std::string Hex(const std::string& aText) {
  std::string bytes;
  std::string pair;
  for (char c : aText) {
    // An odd digit left over at the end stays in pair and is dropped.
    if (!isxdigit(static_cast<unsigned char>(c))) continue;
    pair += c;
    if (pair.size() == 2) {
      bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
      pair.clear();
    }
  }
  return bytes;
}

std::string EntryHeader(uint8_t aType, uint8_t aCompression, uint16_t aUserId,
                        uint32_t aFileSize, const std::string& aMagic, uint32_t aRealSize) {
  std::string header;
  PutLe(header, aType, 1);
  PutLe(header, aCompression, 1);
  PutLe(header, aUserId, 2);
  PutLe(header, aFileSize, 4);
  // Padding before cutting turns a short magic such as "AB" into "AB\0\0" and drops everything
  // past four bytes of a long one.
  header += (aMagic + Zeros(4)).substr(0, 4);
  PutLe(header, aRealSize, 4);
  return header;
}

std::string Zeros(size_t aCount) { return std::string(aCount, '\0'); }

// The header is 1+1+2+4+4+4 = 16 bytes, so with the 48 zeros the record is 64 bytes long.
std::string EndRecord() { return EntryHeader(0xFF, 0, 0, 16, "END0", 0) + Zeros(48); }

std::string IncompressibleBytes(int aLength, uint32_t aSeed) {
  std::mt19937 rng(aSeed);
  std::unordered_map<uint32_t, int> last_seen;  // 3 bytes -> where they ended
  std::string bytes;
  while (static_cast<int>(bytes.size()) < aLength) {
    const int i = static_cast<int>(bytes.size());
    // Draws from 1..255, so a zero byte never appears; a rejected draw simply loops and draws
    // again.
    const unsigned char b = static_cast<unsigned char>(1 + rng() % 255);
    if (i > 0 && b == static_cast<unsigned char>(bytes[i - 1])) continue;  // no runs
    // Packs the two previous bytes and the candidate into 24 bits; the candidate is refused if
    // that triple last ended at most 1024 positions back, and only accepted triples are recorded.
    const uint32_t key = i < 2 ? 0 : static_cast<unsigned char>(bytes[i - 2]) << 16 |
                                          static_cast<unsigned char>(bytes[i - 1]) << 8 | b;
    const auto seen = last_seen.find(key);
    if (i >= 2 && seen != last_seen.end() && i - seen->second <= 1024) continue;
    if (i >= 2) last_seen[key] = i;
    bytes += static_cast<char>(b);
  }
  return bytes;
}

std::string Compress(const std::string& aInput, qorCompressor_t* aReused) {
  PortMemoryStream_t source, payload;
  source.WriteBuffer(aInput.data(), static_cast<int>(aInput.size()));
  source.Seek(0, 0);
  qorCompressor_t own;
  (aReused != nullptr ? *aReused : own).compress(payload, source, static_cast<int>(aInput.size()));
  return Content(payload);
}

uint32_t Le32At(const std::string& aBytes, size_t aOffset) {
  uint32_t value = 0;
  // Builds the value from the highest byte down, so bytes 78 56 34 12 give 0x12345678; aOffset+3
  // must lie inside aBytes.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(aBytes[aOffset + i]);
  return value;
}

std::string CompressChunked(const std::string& aInput, int aChunkSize) {
  PortMemoryStream_t source, payload;
  source.WriteBuffer(aInput.data(), static_cast<int>(aInput.size()));
  source.Seek(0, 0);
  compressChunked(payload, source, static_cast<int>(aInput.size()), aChunkSize);
  return Content(payload);
}

std::string Pattern(size_t aLength, unsigned aSeed) {
  std::string bytes;
  unsigned state = aSeed * 2654435761u + 1;
  while (bytes.size() < aLength) {
    state = state * 1103515245u + 12345u;
    // Bits 16 and up choose the piece: 0 a word, 1 three zeros, 2 or 3 a single byte from the top
    // eight bits, so about half the picks are single bytes.
    const unsigned pick = (state >> 16) % 4;
    if (pick == 0) {
      bytes.append("tile ");
    } else if (pick == 1) {
      bytes.append(3, '\0');
    } else {
      bytes += static_cast<char>(state >> 24);
    }
  }
  // The last word or zero run can overshoot; this trims to exactly aLength.
  bytes.resize(aLength);
  return bytes;
}

std::string Expand(const std::string& aPayload, int aRealSize) {
  PortMemoryStream_t source, expanded;
  source.WriteBuffer(aPayload.data(), static_cast<int>(aPayload.size()));
  source.Seek(0, 0);
  qorExpander_t().expand(expanded, source, static_cast<int>(aPayload.size()), aRealSize);
  return Content(expanded);
}
