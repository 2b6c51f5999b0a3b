// The compressor against a plain transcription of its greedy algorithm with the exhaustive
// sd search: the payloads must be equal byte for byte on generated inputs of many kinds.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/inputgenerators.h"
#include "tests/support/referencecompressor.h"
#include "tests/support/testbytes.h"

namespace {

// Optimised builds run the full set; debug and sanitizer builds a smaller one.
#ifdef NDEBUG
const int kScale = 4;
#else
const int kScale = 1;
#endif

void ExpectSameAsReference(const std::string& aInput, const std::string& aWhat) {
  ReferenceCompressor reference;
  const std::string expected = reference.Compress(aInput);
  const std::string payload = Compress(aInput);
  if (payload != expected) {
    size_t at = 0;
    while (at < payload.size() && at < expected.size() && payload[at] == expected[at]) ++at;
    FAIL() << aWhat << ": " << aInput.size() << " bytes, payload differs from byte " << at
           << " (" << payload.size() << " vs " << expected.size() << " bytes)";
  }
  EXPECT_EQ(aInput, Expand(payload, static_cast<int>(aInput.size()))) << aWhat;
}

TEST(qorCompressorExact, EveryKindOfInput) {
  const int kinds[][3] = {{40, 6000, 100}, {10, 20000, 200}, {25, 8000, 300}, {25, 8000, 400},
                          {15, 12000, 500}, {5, 8000, 600},   {5, 3000, 650},
                          {5, 3000, 660}};  // {count, longest, first seed}
  for (int kind = 0; kind < kGeneratorCount; ++kind) {
    for (int i = 0; i < kinds[kind][0] * kScale; ++i) {
      const uint32_t seed = kinds[kind][2] + i;
      Rng rng(seed);
      std::string input;
      kGenerators[kind](input, Pick(rng, 1, kinds[kind][1]), rng);
      ExpectSameAsReference(input, "kind " + std::to_string(kind) + " seed " +
                                       std::to_string(seed));
    }
  }
}

// Long stretches of two or three symbols make the search switch to its longer chains, other
// kinds between them switch it back; the ends of inputs fall at every distance from a switch.
// Built with -DQOR_FLIP_CHAINS the search switches every 64 searches: the whole suite must
// pass in that build too.
TEST(qorCompressorExact, SmallAlphabetsBetweenOtherKinds) {
  for (int i = 0; i < 3 * kScale; ++i) {
    Rng rng(1000 + i);
    std::string input;
    const int length = Pick(rng, 40000, 100000);
    while (static_cast<int>(input.size()) < length) {
      const char a = static_cast<char>(Pick(rng, 0, 2));
      const char b = static_cast<char>(Pick(rng, 1, 255));
      const char c = Pick(rng, 0, 1) == 0 ? a : static_cast<char>(Pick(rng, 1, 255));
      const int leng = Pick(rng, 12000, 30000);
      for (int k = 0; k < leng; ++k) {
        const int s = Pick(rng, 0, 2);
        input += s == 0 ? a : s == 1 ? b : c;
      }
      kGenerators[Pick(rng, 1, 5)](input, Pick(rng, 200, 6000), rng);
    }
    input.resize(length - Pick(rng, 0, 1000));
    ExpectSameAsReference(input, "small alphabets seed " + std::to_string(1000 + i));
  }
}

TEST(qorCompressorExact, MixedKindsOfManySizes) {
  for (int i = 0; i < 60 * kScale; ++i) {
    Rng rng(700 + i);
    const int length = Pick(rng, 0, 2) == 0 ? Pick(rng, 1, 40) : Pick(rng, 41, 20000);
    ExpectSameAsReference(Mixed(length, rng), "mixed seed " + std::to_string(700 + i));
  }
}

// Sizes at the normal-run limit, the refill point and the window size, and inputs that take
// several refills: the refill rule and the window's end are part of the output.
TEST(qorCompressorExact, SizesAroundWindowLimits) {
  const int kSizes[] = {57343, 57344, 57345, 65535, 65536, 65537, 131071, 131072, 131073};
  int seed = 900;
  for (int size : kSizes) {
    Rng rng(seed++);
    ExpectSameAsReference(Mixed(size, rng), "mixed size " + std::to_string(size));
  }
  for (int i = 0; i < kScale; ++i) {
    Rng rng(seed++);
    ExpectSameAsReference(Mixed(300000 + Pick(rng, 0, 100000), rng), "several refills");
  }
}

TEST(qorCompressorExact, NormalRunPendingAcrossRefill) {
  // Nothing to find: a pending run of 57344 bytes meets every refill.
  ExpectSameAsReference(IncompressibleBytes(kScale > 1 ? 310000 : 132000, 1), "incompressible");
  // A pending run that starts just before the first refill point.
  Rng rng(950);
  std::string input(65000, '\0');
  input += IncompressibleBytes(40000, 2);
  AddRepeats(input, kScale > 1 ? 250000 : 40000, rng);
  ExpectSameAsReference(input, "pending run at the refill");
}

TEST(qorCompressorExact, WordRunsCutByTheWindow) {
  // Units with zero high bytes, longer than a word directive and than the window ahead, at
  // starts that put the window's end at different places in the run.
  for (int start : {0, 1, 70001, 100000, 140000}) {
    Rng rng(960 + start);
    std::string input;
    // The reference searches random bytes slowly; unoptimised builds take a quicker filler.
    (kScale > 1 ? AddRandom : AddPeriodic)(input, start, rng);
    for (int i = 0; i < 90000; ++i) {
      input += static_cast<char>(Pick(rng, 1, 255));
      input += '\0';
    }
    AddRuns(input, 5000, rng);
    ExpectSameAsReference(input, "word run from " + std::to_string(start));
  }
  // A step exactly at the first refill point (65535 bytes left in the window) starts a word
  // run past the window's end: it is measured after the refill, not cut before it.
  Rng rng(970);
  std::string input = std::string(65535, '\0') + "AB";
  for (int i = 0; i < 70000; ++i) input += std::string{static_cast<char>(Pick(rng, 1, 255)), '\0'};
  ExpectSameAsReference(input, "word run at the refill point");
}

}  // namespace
