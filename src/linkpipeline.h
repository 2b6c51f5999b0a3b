// qorLinkPipeline_t: takes the prepared entries of a link in list order, has their bodies
// compressed by the pool's workers, and writes the entries into the archive strictly in list
// order. At most two entries per worker wait between the two, so memory stays bounded however
// long the list is. Failures are deterministic: whatever finished first, the failure of the
// earliest entry in the list is the one raised, with its own text.
#ifndef QOR_LINKPIPELINE_H
#define QOR_LINKPIPELINE_H

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "src/entrywriter.h"
#include "src/workpool.h"

class qorProgress_t;

class qorLinkPipeline_t {
 public:
  // aProgress (may be null) hears of every entry written and prints the entries' warnings;
  // aCache (may be null) is asked for the payloads before they are compressed.
  qorLinkPipeline_t(PortStream_t& aArchive, qorWorkPool_t& aPool, qorProgress_t* aProgress,
                    qorPayloadCache_t* aCache = nullptr);
  // Waits for the workers still busy with entries of this pipeline.
  ~qorLinkPipeline_t();
  qorLinkPipeline_t(const qorLinkPipeline_t&) = delete;
  qorLinkPipeline_t& operator=(const qorLinkPipeline_t&) = delete;

  // Queues a prepared entry; may write earlier ones (and raise their failures) first.
  void Add(std::unique_ptr<qorEntry_t> aEntry);
  // Writes every entry queued so far, raising the first failure among them.
  void Drain();

 private:
  struct Job_t;
  void WriteFront();

  PortStream_t& archive;
  qorWorkPool_t& pool;
  qorProgress_t* progress;
  qorPayloadCache_t* cache;
  const size_t windowSize;
  std::deque<std::shared_ptr<Job_t>> window;
  std::mutex lock;
  std::condition_variable finished;
  int running = 0;  // jobs handed to the pool and not finished
};

#endif
