// The archive writer: puts one listed file into the archive by its merge mode, and closes
// the archive with the end record. The archive is written strictly front to back, never
// sought back: every header is complete before it is written, and every entry is padded
// with zero bytes to a multiple of 64 (layout in src/qorArchive.h).
//
// An entry goes in three steps, so that the middle one may run on another thread while the
// archive is written in list order: PrepareEntry reads the file's own header and the line's
// option words (every failure of the line's words is raised here), CompressEntry builds the
// payload of a body to compress, and EmitEntry writes the entry into the archive.
#ifndef QOR_ENTRYWRITER_H
#define QOR_ENTRYWRITER_H

#include <memory>

#include "port/src/filename.h"
#include "port/src/memorystream.h"
#include "port/src/stringtoken.h"
#include "src/qorArchive.h"

class qorPayloadCache_t;

// One listed file on its way into the archive.
struct qorEntry_t {
  PortFilename_t srcName;
  int mergeMode = 0;
  std::unique_ptr<PortStream_t> src;  // the file, open; positioned at the body once prepared
  qorStdFileHeader_t header = {};
  unsigned char nameBlock[kQorNameBlockMax];
  int nameBlockSize = 0;
  PortStreamUnit_t bodySize = 0;  // body bytes in src (own-header and plain files)
  bool compress = false;          // the body goes into the archive as a payload
  PortMemoryStream_t payload;     // built by CompressEntry
  PortString_t warning;           // printed when the entry is written, "" for none
};

// With aEntry.src open at its start: for the own-header and plain modes, reads the file's
// own header and applies "id=", the name-block and compression options in `token`
// and the directive defaults: a header whose fileSize is below 16 + its name block, or whose
// fileType is the end record's, raises " invalid file format." after the file's name (bytes
// after its fileSize only give a warning), a file shorter than its header says its
// " read error.", a base name of 48 characters or more "<name>it too long.\n", an empty one
// (when a name block is asked for) "'<name>' illegal filename.". The archive and copy modes
// ignore the options.
void PrepareEntry(qorEntry_t& aEntry, PortStringToken_t& token, bool comp_default,
                  bool fname_default);

// Builds the payload of an entry whose body is compressed; checks that a body its own header
// marks compressed expands to exactly realSize (" invalid file format." after the file's
// name otherwise). A file shorter than measured raises its " read error.". With aCache (may
// be null), the payload is taken from it when it holds the body's, and a payload compressed
// here is stored into it.
void CompressEntry(qorEntry_t& aEntry, qorPayloadCache_t* aCache = nullptr);

// Writes the entry into the archive: header, name block, body (payload, or the stored body
// copied from the file), padding; an archive file's entries up to its end record; a raw file
// as it is.
void EmitEntry(PortStream_t& dst_strm, qorEntry_t& aEntry);

// The end record and 48 zero bytes: 64 bytes.
void WriteEndRecord(PortStream_t& dst_strm);

#endif
