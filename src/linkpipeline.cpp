#include "src/linkpipeline.h"

#include <cstring>

#include "port/src/filestream.h"
#include "src/chunkedentry.h"
#include "src/failure.h"
#include "src/payloadcache.h"
#include "src/progress.h"

namespace {
// Small entries go to a worker together: waking a thread costs more than compressing a small
// file. A batch holds its entries' files open, which bounds its count.
const PortStreamUnit_t kBatchBytes = 256 << 10;
const size_t kBatchEntries = 8;
}  // namespace

// Entries that one task compresses and one finish writes, in list order. The first failure
// stops the batch; the entries before it are still written, then it is raised.
struct qorLinkPipeline_t::Batch_t {
  std::vector<std::shared_ptr<qorEntry_t>> entries;
  PortStreamUnit_t bytes = 0;
  size_t failedAt = 0;  // entries.size() when none failed
  PortString_t failure;
};

qorLinkPipeline_t::qorLinkPipeline_t(PortStream_t& aArchive, qorWorkPool_t& aPool,
                                     qorProgress_t* aProgress, qorPayloadCache_t* aCache)
    : archive(aArchive), progress(aProgress), cache(aCache), pool(aPool), work(aPool),
      batch(new Batch_t) {}

void qorLinkPipeline_t::Add(std::unique_ptr<qorEntry_t> aEntry) {
  std::shared_ptr<qorEntry_t> entry(std::move(aEntry));
  // One large body would keep one worker busy alone: its chunks go to all of them.
  if (pool.Threads() > 1 && entry->compress && entry->bodySize > kQorChunkedEntry &&
      dynamic_cast<PortFileStream_t*>(entry->src.get()) != nullptr) {
    SubmitBatch();
    AddChunked(entry);
    return;
  }
  batch->entries.push_back(entry);
  batch->bytes += entry->bodySize;
  // One thread writes each entry as soon as it is made, as the serial link always did.
  if (pool.Threads() == 1 || batch->bytes >= kBatchBytes ||
      batch->entries.size() >= kBatchEntries) {
    SubmitBatch();
  }
}

void qorLinkPipeline_t::Drain() {
  SubmitBatch();
  work.Drain();
}

void qorLinkPipeline_t::SubmitBatch() {
  if (batch->entries.empty()) return;
  std::shared_ptr<Batch_t> full(std::move(batch));
  batch.reset(new Batch_t);
  full->failedAt = full->entries.size();
  work.Add(
      [this, full] {
        for (size_t i = 0; i < full->entries.size(); ++i) {
          try {
            CompressEntry(*full->entries[i], cache);
          } catch (...) {
            full->failedAt = i;
            full->failure = QorFailureText(full->entries[i]->srcName.GetFilename());
            return;
          }
        }
      },
      [this, full] {
        for (size_t i = 0; i < full->entries.size(); ++i) {
          if (i == full->failedAt) throw full->failure;
          Write(*full->entries[i]);
        }
      });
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
