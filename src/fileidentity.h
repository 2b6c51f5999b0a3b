// qorFileIdentity_t: which file a name leads to (device and inode, through symbolic links),
// so that the tool can refuse to read the archive it is writing or to write over its input.
#ifndef QOR_FILEIDENTITY_H
#define QOR_FILEIDENTITY_H

#include <sys/stat.h>
#include <sys/types.h>

#include "port/src/filestream.h"
#include "port/src/string.h"

// A file's device and inode, taken when constructed.
class qorFileIdentity_t {
 public:
  qorFileIdentity_t() : known(false), device(0), inode(0) {}
  explicit qorFileIdentity_t(const PortString_t& aName);  // unknown when the name is no file
  // The file aFile has open for reading; unknown when it has none.
  explicit qorFileIdentity_t(const PortFileStream_t& aFile);
  // True when `aName` is this very file; never for an unknown identity or name.
  bool IsSameAs(const PortString_t& aName) const;
  // True when aInfo (from stat, fstat or fstatat) describes this very file.
  bool Matches(const struct stat& aInfo) const;
  bool IsSameAs(const qorFileIdentity_t& aOther) const;

 private:
  bool known;
  dev_t device;
  ino_t inode;
};

#endif
