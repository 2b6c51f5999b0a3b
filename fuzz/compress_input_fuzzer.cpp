// Property: compressing any input and expanding the payload gives the input back, the payload
// equals the exhaustive reference's byte for byte, a reused compressor gives it again, and so
// does the chunked path (qorChunkParse) with chunks of 1 + b * b bytes, b the input's last
// byte (at least 1/64 of the input, so that the chunks stay few).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzzbytes.h"
#include "fuzz/fuzzcheck.h"
#include "qorCompress/src/qorCompress.h"
#include "tests/support/referencecompressor.h"
#include "tests/support/testbytes.h"

namespace {

const int kWindow = 131072;
const int kStretchStep = 256;
const uint8_t kStretch = 0xE0;
const uint8_t kUnits = 0xC0;
const int kMostChunks = 64;

// A first byte with its three top bits set asks for an input past the first window refill:
// the rest tiled to 128 KiB and up to 8 KiB more, one byte changed per tile so the tiles are
// not all equal. The exhaustive reference makes these slow, so they are one input in eight.
// A first byte 110xxxxx asks for the same with its second half spread into 16-bit units with
// zero high bytes: a word run longer than the window ahead, which the refills cut.
std::string InputOf(const uint8_t* aData, size_t aSize) {
  FuzzBytes_t bytes(aData, aSize);
  const uint8_t mode = bytes.Byte();
  std::string rest = bytes.Rest();
  const bool units = (mode & kStretch) == kUnits;
  if (((mode & kStretch) != kStretch && !units) || rest.empty()) return rest;
  const size_t length = kWindow + (mode & ~kStretch) * kStretchStep;
  std::string input;
  input.reserve(units ? 3 * length / 2 : length);
  for (size_t tile = 0; input.size() < length; ++tile) {
    std::string piece = rest;
    piece[tile % piece.size()] = static_cast<char>(piece[tile % piece.size()] + tile);
    input += piece;
  }
  input.resize(length);
  if (!units) return input;
  std::string spread = input.substr(0, length / 2);
  for (size_t i = length / 2; i < length; ++i) {
    spread += input[i];
    spread += '\0';
  }
  return spread;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  const std::string input = InputOf(aData, aSize);
  qorCompressor_t compressor;
  const std::string payload = Compress(input, &compressor);
  FuzzRequire(payload == ReferenceCompressor().Compress(input),
              "payload differs from the exhaustive reference's");
  FuzzRequire(Compress(input, &compressor) == payload, "a reused compressor differs");
  const int last = aSize > 0 ? aData[aSize - 1] : 0;
  const int fewest = static_cast<int>(input.size()) / kMostChunks + 1;
  const int chunk_size = 1 + last * last > fewest ? 1 + last * last : fewest;
  FuzzRequire(CompressChunked(input, chunk_size) == payload,
              "the chunked payload differs from the serial one");
  FuzzRequire(Expand(payload, static_cast<int>(input.size())) == input,
              "expanded payload differs from the input");
  return 0;
}
