// Seeded input generators for the codec's differential tests: each Add... appends about
// aLength bytes of one kind that stresses the parse (small alphabets, runs, 16-bit text,
// repeats at the offset limits, periodic and incompressible data).
#ifndef TESTS_SUPPORT_INPUTGENERATORS_H
#define TESTS_SUPPORT_INPUTGENERATORS_H

#include <random>
#include <string>

typedef std::mt19937 Rng;

int Pick(Rng& aRng, int aLow, int aHigh);  // uniform in [aLow, aHigh]

void AddSmallAlphabet(std::string& aOut, int aLength, Rng& aRng);
// Mostly short runs, some near the 31/32 length forms, a few past 65535 bytes.
void AddRuns(std::string& aOut, int aLength, Rng& aRng);
void AddUtf16(std::string& aOut, int aLength, Rng& aRng);
void AddRepeats(std::string& aOut, int aLength, Rng& aRng);
void AddPeriodic(std::string& aOut, int aLength, Rng& aRng);
void AddRandom(std::string& aOut, int aLength, Rng& aRng);
// Zero runs that an equally long copy ties; 3-byte copies at offsets 254 to 256.
void AddZeroRunRepeats(std::string& aOut, int aLength, Rng& aRng);
void AddThreeByteCopies(std::string& aOut, int aLength, Rng& aRng);

typedef void (*Generator)(std::string&, int, Rng&);
const int kGeneratorCount = 8;
extern const Generator kGenerators[kGeneratorCount];  // the eight above, in that order

// Segments of random kinds and lengths, so that kinds meet at arbitrary places.
std::string Mixed(int aLength, Rng& aRng);

#endif
