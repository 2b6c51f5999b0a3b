/*
 * Reads a file through pread into a private 64 KiB buffer, keeping the stream's own position apart
 * from the descriptor's file offset. Each Read refills the buffer only when the position lies
 * outside the bytes already held, then copies from them. Seek only moves the position within [0,
 * length], so any refill waits for the next Read.
 */
#include "src/preadstream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "port/src/error.h"

namespace {

// Large enough that copying a stored body costs few system calls; one per reading thread.
const int kBufferSize = 1 << 16;

}  // namespace

qorPreadStream_t::qorPreadStream_t(int aFd, const PortString_t& aName, PortStreamUnit_t aLength)
    : fd(aFd), name(aName), length(aLength), position(0),
      buffer(new unsigned char[kBufferSize]), bufferStart(0), bufferFill(0) {
  SetReadable();
}

qorPreadStream_t::~qorPreadStream_t() { delete[] buffer; }

int qorPreadStream_t::Write(const void*, int) { CheckWritable(); return 0; }

int qorPreadStream_t::Read(void* aPtr, int aLength) {
  if (aLength < 0) Error(kPortErrIllegalParameter);
  unsigned char* dst = static_cast<unsigned char*>(aPtr);
  int done = 0;
  while (done < aLength && position < length) {
    // A refill happens only when the position is outside the buffered window, for example after a
    // Seek; seeking back inside the window reuses the held bytes without a system call.
    if (position < bufferStart || position >= bufferStart + bufferFill) {
      const PortStreamUnit_t left = length - position;
      // The request never passes length and never exceeds one buffer: with 100 bytes left, want is
      // 100.
      const size_t want = left < kBufferSize ? static_cast<size_t>(left) : kBufferSize;
      ssize_t got;
      // A signal that interrupts pread makes it retry instead of failing the read.
      do {
        got = pread(fd, buffer, want, position);
      } while (got < 0 && errno == EINTR);
      // The file shrank under the walk, or fails to read: either way the bytes are not there.
      if (got <= 0) Error(kPortErrRead);
      bufferStart = position;
      bufferFill = static_cast<int>(got);
    }
    const int offset = static_cast<int>(position - bufferStart);
    // piece is the smaller of what the window holds past offset and what the caller still wants:
    // with a window of 65536 bytes from 0, position 65000 and 1000 wanted, offset is 65000 and
    // piece is 536, and the next pass refills for the remaining 464.
    const int piece = bufferFill - offset < aLength - done ? bufferFill - offset : aLength - done;
    memcpy(dst + done, buffer + offset, static_cast<size_t>(piece));
    done += piece;
    position += piece;
  }
  // This is less than aLength only when position reached length, so a read at the end returns 0.
  return done;
}

void qorPreadStream_t::Seek(PortStreamUnit_t aPos, int aWherence) {
  // aWherence 0, 1 and 2 measure from the start, the current position and the end, as with fseek;
  // a target equal to length is allowed and puts the stream at its end.
  const int64_t base = aWherence == 0 ? 0 : aWherence == 1 ? position : length;
  const int64_t target = base + aPos;
  if (aWherence < 0 || aWherence > 2 || target < 0 || target > length) {
    Error(kPortErrFileOpFail);
  }
  position = static_cast<PortStreamUnit_t>(target);
}
