#include "port/src/filestream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "port/src/error.h"

namespace {
const size_t kReadBufferSize = 1 << 16;  // most listed files come in one read
}  // namespace

PortFileStream_t::PortFileStream_t()
    : fileHandle(nullptr), device(0), inode(0), writeAt(kAskPosition) {}

PortFileStream_t::~PortFileStream_t() {
  // A destructor may run while another failure unwinds: a failed final flush cannot be
  // reported here. Writers that must know call Close() themselves.
  if (fileHandle != nullptr) CloseHandle();
}

void PortFileStream_t::WriteOpen(const PortString_t& aFilename) {
  Close();
  filename.Set(aFilename);
  fileHandle = std::fopen(filename.GetFilename().c_str(), "wb+");
  if (fileHandle == nullptr) Error(kPortErrCreate);
  SetWritable();
}

void PortFileStream_t::ReadOpen(const PortString_t& aFilename) {
  Close();
  filename.Set(aFilename);
  // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come. The flag
  // stays: a regular file, the only kind read, ignores it.
  const int fd = open(filename.GetFilename().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Error(kPortErrOpen);
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      (fileHandle = fdopen(fd, "rb")) == nullptr) {
    close(fd);
    Error(kPortErrOpen);
  }
  device = info.st_dev;
  inode = info.st_ino;
  if (readBuffer == nullptr) readBuffer.reset(new char[kReadBufferSize]);
  setvbuf(fileHandle, readBuffer.get(), _IOFBF, kReadBufferSize);
  SetReadable();
}

void PortFileStream_t::AttachDescriptor(int aFd, const PortString_t& aFilename, const char* aMode,
                                        int aCode) {
  Close();
  filename.Set(aFilename);
  fileHandle = fdopen(aFd, aMode);
  if (fileHandle == nullptr) {
    close(aFd);
    Error(aCode);
  }
}

void PortFileStream_t::WriteAttach(int aFd, const PortString_t& aFilename) {
  AttachDescriptor(aFd, aFilename, "wb", kPortErrCreate);
  SetWritable();
}

void PortFileStream_t::ReadAttach(int aFd, const PortString_t& aFilename) {
  AttachDescriptor(aFd, aFilename, "rb", kPortErrOpen);
  SetReadable();
}

int PortFileStream_t::GetDescriptor() const {
  return fileHandle != nullptr ? fileno(fileHandle) : -1;
}

void PortFileStream_t::Identity(unsigned long long& aDevice, unsigned long long& aInode) const {
  aDevice = CanRead() ? device : 0;
  aInode = CanRead() ? inode : 0;
}

bool PortFileStream_t::CloseHandle() {
  const int result = std::fclose(fileHandle);
  fileHandle = nullptr;
  writeAt = kAskPosition;
  ResetWritable();
  ResetReadable();
  return result == 0;
}

void PortFileStream_t::Close() {
  if (fileHandle == nullptr) return;
  const bool writing = CanWrite();
  // fclose flushes the last buffered bytes; losing them silently would pass a truncated
  // file off as complete.
  if (!CloseHandle() && writing) Error(kPortErrWrite);
  filename.Clear();
}

const PortString_t& PortFileStream_t::GetDescription() const {
  static const PortString_t unnamed("<no filename>");
  const PortString_t& name = filename.GetFilename();
  return name.GetLength() > 0 ? name : unnamed;
}

int PortFileStream_t::Write(const void* aPtr, int aLength) {
  CheckWritable();
  if (aLength < 0) Error(kPortErrIllegalParameter);
  // A file written past the signed 32-bit unit could not be measured or read back by any
  // stream, so the write that would cross it is refused like a position beyond it. A pipe
  // has no position (ftello fails) and nothing to read back; it takes any amount.
  if (writeAt == kAskPosition) writeAt = std::max(ftello(fileHandle), kNoPosition);
  if (writeAt > INT32_MAX - static_cast<off_t>(aLength)) Error(kPortErrFileOpInvalid);
  const size_t written = std::fwrite(aPtr, 1, static_cast<size_t>(aLength), fileHandle);
  if (writeAt != kNoPosition) writeAt += static_cast<off_t>(written);
  if (std::ferror(fileHandle)) Error(kPortErrWrite);
  return static_cast<int>(written);
}

int PortFileStream_t::Read(void* aPtr, int aLength) {
  CheckReadable();
  if (aLength < 0) Error(kPortErrIllegalParameter);
  writeAt = kAskPosition;
  const size_t got = std::fread(aPtr, 1, static_cast<size_t>(aLength), fileHandle);
  if (std::ferror(fileHandle)) Error(kPortErrRead);
  return static_cast<int>(got);
}

void PortFileStream_t::Seek(PortStreamUnit_t aPos, int aWherence) {
  if (fileHandle == nullptr) Error(kPortErrFileOpInvalid);
  writeAt = kAskPosition;
  if (fseeko(fileHandle, aPos, aWherence) != 0) Error(kPortErrFileOpFail);
}

PortStreamUnit_t PortFileStream_t::GetPosition() {
  if (fileHandle == nullptr) Error(kPortErrFileOpInvalid);
  // Beyond the signed 32-bit unit a position would come back truncated, so it is refused
  // the same way as a failed ftell.
  const off_t position = ftello(fileHandle);
  if (position < 0 || position > INT32_MAX) Error(kPortErrFileOpInvalid);
  return static_cast<PortStreamUnit_t>(position);
}

PortStreamUnit_t PortFileStream_t::GetLength() {
  // A file open for reading only is a regular file with nothing buffered to add: its size is
  // its length, without the seeks there and back.
  struct stat info;
  if (fileHandle != nullptr && !CanWrite() && fstat(fileno(fileHandle), &info) == 0) {
    if (info.st_size > INT32_MAX) Error(kPortErrFileOpInvalid);
    return static_cast<PortStreamUnit_t>(info.st_size);
  }
  const PortStreamUnit_t here = GetPosition();
  Seek(0, 2);
  const off_t end = ftello(fileHandle);
  // The position is restored before a too-large length is refused, so the stream stays usable.
  Seek(here, 0);
  if (end < 0 || end > INT32_MAX) Error(kPortErrFileOpInvalid);
  return static_cast<PortStreamUnit_t>(end);
}
