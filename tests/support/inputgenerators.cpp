/*
 * Appends seeded byte patterns for the codec tests. Each generator takes the output string, a
 * length and a shared Mersenne twister, and appends whole units until at least the length is
 * reached, so it can overshoot. Mixed chains random generators into one input and trims it to the
 * exact length, and kGenerators lists the eight generators for table-driven use.
 */
#include "tests/support/inputgenerators.h"

int Pick(Rng& aRng, int aLow, int aHigh) {
  return std::uniform_int_distribution<int>(aLow, aHigh)(aRng);
}

void AddSmallAlphabet(std::string& aOut, int aLength, Rng& aRng) {
  const int size = Pick(aRng, 2, 4);
  char symbols[4];
  // Each of the four symbols is NUL with chance 1 in 4, and otherwise a byte from 1 to 255. Only
  // the first size of them are used.
  for (char& s : symbols) s = static_cast<char>(Pick(aRng, 0, 3) == 0 ? 0 : Pick(aRng, 1, 255));
  for (int i = 0; i < aLength; ++i) aOut += symbols[Pick(aRng, 0, size - 1)];
}

void AddRuns(std::string& aOut, int aLength, Rng& aRng) {
  const size_t end = aOut.size() + aLength;
  while (aOut.size() < end) {
    const int choice = Pick(aRng, 0, 9);
    // 70% of runs are 1 to 6 bytes, 20% are 28 to 36 and 10% are 60 to 2100.
    int leng = choice < 7 ? Pick(aRng, 1, 6) : choice < 9 ? Pick(aRng, 28, 36) : Pick(aRng, 60, 2100);
    // About one run in 201 is replaced by one of 65530 to 70000 bytes.
    if (Pick(aRng, 0, 200) == 0) leng = Pick(aRng, 65530, 70000);
    // Run bytes are 0 a third of the time, and otherwise 1, 2 or 3.
    const char b = static_cast<char>(Pick(aRng, 0, 2) == 0 ? 0 : Pick(aRng, 1, 3));
    aOut.append(leng, b);
  }
}

void AddUtf16(std::string& aOut, int aLength, Rng& aRng) {
  // One stray byte shifts the 16-bit units that follow to odd offsets.
  if (Pick(aRng, 0, 3) == 0) aOut += static_cast<char>(Pick(aRng, 0, 255));  // odd alignment
  for (int i = 0; i < aLength / 2; ++i) {
    const int choice = Pick(aRng, 0, 99);
    // Out of 100, 3 add one to three zero units, 2 add a unit with a high byte of 1 to 4, and the
    // rest add a printable low byte with a zero high byte.
    if (choice < 3) {
      aOut.append(Pick(aRng, 1, 3) * 2, '\0');
    } else if (choice < 5) {
      aOut += static_cast<char>(Pick(aRng, 1, 255));
      aOut += static_cast<char>(Pick(aRng, 1, 4));
    } else {
      aOut += static_cast<char>(Pick(aRng, 0x20, 0x7A));
      aOut += '\0';
    }
  }
}

void AddRepeats(std::string& aOut, int aLength, Rng& aRng) {
  static const int kDistances[] = {1, 3, 4, 254, 255, 256, 257, 1022, 1023, 1024, 1025, 1026};
  const size_t end = aOut.size() + aLength;
  while (aOut.size() < end) {
    const int dist = kDistances[Pick(aRng, 0, 11)];
    int leng = Pick(aRng, 0, 9) == 0 ? Pick(aRng, 40, 3000) : Pick(aRng, 2, 12);
    // Adds random bytes first when the output is shorter than the distance, so the index below
    // stays in range.
    if (static_cast<int>(aOut.size()) < dist) {
      for (int i = 0; i < dist; ++i) aOut += static_cast<char>(Pick(aRng, 0, 255));
    }
    // The copy goes byte by byte from the growing output, so a length above the distance repeats
    // the copied bytes, as a run does.
    for (int i = 0; i < leng; ++i) aOut += aOut[aOut.size() - dist];
    leng = Pick(aRng, 0, 8);
    for (int i = 0; i < leng; ++i) aOut += static_cast<char>(Pick(aRng, 0, 255));
  }
}

void AddPeriodic(std::string& aOut, int aLength, Rng& aRng) {
  // A quarter of the periods are 1 to 8 bytes, the rest 1 to 1100.
  const int period = Pick(aRng, 0, 3) == 0 ? Pick(aRng, 1, 8) : Pick(aRng, 1, 1100);
  std::string pattern;
  for (int i = 0; i < period; ++i) pattern += static_cast<char>(Pick(aRng, 0, 255));
  for (int i = 0; i < aLength; ++i) {
    char b = pattern[i % period];
    // About one byte in 500 breaks the pattern.
    if (Pick(aRng, 0, 499) == 0) b = static_cast<char>(Pick(aRng, 0, 255));
    aOut += b;
  }
}

void AddRandom(std::string& aOut, int aLength, Rng& aRng) {
  for (int i = 0; i < aLength; ++i) aOut += static_cast<char>(Pick(aRng, 0, 255));
}

// Long zero runs of one length, each with the same two bytes after it: a copy that covers the
// run and those bytes beats the run only by its score.
void AddZeroRunRepeats(std::string& aOut, int aLength, Rng& aRng) {
  const std::string run = std::string(Pick(aRng, 32, 60), '\0') + "\x41\x42";
  const size_t end = aOut.size() + aLength;
  while (aOut.size() < end) aOut += run + static_cast<char>(Pick(aRng, 1, 255));
}

// "X 00 00 Y", then 254 to 256 bytes later "X 00 00 00 00": where the second starts, only a
// 3-byte copy scores, and only from within 255 bytes.
void AddThreeByteCopies(std::string& aOut, int aLength, Rng& aRng) {
  const size_t end = aOut.size() + aLength;
  while (aOut.size() < end) {
    const char x = static_cast<char>(Pick(aRng, 1, 255));
    aOut += std::string{x, '\0', '\0', static_cast<char>(Pick(aRng, 1, 255))};
    // 4 bytes plus 250 to 252 random ones put the second x 254 to 256 bytes after the first.
    AddRandom(aOut, Pick(aRng, 250, 252), aRng);
    aOut += std::string{x, '\0', '\0', '\0', '\0'};
  }
}

const Generator kGenerators[kGeneratorCount] = {AddSmallAlphabet, AddRuns,     AddUtf16,
                                                AddRepeats,       AddPeriodic, AddRandom,
                                                AddZeroRunRepeats, AddThreeByteCopies};

std::string Mixed(int aLength, Rng& aRng) {
  std::string out;
  while (static_cast<int>(out.size()) < aLength) {
    // A quarter of the segments are 1000 to 40000 bytes, the rest 1 to 600.
    const int leng = Pick(aRng, 0, 3) == 0 ? Pick(aRng, 1000, 40000) : Pick(aRng, 1, 600);
    // Only indexes 0 to 5 are picked, so the zero-run and three-byte generators never appear in
    // Mixed output.
    kGenerators[Pick(aRng, 0, 5)](out, leng, aRng);
  }
  // Trims the last segment's overshoot so the result has exactly aLength bytes.
  out.resize(aLength);
  return out;
}
