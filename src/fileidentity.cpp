#include "src/fileidentity.h"

#include <sys/stat.h>

qorFileIdentity_t::qorFileIdentity_t(const PortString_t& aName) : qorFileIdentity_t() {
  struct stat info;
  if (stat(aName.c_str(), &info) != 0) return;
  known = true;
  device = info.st_dev;
  inode = info.st_ino;
}

bool qorFileIdentity_t::IsSameAs(const PortString_t& aName) const {
  qorFileIdentity_t other(aName);
  return known && other.known && device == other.device && inode == other.inode;
}

bool qorFileIdentity_t::Matches(const struct stat& aInfo) const {
  return known && device == aInfo.st_dev && inode == aInfo.st_ino;
}
