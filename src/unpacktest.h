// `qorUnpack test`: checks a whole archive and lists every problem with its offset and entry
// index: the walk's structure and end record, name blocks, padding, and that each compressed
// body expands to exactly realSize bytes with nothing after its end mark. Bodies are expanded
// on a pool's threads; the problems come out in archive order whatever the thread count.
#ifndef QOR_UNPACKTEST_H
#define QOR_UNPACKTEST_H

#include <cstdio>

#include "port/src/string.h"

// Prints the problems and a verdict line on aOut, expanding with aJobs threads (1: all on
// this one); returns the number of problems found (0: the archive is sound).
int UnpackTest(const PortString_t& aArchive, FILE* aOut, int aJobs = 1);

#endif
