// Property: compressing any input and expanding the payload gives the input back, the payload
// equals the exhaustive reference's byte for byte, and a reused compressor gives it again.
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

// A first byte with its three top bits set asks for an input past the first window refill:
// the rest tiled to 128 KiB and up to 8 KiB more, one byte changed per tile so the tiles are
// not all equal. The exhaustive reference makes these slow, so they are one input in eight.
std::string InputOf(const uint8_t* aData, size_t aSize) {
  FuzzBytes_t bytes(aData, aSize);
  const uint8_t mode = bytes.Byte();
  std::string rest = bytes.Rest();
  if ((mode & kStretch) != kStretch || rest.empty()) return rest;
  const size_t length = kWindow + (mode & ~kStretch) * kStretchStep;
  std::string input;
  input.reserve(length);
  for (size_t tile = 0; input.size() < length; ++tile) {
    std::string piece = rest;
    piece[tile % piece.size()] = static_cast<char>(piece[tile % piece.size()] + tile);
    input += piece;
  }
  input.resize(length);
  return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  const std::string input = InputOf(aData, aSize);
  qorCompressor_t compressor;
  const std::string payload = Compress(input, &compressor);
  FuzzRequire(payload == ReferenceCompressor().Compress(input),
              "payload differs from the exhaustive reference's");
  FuzzRequire(Compress(input, &compressor) == payload, "a reused compressor differs");
  FuzzRequire(Expand(payload, static_cast<int>(input.size())) == input,
              "expanded payload differs from the input");
  return 0;
}
