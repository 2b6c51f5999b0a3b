// PortFileStream_t: a stream over one file, opened either for reading or for writing,
// never both. Every failure names the file (its slash form); positions beyond the signed
// 32-bit stream range raise " file operation invalid." rather than being truncated. Only a
// regular file is ever read: a FIFO, a device or a directory would block, never end or fail
// later without saying why.
#ifndef PORT_FILESTREAM_H
#define PORT_FILESTREAM_H

#include <cstdio>
#include <memory>

#include "port/src/filename.h"
#include "port/src/stream.h"

class PortFileStream_t : public PortStream_t {
 public:
  PortFileStream_t();
  virtual ~PortFileStream_t();

  // Both first Close() the open file. A failed open leaves the stream closed but naming the
  // file, so later failures still say which file it was.
  void WriteOpen(const PortString_t& aFilename);  // "wb+": creates or truncates; code 6
  // Code 7 also for anything but a regular file; opening never blocks.
  void ReadOpen(const PortString_t& aFilename);
  // The device and inode of the file ReadOpen opened, from the check it made then (both 0
  // for a stream not open for reading): which file this is, without asking again.
  void Identity(unsigned long long& aDevice, unsigned long long& aInode) const;
  // Takes over aFd, open for writing, as the stream's file; failures name aFilename.
  void WriteAttach(int aFd, const PortString_t& aFilename);
  // Takes over aFd, open for reading, as the stream's file; failures name aFilename.
  void ReadAttach(int aFd, const PortString_t& aFilename);
  // The open file's descriptor (-1 when closed), for pread by threads that must not share
  // this stream's position; it stays owned by the stream.
  int GetDescriptor() const;
  // Harmless when nothing is open. When the final flush of a file open for writing fails,
  // raises code 8 (the stream is closed but keeps naming the file); destruction closes silently.
  void Close();

  int Write(const void* aPtr, int aLength) override;  // code 10 / 8; negative length: code 3
  int Read(void* aPtr, int aLength) override;         // code 11 / 9; negative length: code 3
  void Seek(PortStreamUnit_t aPos, int aWherence) override;  // code 12 closed, 13 failed
  PortStreamUnit_t GetPosition() override;                   // code 12
  PortStreamUnit_t GetLength() override;                     // keeps the position

 protected:
  const PortString_t& GetDescription() const override;  // the name, or "<no filename>"

 private:
  bool CloseHandle();  // true when fclose reported no failure
  // Takes aFd over as a FILE opened with aMode; closes aFd and raises aCode when that fails.
  void AttachDescriptor(int aFd, const PortString_t& aFilename, const char* aMode, int aCode);

  FILE* fileHandle;
  PortFilename_t filename;
  unsigned long long device;
  unsigned long long inode;
  // The read buffer, given to the FILE so that its first read need not ask the file's block
  // size (a link opens thousands of files); freed only after the FILE is closed.
  std::unique_ptr<char[]> readBuffer;
  // Where the next write lands, kept by the writes themselves so that they need not ask the
  // kernel each time: kNoPosition for a pipe, kAskPosition after anything else moved it.
  static constexpr off_t kNoPosition = -1;
  static constexpr off_t kAskPosition = -2;
  off_t writeAt;
};

#endif
