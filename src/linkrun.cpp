#include "src/linkrun.h"

#include <sys/resource.h>

#include <algorithm>
#include <cinttypes>
#include <memory>
#include <vector>

#include "port/src/error.h"
#include "port/src/filename.h"
#include "port/src/filestream.h"
#include "port/src/stringreader.h"
#include "port/src/stringtoken.h"
#include "src/atomicfile.h"
#include "src/depfile.h"
#include "src/entrywriter.h"
#include "src/linkpipeline.h"
#include "src/payloadcache.h"
#include "src/responsefile.h"
#include "src/workpool.h"

namespace {

void DeriveNames(const char* resp_name_p, const char* dst_name_p, PortFilename_t& resp_name,
                 PortFilename_t& dst_name) {
  resp_name.Set(resp_name_p);
  resp_name.DefaultExt(".ls");
  if (dst_name_p != nullptr) {
    dst_name.Set(dst_name_p);
    dst_name.DefaultExt(".LB");
  } else {
    dst_name.Set(resp_name.GetBaseFileName());
    dst_name.ChangeExt(".LB");
  }
}

// The archive replaces its name only at the end, but an archive that is the response file
// would still be a list overwritten by what it lists.
void RefuseOutputOverInput(const PortFilename_t& resp_name, const PortFilename_t& dst_name) {
  if (qorFileIdentity_t(resp_name.GetFilename()).IsSameAs(dst_name.GetFilename())) {
    PortErrorThrow(dst_name.GetFilename(), kPortErrCreate);
  }
}

// Every entry waiting to be written holds its file open, two batches of up to eight per
// thread: under a low limit on open files the link takes fewer threads rather than failing.
int ThreadsWithinFileLimit(int aJobs) {
  const long kOtherFiles = 16;  // standard streams, response file, archive, depfile, ...
  const long kFilesPerThread = 2 * 8;
  rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return aJobs;
  const long fit = (static_cast<long>(limit.rlim_cur) - kOtherFiles) / kFilesPerThread;
  return static_cast<int>(std::max(1L, std::min(static_cast<long>(aJobs), fit)));
}

void PrintCacheStats(qorPayloadCache_t& cache) {
  const qorPayloadCache_t::Stats_t stats = cache.Stats();
  fprintf(stderr,
          "cache %s: %" PRId64 " hits, %" PRId64 " misses, %" PRId64
          " bytes read from it; it holds %" PRId64 " files, %" PRId64 " bytes (limit %" PRId64
          ")\n",
          cache.Dir().c_str(), stats.hits, stats.misses, stats.bytesRead, stats.cacheFiles,
          stats.cacheBytes, cache.MaxSize());
}

}  // namespace

void LinkRun(const qorLinkRunOptions_t& aOptions) {
  PortFilename_t resp_name;
  PortFilename_t dst_name;
  DeriveNames(aOptions.respName, aOptions.dstName, resp_name, dst_name);

  PortFileStream_t resp_strm;
  resp_strm.ReadOpen(resp_name.GetFilename());
  qorProgress_t progress(aOptions.progress);
  if (progress.Shows()) {
    // The totals the progress line counts towards: one quick pass more.
    int64_t bytes = 0;
    const int entries = CountListedFiles(resp_strm, resp_name, bytes);
    progress.Start(entries, bytes);
    resp_strm.Seek(0, 0);
  }
  PortStringReader_t reader(&resp_strm);
  PortStringToken_t token;
  token.setCommentChar(kQorCommentChars);

  RefuseOutputOverInput(resp_name, dst_name);
  qorResponseContext_t context{resp_name, aOptions.respName,
                               qorFileIdentity_t(dst_name.GetFilename()), nullptr};
  std::vector<PortString_t> inputs;
  if (aOptions.depfile != nullptr) context.inputs = &inputs;
  qorAtomicFile_t archive;
  archive.Create(dst_name.GetFilename());
  PortFileStream_t& dst_strm = archive.Stream();

  std::unique_ptr<qorPayloadCache_t> cache;
  if (aOptions.cacheDir != nullptr) {
    cache.reset(new qorPayloadCache_t(aOptions.cacheDir, aOptions.cacheMaxSize));
  }
  qorDirectiveState_t state;
  {
    qorWorkPool_t pool(ThreadsWithinFileLimit(aOptions.jobs), aOptions.jobserver);
    qorLinkPipeline_t pipeline(dst_strm, pool, &progress, cache.get());
    ReadResponseFile(reader, token, context, state, pipeline);
    pipeline.Drain();
  }
  if (!state.no_end_rec) WriteEndRecord(dst_strm);
  if (cache) {
    cache->Finish();
    if (cache->Warning().GetLength() > 0) progress.Warn(cache->Warning());
  }

  // The depfile is made before the archive is put in place, so that a name it cannot hold
  // fails the link while the old archive still stands.
  qorAtomicFile_t depfile;
  if (aOptions.depfile != nullptr) {
    depfile.Create(aOptions.depfile);
    depfile.Stream() << QorDepfileText(aOptions.depfile, dst_name.GetFilename(),
                                       resp_name.GetFilename(), inputs);
  }
  archive.Commit();
  if (aOptions.depfile != nullptr) depfile.Commit();
  progress.Finish(dst_name.GetFilename());
  if (cache && aOptions.cacheStats) PrintCacheStats(*cache);
}

void LinkRun(const char* resp_name_p, const char* dst_name_p) {
  qorLinkRunOptions_t options;
  options.respName = resp_name_p;
  options.dstName = dst_name_p;
  LinkRun(options);
}
