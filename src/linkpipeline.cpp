#include "src/linkpipeline.h"

#include "port/src/filestream.h"
#include "src/chunkedentry.h"
#include "src/progress.h"

qorLinkPipeline_t::qorLinkPipeline_t(PortStream_t& aArchive, qorWorkPool_t& aPool,
                                     qorProgress_t* aProgress)
    : archive(aArchive), progress(aProgress), pool(aPool), work(aPool) {}

void qorLinkPipeline_t::Add(std::unique_ptr<qorEntry_t> aEntry) {
  std::shared_ptr<qorEntry_t> entry(std::move(aEntry));
  const PortString_t subject = entry->srcName.GetFilename();
  // One large body would keep one worker busy alone: its chunks go to all of them, and the
  // payload is joined when the entry's turn to be written comes.
  std::shared_ptr<qorChunkedPayload_t> chunked;
  PortFileStream_t* file = dynamic_cast<PortFileStream_t*>(entry->src.get());
  if (pool.Threads() > 1 && entry->compress && entry->bodySize > kQorChunkedEntry &&
      file != nullptr) {
    chunked.reset(new qorChunkedPayload_t(pool, file->GetDescriptor(), file->GetPosition(),
                                          entry->bodySize, subject));
  }
  work.Add(
      [entry, chunked] {
        if (!chunked) CompressEntry(*entry);
      },
      [this, entry, chunked] {
        if (chunked) {
          chunked->Join(entry->payload);
          entry->payload.Seek(0, 0);
        }
        if (progress != nullptr && entry->warning.GetLength() > 0) progress->Warn(entry->warning);
        EmitEntry(archive, *entry);
        if (progress != nullptr) progress->EntryWritten(*entry);
      },
      subject);
}
