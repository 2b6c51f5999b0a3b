// qorAtomicFile_t: writes one file so that its readers only ever find the file as it was or
// the whole new one. The bytes go to a temporary file created exclusively in the destination's
// own directory ("NAME.tmp-XXXXXX", mode 0666 less the umask, or the replaced file's mode), and
// Commit() renames it over the destination once every byte was written and the file closed.
// Destroyed without Commit() (a failure), or interrupted by a signal, it removes the temporary
// file and leaves the destination untouched. A destination that exists and is not a regular
// file (a device, a FIFO) is written directly and never removed. Every output of the tools
// (archives, depfiles, extracted files, cache files) is written through it.
#ifndef QOR_ATOMICFILE_H
#define QOR_ATOMICFILE_H

#include <memory>

#include "port/src/filestream.h"
#include "port/src/string.h"

class qorOnInterrupt_t;

class qorAtomicFile_t {
 public:
  qorAtomicFile_t();
  ~qorAtomicFile_t();
  qorAtomicFile_t(const qorAtomicFile_t&) = delete;
  qorAtomicFile_t& operator=(const qorAtomicFile_t&) = delete;

  // For the path aPath. A symbolic link there stays a link: its target is what gets replaced
  // (as writing through the link would). A FIFO is opened write-only and so waits for its
  // reader. Raises "<aPath> could't create." when the file cannot be made.
  void Create(const PortString_t& aPath);
  // For the single name aName inside the directory aDirFd, which must stay open until the
  // object is gone, following no link: a link there is replaced itself, and only when
  // aReplace allows replacing an existing name at all. Failures name aDisplay.
  void CreateAt(int aDirFd, const PortString_t& aName, const PortString_t& aDisplay,
                bool aReplace);

  // Where the bytes go; its failures name the destination, not the temporary file.
  PortFileStream_t& Stream() { return stream; }
  // Closes Stream() (" write error." as Commit) and opens the bytes written, from their start,
  // for reading in aStream: the very file written, whatever took its name meanwhile. Only
  // before Commit() and for a file written through a temporary name.
  void ReadBack(PortFileStream_t& aStream);
  // Closes the stream (" write error." when the last bytes cannot be written) and puts the
  // file in place (" could't create." when that fails; " could't create." too when a name
  // that may not be replaced appeared meanwhile). Nothing happens for a device or FIFO
  // beyond the close.
  void Commit();

 private:
  void CreateIn(int aDirFd, const PortString_t& aName, int aMode);
  [[noreturn]] void Fail(int aErrorNum);
  void Discard();

  PortFileStream_t stream;
  PortString_t display;   // the destination as messages name it
  PortString_t name;      // the destination inside dirFd
  PortString_t tempName;  // the temporary file inside dirFd; empty when writing directly
  int dirFd;              // the destination's directory
  bool ownsDir;           // Create opened dirFd; CreateAt's belongs to the caller
  bool replace;
  std::unique_ptr<qorOnInterrupt_t> onInterrupt;
};

#endif
