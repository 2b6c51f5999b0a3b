#include "src/unpackextract.h"

#include <memory>

#include "port/src/filename.h"
#include "port/src/memorystream.h"
#include "src/archivereader.h"
#include "src/entrybody.h"
#include "src/entryplan.h"
#include "src/extractdir.h"
#include "src/orderedwork.h"
#include "src/preadstream.h"
#include "src/unpacklist.h"

namespace {

// The response file as it is built: qorLink's directive state is followed so that a
// directive line appears only where the next entry needs another setting.
class qorResponseText_t {
 public:
  qorResponseText_t() : comp(true), setFileName(false) {}

  void Comment(const PortString_t& aText) { text << "; " << aText << "\n"; }
  void Directive(const char* aWord) { text << "%" << aWord << "\n"; }
  void Entry(const qorEntryPlan_t& aPlan, const PortString_t& aPath, uint16_t aUserId) {
    if (aPlan.plain && aPlan.compressed != comp) {
      comp = aPlan.compressed;
      Directive(comp ? "compress" : "nocompress");
    }
    if (aPlan.plain && aPlan.setFileName != setFileName) {
      setFileName = aPlan.setFileName;
      Directive(setFileName ? "setfilename" : "nosetfilename");
    }
    text << aPath;
    if (aPlan.plain && aUserId != 0) text << PortString_t::Format(" id=%u", aUserId);
    text << "\n";
  }
  PortMemoryStream_t& Stream() { return text; }

 private:
  PortMemoryStream_t text;
  bool comp;
  bool setFileName;
};

// One entry on its way to the directory. A worker owns it until its file is written; then
// the caller's thread puts the file in place and lists it.
struct qorExtractJob_t {
  qorArchiveEntry_t entry;
  qorEntryPlan_t plan;     // turned raw when a compressed body does not come back
  PortString_t path;       // the plan's file, relative to the directory
  PortString_t rawPath;    // where a plain compressed entry goes when kept raw after all
  bool bodySound = true;   // false: the compressed body does not expand
  std::unique_ptr<qorExtractFile_t> file;
};

// What the workers share, unchanged while they run.
struct qorExtractShared_t {
  const qorExtractDir_t& dir;
  int archiveFd;
  const PortString_t& archiveName;
  PortStreamUnit_t archiveLength;
  bool verify;
};

// Starts aJob's file at aPath and copies aLength bytes of the archive from aOffset into it.
void WriteCopy(const qorExtractShared_t& aShared, qorExtractJob_t& aJob, const PortString_t& aPath,
               PortStream_t& aArchive, PortStreamUnit_t aOffset, PortStreamUnit_t aLength) {
  aJob.file.reset(new qorExtractFile_t);
  aShared.dir.Create(*aJob.file, aPath);
  aArchive.Seek(aOffset, 0);
  aJob.file->Stream().CopyFrom(aArchive, aLength);
}

// The whole entry, header and padding included, as a raw file.
void WriteRaw(const qorExtractShared_t& aShared, qorExtractJob_t& aJob, const PortString_t& aPath,
              PortStream_t& aArchive) {
  const qorArchiveEntry_t& e = aJob.entry;
  WriteCopy(aShared, aJob, aPath, aArchive, e.offset,
            static_cast<PortStreamUnit_t>(e.header.fileSize + e.PadSize()));
}

// A worker's part: writes the entry's file under its temporary name as the plan says. The
// expanded data goes to the file in blocks and the proof reads it back from there, so no
// entry is ever held whole in memory.
void WriteEntryFile(const qorExtractShared_t& aShared, qorExtractJob_t& aJob) {
  const qorArchiveEntry_t& e = aJob.entry;
  qorPreadStream_t archive(aShared.archiveFd, aShared.archiveName, aShared.archiveLength);
  if (!aJob.plan.plain) {
    WriteRaw(aShared, aJob, aJob.path, archive);
    if (e.Method() == 1) {
      qorDiscardStream_t sink;
      aJob.bodySound = ExpandEntryBody(e, archive, sink);
    }
    return;
  }
  if (!aJob.plan.compressed) {
    WriteCopy(aShared, aJob, aJob.path, archive, e.BodyOffset(), e.BodySize());
    return;
  }
  aJob.file.reset(new qorExtractFile_t);
  aShared.dir.Create(*aJob.file, aJob.path);
  aJob.bodySound = ExpandEntryBody(e, archive, aJob.file->Stream());
  bool same = aJob.bodySound;
  // A payload from another encoder expands fine but would not come back from qorLink.
  if (same && aShared.verify) {
    PortFileStream_t expanded;
    aJob.file->ReadBack(expanded);
    same = RecompressesToBody(e, archive, expanded);
  }
  if (same) return;
  aJob.file.reset();
  aJob.plan = RawPlan(e.index);
  aJob.path = aJob.rawPath;
  WriteRaw(aShared, aJob, aJob.path, archive);
}

PortString_t ArchiveStem(const PortString_t& aArchive) {
  PortString_t stem = PortFilename_t(aArchive).GetBaseName();
  return stem.GetLength() > 0 ? stem : PortString_t("archive");
}

}  // namespace

int UnpackExtract(const PortString_t& aArchive, const PortString_t& aDir,
                  const qorExtractOptions_t& aOptions, FILE* aMessages) {
  qorArchiveReader_t reader(aArchive);
  // The structure is checked whole first, so that a damaged archive writes nothing at all.
  while (reader.Next()) {
  }
  reader.ThrowFirstProblem();
  const bool has_end_record = reader.State() == kQorWalkEndRecord;
  reader.Rewind();

  const PortString_t stem = ArchiveStem(aArchive);
  const PortString_t resp_name = stem + ".ls";
  qorExtractDir_t out_dir(aDir, aOptions.force);
  out_dir.Protect(aArchive);
  out_dir.Reserve(resp_name);
  out_dir.Reserve(stem + ".LB");  // qorLink truncates it first: no entry may be read from it

  qorResponseText_t resp;
  const PortString_t stem_text =
      EscapedText(reinterpret_cast<const unsigned char*>(stem.c_str()), stem.GetLength());
  resp.Comment("extracted by qorUnpack; to rebuild the archive, run in this directory:");
  resp.Comment("  qorLink " + stem_text + ".ls -o " + stem_text + ".LB");
  if (!has_end_record) resp.Directive("noendrecord");

  const qorExtractShared_t shared{out_dir, reader.Descriptor(), aArchive, reader.Length(),
                                  aOptions.verify};
  int bad_bodies = 0;
  qorWorkPool_t pool(aOptions.jobs, nullptr);
  {
    qorOrderedWork_t work(pool);
    try {
      while (reader.Next()) {
        std::shared_ptr<qorExtractJob_t> job(new qorExtractJob_t);
        const qorArchiveEntry_t& e = job->entry = reader.Entry();
        job->plan = PlanEntry(e, reader.CheckPadding());
        // Names are handed out here, in archive order, so that they never depend on timing.
        job->path = out_dir.Place(e.index, job->plan.name);
        if (job->plan.plain && job->plan.compressed) {
          job->rawPath = out_dir.Place(e.index, RawPlan(e.index).name);
        }
        work.Add([job, &shared] { WriteEntryFile(shared, *job); },
                 [job, &resp, &reader, &bad_bodies, aMessages] {
                   if (!job->bodySound) {
                     fprintf(aMessages, "qorUnpack: %s\n",
                             reader.Describe(BadBodyProblem(job->entry)).c_str());
                     ++bad_bodies;
                   }
                   job->file->Commit();
                   resp.Entry(job->plan, job->path, job->entry.header.userId);
                 });
      }
    } catch (...) {
      work.Drain();  // an earlier entry's failure comes first
      throw;
    }
    work.Drain();
  }

  qorExtractFile_t resp_file;
  out_dir.Create(resp_file, resp_name);
  resp.Stream().Seek(0, 0);
  resp_file.Stream().CopyFrom(resp.Stream());
  resp_file.Commit();
  return bad_bodies;
}
