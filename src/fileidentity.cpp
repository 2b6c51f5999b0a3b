/*
 * Records a file's device and inode, either by stat on a name, which follows links, or from an
 * open stream, and compares them. An identity that could not be taken is unknown, and an unknown
 * identity matches nothing, not even another unknown one.
 */
#include "src/fileidentity.h"

#include <sys/stat.h>

qorFileIdentity_t::qorFileIdentity_t(const PortString_t& aName) : qorFileIdentity_t() {
  struct stat info;
  if (stat(aName.c_str(), &info) != 0) return;
  known = true;
  device = info.st_dev;
  inode = info.st_ino;
}

qorFileIdentity_t::qorFileIdentity_t(const PortFileStream_t& aFile) : qorFileIdentity_t() {
  unsigned long long file_device;
  unsigned long long file_inode;
  aFile.Identity(file_device, file_inode);
  // An inode of 0 from Identity means no file is open.
  known = file_inode != 0;
  device = static_cast<dev_t>(file_device);
  inode = static_cast<ino_t>(file_inode);
}

bool qorFileIdentity_t::IsSameAs(const PortString_t& aName) const {
  return known && IsSameAs(qorFileIdentity_t(aName));
}

bool qorFileIdentity_t::IsSameAs(const qorFileIdentity_t& aOther) const {
  return known && aOther.known && device == aOther.device && inode == aOther.inode;
}

bool qorFileIdentity_t::Matches(const struct stat& aInfo) const {
  return known && device == aInfo.st_dev && inode == aInfo.st_ino;
}
