// What the fuzz targets do when a property fails, and where the programs' reports go.
#ifndef FUZZ_FUZZCHECK_H
#define FUZZ_FUZZCHECK_H

#include <cstdio>
#include <cstdlib>

// Aborts with aWhat on standard error, so that libFuzzer keeps the input.
inline void FuzzRequire(bool aHolds, const char* aWhat) {
  if (aHolds) return;
  fprintf(stderr, "fuzz property failed: %s\n", aWhat);
  abort();
}

// /dev/null, opened once.
inline FILE* FuzzNullOutput() {
  static FILE* sink = fopen("/dev/null", "w");
  FuzzRequire(sink != nullptr, "/dev/null cannot be opened");
  return sink;
}

#endif
