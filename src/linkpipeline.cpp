#include "src/linkpipeline.h"

#include "src/failure.h"
#include "src/progress.h"

struct qorLinkPipeline_t::Job_t {
  std::unique_ptr<qorEntry_t> entry;
  bool done = false;
  bool failed = false;
  PortString_t failure;  // the text main prints; the worker's own last-error string is gone
};

qorLinkPipeline_t::qorLinkPipeline_t(PortStream_t& aArchive, qorWorkPool_t& aPool,
                                     qorProgress_t* aProgress, qorPayloadCache_t* aCache)
    : archive(aArchive), pool(aPool), progress(aProgress), cache(aCache),
      // One thread writes each entry as soon as it is made, as the serial link always did.
      windowSize(aPool.Threads() == 1 ? 0 : 2 * static_cast<size_t>(aPool.Threads())) {}

qorLinkPipeline_t::~qorLinkPipeline_t() {
  std::unique_lock<std::mutex> hold(lock);
  finished.wait(hold, [this] { return running == 0; });
}

void qorLinkPipeline_t::Add(std::unique_ptr<qorEntry_t> aEntry) {
  std::shared_ptr<Job_t> job(new Job_t);
  job->entry = std::move(aEntry);
  window.push_back(job);
  {
    std::lock_guard<std::mutex> hold(lock);
    ++running;
  }
  pool.Submit([this, job] {
    bool failed = false;
    PortString_t failure;
    try {
      CompressEntry(*job->entry, cache);
    } catch (...) {
      failed = true;
      failure = QorFailureText(job->entry->srcName.GetFilename());
    }
    std::lock_guard<std::mutex> hold(lock);
    job->failed = failed;
    job->failure = failure;
    job->done = true;
    --running;
    finished.notify_all();
  });
  while (window.size() > windowSize) WriteFront();
}

void qorLinkPipeline_t::Drain() {
  while (!window.empty()) WriteFront();
}

void qorLinkPipeline_t::WriteFront() {
  std::shared_ptr<Job_t> job = window.front();
  {
    std::unique_lock<std::mutex> hold(lock);
    finished.wait(hold, [&job] { return job->done; });
  }
  if (job->failed) throw job->failure;
  qorEntry_t& entry = *job->entry;
  if (progress != nullptr && entry.warning.GetLength() > 0) progress->Warn(entry.warning);
  EmitEntry(archive, entry);
  if (progress != nullptr) progress->EntryWritten(entry);
  window.pop_front();
}
