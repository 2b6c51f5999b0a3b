// qorPreadStream_t: a read-only stream with a position of its own over a file descriptor that
// other threads read at the same time (each reads its own entry of one archive). It reads with
// pread, so no thread ever moves another's position, and never past the length given.
#ifndef QOR_PREADSTREAM_H
#define QOR_PREADSTREAM_H

#include "port/src/stream.h"

class qorPreadStream_t : public PortStream_t {
 public:
  // aFd stays owned by the caller and open while the stream is used; failures name aName.
  qorPreadStream_t(int aFd, const PortString_t& aName, PortStreamUnit_t aLength);
  ~qorPreadStream_t() override;
  qorPreadStream_t(const qorPreadStream_t&) = delete;
  qorPreadStream_t& operator=(const qorPreadStream_t&) = delete;

  int Write(const void* aPtr, int aLength) override;  // not writable: code 10
  int Read(void* aPtr, int aLength) override;         // code 9 when the file fails to read
  void Seek(PortStreamUnit_t aPos, int aWherence) override;  // code 13 outside [0, length]
  PortStreamUnit_t GetPosition() override { return position; }
  PortStreamUnit_t GetLength() override { return length; }

 protected:
  const PortString_t& GetDescription() const override { return name; }

 private:
  const int fd;
  const PortString_t name;
  const PortStreamUnit_t length;
  PortStreamUnit_t position;
  unsigned char* buffer;       // bytes [bufferStart, bufferStart + bufferFill) of the file
  PortStreamUnit_t bufferStart;
  int bufferFill;
};

#endif
