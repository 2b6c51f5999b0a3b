// The chunked path against the serial compressor: chunks parsed back to front and joined must
// give the serial payload byte for byte, wherever the chunk borders fall.
#include <gtest/gtest.h>

#include <string>

#include "qorCompress/src/qorChunkParse.h"
#include "tests/support/inputgenerators.h"
#include "tests/support/testbytes.h"
#include "tests/support/failuretext.h"
#include "tests/support/teststream.h"

namespace {

// Optimised builds run the full set; debug and sanitizer builds a smaller one.
#ifdef NDEBUG
const int kScale = 2;
#else
const int kScale = 1;
#endif

void ExpectChunkedSame(const std::string& aInput, int aChunkSize, const std::string& aWhat) {
  TestStream_t src(aInput);
  TestStream_t dst;
  compressChunked(dst, src, static_cast<int>(aInput.size()), aChunkSize);
  const std::string expected = Compress(aInput);
  const std::string& payload = dst.Content();
  if (payload != expected) {
    size_t at = 0;
    while (at < payload.size() && at < expected.size() && payload[at] == expected[at]) ++at;
    FAIL() << aWhat << ", chunks of " << aChunkSize << ": " << aInput.size()
           << " bytes, payload differs from byte " << at << " (" << payload.size() << " vs "
           << expected.size() << " bytes)";
  }
}

// 16-bit units with zero high bytes, longer than a word directive and than the window ahead.
std::string WordText(int aUnits, Rng& aRng) {
  std::string text;
  for (int i = 0; i < aUnits; ++i) {
    text += static_cast<char>(Pick(aRng, 1, 255));
    text += '\0';
  }
  return text;
}

TEST(qorChunkParse, EveryInputKindAcrossRefills) {
  const int kChunkSizes[] = {4096, 5003, 65536, 200000};
  for (int i = 0; i < kGeneratorCount * kScale; ++i) {
    Rng rng(2000 + i);
    std::string input;
    kGenerators[i % kGeneratorCount](input, Pick(rng, 150000, 450000), rng);
    ExpectChunkedSame(input, kChunkSizes[i % 4], "kind " + std::to_string(i % kGeneratorCount));
    ExpectChunkedSame(Mixed(Pick(rng, 200000, 600000), rng), kChunkSizes[(i + 1) % 4],
                      "mixed seed " + std::to_string(2000 + i));
  }
}

// Runs, word runs and pending normal runs longer than a chunk, borders and refill points
// inside them, and inputs whose last chunk holds a few bytes.
TEST(qorChunkParse, LongRunsAndWordsAcrossBorders) {
  Rng rng(2100);
  std::string zeros = IncompressibleBytes(70001, 3);
  zeros.append(200000, '\0');
  zeros += IncompressibleBytes(50000, 4);
  zeros.append(131073, '\x07');
  std::string words;
  AddRepeats(words, 100003, rng);
  words += WordText(90000, rng);
  AddRuns(words, 5000, rng);
  words += WordText(70000, rng);
  std::string literals = IncompressibleBytes(kScale > 1 ? 400000 : 200000, 5);
  literals += WordText(40000, rng);
  // Word runs that stop at two zero units 3 and 2 bytes before the first window's end: the
  // serial walk cannot test the second one and takes the first as a unit of its own.
  std::string edges[2];
  for (int start : {1, 2}) {
    std::string& edge = edges[start - 1];
    edge.assign(start, 'A');
    edge += WordText((qorCompressor_t::kWindowSize - 4) / 2, rng);
    edge.append(4, '\0');
    edge += IncompressibleBytes(20000, 6);
  }
  // The first refill point, 65537, at a directive after a normal run of 20000 bytes, inside a
  // run, after a run of exactly 57344 bytes (whose ends are no pauses of the chunk's parse),
  // and at a run of 2048 bytes where that parse paused; a word run later meets the window's
  // end that the refill gave.
  std::string refills[4] = {std::string(45537, '\0') + IncompressibleBytes(20000, 7),
                            std::string(45537, '\0') + IncompressibleBytes(24463, 7),
                            std::string(8000, '\0') + std::string(193, 'y') +
                                IncompressibleBytes(57344, 7),
                            std::string(2049, '\0')};
  while (refills[3].size() < 70000) refills[3].append(2048, refills[3].back() == 0 ? 'x' : '\0');
  for (std::string& input : refills) {
    input += input.substr(input.size() - 50);
    input += IncompressibleBytes(100000 - static_cast<int>(input.size()), 8);
    input += WordText(60000, rng);
    input += IncompressibleBytes(30000, 9);
  }
  const struct {
    const std::string* input;
    int chunkSize;
  } kCases[] = {{&zeros, 4096},      {&zeros, 65535},     {&words, 4096},
                {&words, 57344},     {&words, 131072},    {&literals, 5000},
                {&literals, 57343},  {&literals, 57345},  {&words, 100004},
                {&edges[0], 65536},  {&edges[1], 4096},    {&refills[0], 80000},
                {&refills[1], 80000}, {&refills[2], 80000}, {&refills[3], 80000},
                {&refills[3], 4096}};
  for (const auto& c : kCases) {
    for (int cut : {0, 1, 3, 1000}) {
      const std::string input = c.input->substr(0, c.input->size() - cut);
      ExpectChunkedSame(input, c.chunkSize, "cut " + std::to_string(cut));
      if (HasFailure()) return;
    }
  }
}

TEST(qorChunkParse, SmallInputsAndTinyChunks) {
  for (int i = 0; i < 40 * kScale; ++i) {
    Rng rng(2200 + i);
    const std::string input = Mixed(Pick(rng, 1, 3000), rng);
    ExpectChunkedSame(input, Pick(rng, 1, 700), "small seed " + std::to_string(2200 + i));
  }
}

// A chunk that does not start where the last one ended is refused, not joined.
TEST(qorChunkParse, JoinerRefusesChunksOutOfOrder) {
  const std::string input(10000, 'a');
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(input.data());
  for (int second_from : {4001, 4000}) {
    TestStream_t dst;
    qorChunkParser_t parser;
    qorChunkJoiner_t joiner(dst, 10000);
    qorChunkResult_t first, second;
    parser.parse(first, qorChunk_t{0, 4000, 10000}, bytes);
    const qorChunk_t chunk{second_from, 10000, 10000};
    parser.parse(second, chunk, bytes + chunk.bufferFrom());
    joiner.join(first, bytes);
    EXPECT_EQ(FailureText([&] { joiner.join(second, bytes + chunk.bufferFrom()); }),
              second_from == 4000 ? "<nothing raised>" : " illegal parameter.");
  }
}

}  // namespace
