#include "src/linkpipeline.h"

#include <cstring>

#include "port/src/filestream.h"
#include "src/chunkedentry.h"
#include "src/payloadcache.h"
#include "src/progress.h"

qorLinkPipeline_t::qorLinkPipeline_t(PortStream_t& aArchive, qorWorkPool_t& aPool,
                                     qorProgress_t* aProgress, qorPayloadCache_t* aCache)
    : archive(aArchive), progress(aProgress), cache(aCache), pool(aPool), work(aPool) {}

void qorLinkPipeline_t::Add(std::unique_ptr<qorEntry_t> aEntry) {
  std::shared_ptr<qorEntry_t> entry(std::move(aEntry));
  // One large body would keep one worker busy alone: its chunks go to all of them.
  if (pool.Threads() > 1 && entry->compress && entry->bodySize > kQorChunkedEntry &&
      dynamic_cast<PortFileStream_t*>(entry->src.get()) != nullptr) {
    AddChunked(entry);
    return;
  }
  work.Add([this, entry] { CompressEntry(*entry, cache); }, [this, entry] { Write(*entry); },
           entry->srcName.GetFilename());
}

// The chunks start at once; with a cache, a worker hashes the body meanwhile, and a hit makes
// the chunks' work moot. The payload is joined when the entry's turn to be written comes.
void qorLinkPipeline_t::AddChunked(const std::shared_ptr<qorEntry_t>& aEntry) {
  PortFileStream_t& file = static_cast<PortFileStream_t&>(*aEntry->src);
  const PortStreamUnit_t body_start = file.GetPosition();
  std::shared_ptr<qorChunkedPayload_t> chunked(
      new qorChunkedPayload_t(pool, file.GetDescriptor(), body_start, aEntry->bodySize,
                              aEntry->srcName.GetFilename(), aEntry->payload));
  std::shared_ptr<qorPayloadKey_t> key(new qorPayloadKey_t);
  std::shared_ptr<bool> hit(new bool(false));
  work.Add(
      [this, aEntry, key, hit] {
        if (cache == nullptr) return;
        *key = QorPayloadKeyOf(*aEntry->src, aEntry->bodySize);
        *hit = cache->Lookup(*key, aEntry->bodySize, aEntry->payload);
      },
      [this, aEntry, chunked, key, hit, body_start] {
        if (!*hit) {
          chunked->Join();
          aEntry->payload.Seek(0, 0);
          // The chunks read the file on their own: the payload is filed only when the body
          // still has the bytes that were hashed.
          if (cache != nullptr) {
            aEntry->src->Seek(body_start, 0);
            const qorPayloadKey_t now = QorPayloadKeyOf(*aEntry->src, aEntry->bodySize);
            if (memcmp(now.bytes, key->bytes, sizeof now.bytes) == 0) {
              cache->Store(*key, aEntry->bodySize, aEntry->payload);
            }
          }
        }
        Write(*aEntry);
      },
      aEntry->srcName.GetFilename());
}

void qorLinkPipeline_t::Write(qorEntry_t& aEntry) {
  if (progress != nullptr && aEntry.warning.GetLength() > 0) progress->Warn(aEntry.warning);
  EmitEntry(archive, aEntry);
  if (progress != nullptr) progress->EntryWritten(aEntry);
}
