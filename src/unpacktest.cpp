#include "src/unpacktest.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>

#include "src/archivereader.h"
#include "src/entrybody.h"
#include "src/orderedwork.h"
#include "src/preadstream.h"

namespace {

// A batch's bounds: some hundred microseconds of expanding, a few KB of memory.
const PortStreamUnit_t kBatchBytes = 256 * 1024;
const size_t kBatchEntries = 64;

// One entry's check: what the walk found up to and in its header, then its body's verdict.
struct qorEntryCheck_t {
  qorArchiveEntry_t entry;
  std::vector<qorArchiveProblem_t> before;
  bool sound = true;
};

// The checks that read only the header's neighbourhood run on the walk's own thread.
void CheckHeader(qorArchiveReader_t& aReader) {
  const qorArchiveEntry_t& e = aReader.Entry();
  PortString_t name;
  if (e.header.NameBlockSize() > 0 && !e.NameText(name)) {
    aReader.AddProblem(e.offset + kQorHeaderSize, e.index,
                       "the name block holds no terminating zero byte");
  }
  aReader.CheckPadding();
}

}  // namespace

int UnpackTest(const PortString_t& aArchive, FILE* aOut, int aJobs) {
  qorArchiveReader_t reader(aArchive);
  // A serial walk's order: each entry's walk and header problems, then its body's.
  std::vector<qorArchiveProblem_t> problems;
  size_t taken = 0;  // the reader's problems moved into `problems` so far
  uint64_t expanded = 0;
  // Taken here once: the workers must not look into the reader while the walk moves on.
  const int fd = reader.Descriptor();
  const PortStreamUnit_t length = reader.Length();
  qorWorkPool_t pool(aJobs, nullptr);
  {
    qorOrderedWork_t work(pool);
    typedef std::vector<qorEntryCheck_t> Batch_t;
    std::shared_ptr<Batch_t> batch(new Batch_t);
    PortStreamUnit_t batch_bytes = 0;
    // Most entries expand in microseconds: handed to a thread one by one, they would cost
    // more in waking it than they save. A batch is cut at a size that still spreads well.
    const auto submit = [&] {
      work.Add(
          [batch, fd, &aArchive, length] {
            qorPreadStream_t archive(fd, aArchive, length);
            for (qorEntryCheck_t& check : *batch) {
              if (check.entry.Method() != 1) continue;
              qorDiscardStream_t sink;
              check.sound = ExpandEntryBody(check.entry, archive, sink);
            }
          },
          [batch, &problems, &expanded] {
            for (const qorEntryCheck_t& check : *batch) {
              const qorArchiveEntry_t& e = check.entry;
              problems.insert(problems.end(), check.before.begin(), check.before.end());
              if (e.Method() == 0) {
                expanded += static_cast<uint64_t>(e.BodySize());
              } else if (e.Method() != 1) {
                problems.push_back(qorArchiveProblem_t{
                    e.offset, e.index,
                    PortString_t::Format("unknown storage method %d in compression byte 0x%02X",
                                         e.Method(), e.header.compression)});
              } else if (check.sound) {
                expanded += e.header.realSize;
              } else {
                problems.push_back(BadBodyProblem(e));
              }
            }
          });
      batch.reset(new Batch_t);
      batch_bytes = 0;
    };
    while (reader.Next()) {
      CheckHeader(reader);
      batch->emplace_back();
      qorEntryCheck_t& check = batch->back();
      check.entry = reader.Entry();
      const std::vector<qorArchiveProblem_t>& found = reader.Problems();
      check.before.assign(found.begin() + static_cast<std::ptrdiff_t>(taken), found.end());
      taken = found.size();
      batch_bytes += check.entry.BodySize();
      if (pool.Threads() == 1 || batch_bytes >= kBatchBytes || batch->size() >= kBatchEntries) {
        submit();
      }
    }
    if (!batch->empty()) submit();
    work.Drain();
  }
  const std::vector<qorArchiveProblem_t>& found = reader.Problems();
  problems.insert(problems.end(), found.begin() + static_cast<std::ptrdiff_t>(taken), found.end());

  const int problem_count = static_cast<int>(problems.size());
  for (const qorArchiveProblem_t& problem : problems) {
    fprintf(aOut, "%s\n", reader.Describe(problem).c_str());
  }
  if (problem_count > 0) {
    fprintf(aOut, "%s: %d problem%s found\n", aArchive.c_str(), problem_count,
            problem_count == 1 ? "" : "s");
  } else {
    fprintf(aOut, "%s: %d entries, %" PRIu64 " bytes expanded, %s: OK\n", aArchive.c_str(),
            reader.EntryCount(), expanded,
            reader.State() == kQorWalkEndRecord ? "end record present" : "no end record");
  }
  return problem_count;
}
