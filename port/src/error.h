// Numbered error messages raised as exceptions. Every failure of the foundation is thrown
// as a const char* pointing into the last-error string of the raising thread; texts begin
// with one blank so they read on directly after their subject ("list.ls" + " could't open.").
#ifndef PORT_ERROR_H
#define PORT_ERROR_H

#include "port/src/string.h"

// The codes of the message table; the numbers are fixed (callers and tests know them).
enum PortErrorCode_t {
  kPortErrNone = 0,               // " no error."
  kPortErrUnknown = 1,            // " unknown error.", also the text of every other number
  kPortErrProgram = 2,            // " program error."
  kPortErrIllegalParameter = 3,   // " illegal parameter."
  kPortErrMemory = 4,             // " memory not enough."
  kPortErrNotFound = 5,           // " not found."
  kPortErrCreate = 6,             // " could't create."
  kPortErrOpen = 7,               // " could't open."
  kPortErrWrite = 8,              // " write error."
  kPortErrRead = 9,               // " read error."
  kPortErrNotWritable = 10,       // " could't write."
  kPortErrNotReadable = 11,       // " could't read."
  kPortErrFileOpInvalid = 12,     // " file operation invalid."
  kPortErrFileOpFail = 13,        // " file operation fail."
  kPortErrIllegalFilename = 14,   // " illegal filename."
  kPortErrInvalidFormat = 15,     // " invalid file format."
};

// Empties the last-error string and returns it, for composing a longer message.
PortString_t& PortErrorGetStr();
// The table text of a code; codes outside 0..15 give " unknown error.".
PortString_t PortErrorGetMsg(int aErrorNum);
// Throws aCause.c_str() as const char*; aCause must outlive the handler (pass the last-error string).
[[noreturn]] void PortErrorThrow(PortString_t& aCause);
// Throws the table text of a code.
[[noreturn]] void PortErrorThrow(int aErrorNum);
// Throws aSubject directly followed by the table text of a code ("a.dat" " could't open.").
[[noreturn]] void PortErrorThrow(const PortString_t& aSubject, int aErrorNum);
// The code of the error this thread raised last through the two functions above (0 before
// any), so that a catcher can tell one failure from another without comparing texts.
int PortErrorGetCode();

#endif
