// qorLinkPipeline_t: takes the prepared entries of a link in list order, has their bodies
// compressed by the pool's workers (or taken from the payload cache), and writes the entries
// into the archive strictly in list order (through qorOrderedWork_t: bounded memory, the
// earliest entry's failure raised). A large body is compressed in chunks by every worker.
#ifndef QOR_LINKPIPELINE_H
#define QOR_LINKPIPELINE_H

#include <memory>
#include <vector>

#include "src/entrywriter.h"
#include "src/orderedwork.h"

class qorProgress_t;
class qorPayloadCache_t;

class qorLinkPipeline_t {
 public:
  // aProgress (may be null) hears of every entry written and prints the entries' warnings;
  // aCache (may be null) is asked for the payloads before they are compressed.
  qorLinkPipeline_t(PortStream_t& aArchive, qorWorkPool_t& aPool, qorProgress_t* aProgress,
                    qorPayloadCache_t* aCache = nullptr);
  qorLinkPipeline_t(const qorLinkPipeline_t&) = delete;
  qorLinkPipeline_t& operator=(const qorLinkPipeline_t&) = delete;

  // Queues a prepared entry; may write earlier ones (and raise their failures) first.
  void Add(std::unique_ptr<qorEntry_t> aEntry);
  // Writes every entry queued so far, raising the first failure among them.
  void Drain();

 private:
  struct Batch_t;
  void SubmitBatch();
  void AddChunked(const std::shared_ptr<qorEntry_t>& aEntry);
  void Write(qorEntry_t& aEntry);

  PortStream_t& archive;
  qorProgress_t* progress;
  qorPayloadCache_t* cache;
  qorWorkPool_t& pool;
  qorOrderedWork_t work;
  std::shared_ptr<Batch_t> batch;  // small entries not handed to a worker yet
};

#endif
