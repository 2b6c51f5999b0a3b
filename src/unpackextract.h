// `qorUnpack extract`: writes every entry of an archive into a directory, together with the
// response file NAME.ls (NAME: the archive's base name) from which `qorLink NAME.ls -o NAME.LB`,
// run in that directory, rebuilds the archive byte for byte. Entries are expanded, written and
// proven on a pool's threads and put in place strictly in archive order, so messages, files
// and the outcome are those of one thread. Memory stays bounded whatever the entries' sizes.
#ifndef QOR_UNPACKEXTRACT_H
#define QOR_UNPACKEXTRACT_H

#include <cstdio>

#include "port/src/string.h"

struct qorExtractOptions_t {
  bool force = false;   // replace existing files
  bool verify = true;   // recompress every compressed body to prove the relink exact
  int jobs = 1;         // threads working on entries; 1: everything on the calling thread
};

// Extracts aArchive into aDir (made, with its missing parents, when missing). A damaged
// structure is raised before anything is written. A compressed body that does not expand is
// reported on aMessages as `test` names it, its entry kept raw (the relink stays exact), and
// extraction goes on; the count of such bodies is returned (0: every body sound). Any other
// failure is raised when its entry's turn comes, leaving the files before it in place, none
// after it and no response file. A file appears whole under its name or not at all. Without
// verify, compressed bodies are taken to be qorLink's own: the relink then differs where
// another encoder wrote a payload.
int UnpackExtract(const PortString_t& aArchive, const PortString_t& aDir,
                  const qorExtractOptions_t& aOptions, FILE* aMessages);

#endif
