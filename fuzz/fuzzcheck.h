// What the fuzz targets do when a property fails, how they tell a failure text, and where
// the programs' reports go.
#ifndef FUZZ_FUZZCHECK_H
#define FUZZ_FUZZCHECK_H

#include <cstdio>
#include <cstdlib>
#include <string>

// Aborts with aWhat on standard error, so that libFuzzer keeps the input.
inline void FuzzRequire(bool aHolds, const char* aWhat) {
  if (aHolds) return;
  fprintf(stderr, "fuzz property failed: %s\n", aWhat);
  abort();
}

// Whether a failure text ends in aTail, as the table texts end every failure of the tools.
inline bool EndsWith(const std::string& aText, const std::string& aTail) {
  return aText.size() >= aTail.size() &&
         aText.compare(aText.size() - aTail.size(), aTail.size(), aTail) == 0;
}

// /dev/null, opened once.
inline FILE* FuzzNullOutput() {
  static FILE* sink = fopen("/dev/null", "w");
  FuzzRequire(sink != nullptr, "/dev/null cannot be opened");
  return sink;
}

#endif
