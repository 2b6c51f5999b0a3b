// qorExtractDir_t: the directory that extract writes into, held open as a descriptor. Every
// file and subdirectory is made relative to it and no symbolic link below it is ever
// followed, whatever is swapped in meanwhile; each file is written under a temporary name and
// renamed into place whole. It hands out one distinct path per file: a file's name is one
// checked component, a name already taken puts the file into a subdirectory of its own (so its
// base name survives), and no existing file is replaced unless forced.
#ifndef QOR_EXTRACTDIR_H
#define QOR_EXTRACTDIR_H

#include <memory>
#include <set>
#include <string>

#include "port/src/filestream.h"
#include "port/src/string.h"
#include "src/atomicfile.h"
#include "src/fileidentity.h"

// One file being extracted (see qorExtractDir_t::Create). Destroyed without Commit(), it
// leaves nothing behind: neither its temporary file nor the subdirectory made for it.
class qorExtractFile_t {
 public:
  qorExtractFile_t() = default;
  ~qorExtractFile_t();
  qorExtractFile_t(const qorExtractFile_t&) = delete;
  qorExtractFile_t& operator=(const qorExtractFile_t&) = delete;

  PortFileStream_t& Stream() { return file->Stream(); }
  // Closes Stream() and reads the bytes written so far back from their start (the very file).
  void ReadBack(PortFileStream_t& aStream) { file->ReadBack(aStream); }
  // Closes Stream() and renames the file to its name.
  void Commit();

 private:
  friend class qorExtractDir_t;
  std::unique_ptr<qorAtomicFile_t> file;
  int topFd = -1;         // the extract directory's, not owned
  int subdirFd = -1;      // the subdirectory the file is written in, owned; or -1
  PortString_t madeDir;   // the subdirectory made for this file, or empty
  bool committed = false;
};

class qorExtractDir_t {
 public:
  // Opens aDir, making it and its missing parents. Components that exist are taken as the
  // user named them; one made here is opened without following a link.
  qorExtractDir_t(const PortString_t& aDir, bool aForce);
  ~qorExtractDir_t();
  qorExtractDir_t(const qorExtractDir_t&) = delete;
  qorExtractDir_t& operator=(const qorExtractDir_t&) = delete;

  // Keeps a top-level name for the caller's own use (the response file, the rebuilt archive).
  void Reserve(const PortString_t& aName);
  // Create refuses this file (the archive being read) under any name, even when forced.
  void Protect(const PortString_t& aFile) { source = qorFileIdentity_t(aFile); }
  // The path, relative to the directory, for entry aIndex's file named aName (a name that
  // IsSafeEntryName accepts): aName itself, or "NNNN/aName" when aName is taken. Names are
  // compared ignoring letter case, so that the files stay distinct on a case-insensitive
  // file system too. Nothing is made on disk yet.
  PortString_t Place(int aIndex, const PortString_t& aName);
  // Starts the file at aRelPath (from Place or Reserve) in aFile, making its subdirectory
  // when there is one. An existing file there (a link too) is refused unless forced; one that
  // appears before the rename is never replaced unless forced. May run on several threads at
  // once for distinct paths.
  void Create(qorExtractFile_t& aFile, const PortString_t& aRelPath) const;

  PortString_t FullPath(const PortString_t& aRelPath) const { return dir + "/" + aRelPath; }

 private:
  bool Take(const PortString_t& aName);  // false when the name is already taken

  PortString_t dir;
  int dirFd;
  bool force;
  qorFileIdentity_t source;
  std::set<std::string> taken;  // top-level names, lower-cased
};

#endif
