// The response-file loop: reads the response file line by line, applies directive lines
// ('%' first) to the directive state and hands each file line's prepared entry to the
// pipeline that writes the archive. A directive affects only the lines after it.
#ifndef QOR_RESPONSEFILE_H
#define QOR_RESPONSEFILE_H

#include <vector>

#include "port/src/filename.h"
#include "port/src/stringreader.h"
#include "port/src/stringtoken.h"
#include "src/fileidentity.h"
#include "src/linkpipeline.h"

// Defaults for the file lines still to come, and the count of lines read so far.
struct qorDirectiveState_t {
  bool comp_default = true;
  bool fname_default = false;
  bool no_end_rec = false;
  int line_num = 0;
};

// What the loop needs besides the reader: `resp_name` is the response file as opened and
// `resp_name_p` as typed, for messages; `archive` identifies the archive being written,
// which cannot be listed; `inputs` (may be null) collects every listed name in list order.
struct qorResponseContext_t {
  PortFilename_t resp_name;
  const char* resp_name_p;
  qorFileIdentity_t archive;
  std::vector<PortString_t>* inputs;
};

// The characters that start a comment anywhere on a response-file line.
const char kQorCommentChars[] = "#;";

// The number of file lines of the response file aStrm holds (read from its position on), and
// in aBytes what the files they name measure now. Raises as ReadResponseFile does for lines.
int CountListedFiles(PortStream_t& aStrm, const PortFilename_t& aRespName, int64_t& aBytes);

// Runs until `reader` is at its end. Throws "<resp>:<line>: unknow directive <word>."
// (PortString_t) for an unknown directive, "<name> could't open." for a file that cannot be
// opened or is the archive itself, "<resp> memory not enough." for a line too long to hold,
// and the failures of PrepareEntry; but first whatever failure an earlier entry still in the
// pipeline has. A word no option parser knows is ignored with a warning naming the line.
void ReadResponseFile(PortStringReader_t& reader, PortStringToken_t& token,
                      const qorResponseContext_t& context, qorDirectiveState_t& state,
                      qorLinkPipeline_t& pipeline);

#endif
