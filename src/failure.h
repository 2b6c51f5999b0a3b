// The one-line text of a failure, whatever was thrown: the foundation's const char* texts, the
// tool's PortString_t messages and the standard library's exceptions. Used by the one catch
// site of each program, and where a failure must wait (a worker's, reported in list order).
#ifndef QOR_FAILURE_H
#define QOR_FAILURE_H

#include "port/src/string.h"

// Call inside a catch block. Running out of memory reads as aSubject + " memory not enough."
// (the subject being what was being read or made); other exceptions as their own text.
PortString_t QorFailureText(const PortString_t& aSubject = PortString_t());

// Flushes standard output; false when what was printed did not all arrive (a full device, a
// closed descriptor), which a program must report rather than exit 0.
bool QorFlushStdout();

#endif
