// One link: derives the response-file and archive names, reads the response file, writes
// every listed file into the archive and closes it with the end record. Either the run
// returns with the complete archive in place (and its depfile, when asked for), or it throws
// and the archive's name holds whatever it held before.
#ifndef QOR_LINKRUN_H
#define QOR_LINKRUN_H

#include <cstdint>

#include "src/progress.h"

class qorJobserver_t;

struct qorLinkRunOptions_t {
  // The response file as typed; ".ls" is added when it has no extension.
  const char* respName = nullptr;
  // The archive, or null for the response file's base name with ".LB" in the current
  // directory; ".LB" is added when it has no extension.
  const char* dstName = nullptr;
  const char* depfile = nullptr;  // written only when the link succeeds; null for none
  int jobs = 1;                   // compressing threads
  qorJobserver_t* jobserver = nullptr;  // threads beyond the first hold its tokens
  qorProgress_t::Mode_t progress = qorProgress_t::kSilent;
  // The payload cache (src/payloadcache.h), null for none; its size limit in bytes; whether
  // its counts are printed on standard error at the end, whatever the progress mode.
  const char* cacheDir = nullptr;
  int64_t cacheMaxSize = int64_t{2} << 30;
  bool cacheStats = false;
};

// Throws const char* (file and stream failures) or PortString_t (unknown directive, bad "id=",
// a worker's failure, a name no depfile can hold). The archive is not created when the
// response file cannot be opened or is the output itself.
void LinkRun(const qorLinkRunOptions_t& aOptions);
// The same with every other option at its default.
void LinkRun(const char* resp_name_p, const char* dst_name_p);

#endif
