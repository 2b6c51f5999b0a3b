#include "src/linkpipeline.h"

#include "src/progress.h"

qorLinkPipeline_t::qorLinkPipeline_t(PortStream_t& aArchive, qorWorkPool_t& aPool,
                                     qorProgress_t* aProgress)
    : archive(aArchive), progress(aProgress), work(aPool) {}

void qorLinkPipeline_t::Add(std::unique_ptr<qorEntry_t> aEntry) {
  std::shared_ptr<qorEntry_t> entry(std::move(aEntry));
  const PortString_t subject = entry->srcName.GetFilename();
  work.Add([entry] { CompressEntry(*entry); },
           [this, entry] {
             if (progress != nullptr && entry->warning.GetLength() > 0) {
               progress->Warn(entry->warning);
             }
             EmitEntry(archive, *entry);
             if (progress != nullptr) progress->EntryWritten(*entry);
           },
           subject);
}
