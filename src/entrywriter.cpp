#include "src/entrywriter.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include "port/src/error.h"
#include "qorCompress/src/qorCompress.h"
#include "src/entrybody.h"
#include "src/linkoptions.h"
#include "src/payloadcache.h"

namespace {

const uint8_t kBodyCompressed = 1;

void WriteHeader(PortStream_t& dst_strm, const qorStdFileHeader_t& header) {
  unsigned char bytes[kQorHeaderSize];
  header.Store(bytes);
  dst_strm.WriteBuffer(bytes, kQorHeaderSize);
}

void PadEntry(PortStream_t& dst_strm, uint32_t entry_size) {
  dst_strm.FillChar(QorPadLength(entry_size), 0);
}

// The entry's bytes after its first `skip` bytes. A fileSize that does not even cover the
// header and its own name block would make every later length a lie, so it is refused; an
// entry past the 2 GiB stream range cannot be held by the file, so it reads as a short file.
PortStreamUnit_t EntryRest(PortStream_t& src_strm, const qorStdFileHeader_t& header, int skip) {
  if (header.fileSize < static_cast<uint32_t>(header.HeaderPartSize())) {
    src_strm.Error(kPortErrInvalidFormat);
  }
  uint32_t rest = header.fileSize - static_cast<uint32_t>(skip);
  if (rest > static_cast<uint32_t>(INT32_MAX)) src_strm.Error(kPortErrRead);
  return static_cast<PortStreamUnit_t>(rest);
}

// Fills `block` with the base name and zero bytes; returns the block's length (16, 32 or 48).
int BuildNameBlock(const PortFilename_t& src_name, unsigned char block[kQorNameBlockMax]) {
  PortString_t base_name = src_name.GetBaseFileName();
  // A name ending in a separator has no base name; an empty block would read as a nameless
  // entry, so the name is refused as a file name instead.
  if (base_name.GetLength() == 0) {
    PortErrorThrow("'" + src_name.GetNakedStr() + "'", kPortErrIllegalFilename);
  }
  // At least one zero byte follows the name, so readers find its end.
  int header_add_size = (base_name.GetLength() + 1 + kQorHeaderSize - 1) & ~(kQorHeaderSize - 1);
  if (header_add_size > kQorNameBlockMax) {
    PortString_t& text = PortErrorGetStr();
    text = base_name + "it too long.\n";
    PortErrorThrow(text);
  }
  memset(block, 0, header_add_size);
  memcpy(block, base_name.c_str(), base_name.GetLength());
  return header_add_size;
}

// The header decides how much of a self-headed file is the entry; what follows is left out,
// but not silently.
void WarnOfBytesAfter(qorEntry_t& aEntry) {
  struct stat info;
  if (stat(aEntry.srcName.GetFilename().c_str(), &info) != 0) return;
  const int64_t after = static_cast<int64_t>(info.st_size) - aEntry.header.fileSize;
  if (after <= 0) return;
  if (aEntry.warning.GetLength() > 0) aEntry.warning += "\n";
  aEntry.warning += PortString_t::Format("Warning : %s: %lld bytes after its entry ignored.",
                                         aEntry.srcName.GetFilename().c_str(),
                                         static_cast<long long>(after));
}

// A body its own header marks compressed goes in unchanged, so it must expand to exactly
// realSize: otherwise every reader of the archive would fail on it.
void CheckOwnPayload(qorEntry_t& aEntry) {
  PortStream_t& src = *aEntry.src;
  if (aEntry.header.realSize > static_cast<uint32_t>(INT32_MAX)) src.Error(kPortErrInvalidFormat);
  const PortStreamUnit_t body_start = src.GetPosition();
  qorDiscardStream_t sink;
  qorExpander_t expander;
  try {
    expander.expand(sink, src, aEntry.bodySize, static_cast<int>(aEntry.header.realSize));
  } catch (const char*) {
    if (PortErrorGetCode() != kPortErrInvalidFormat) throw;
    src.Error(kPortErrInvalidFormat);
  }
  src.Seek(body_start, 0);
}

// The line's options applied to an entry whose header and body position are known.
void PrepareNormal(qorEntry_t& aEntry, PortStringToken_t& token, bool comp_default,
                   bool fname_default) {
  qorStdFileHeader_t& header = aEntry.header;
  int id = header.userId;
  if (CheckOptUserId(token, id)) header.userId = static_cast<uint16_t>(id);
  aEntry.nameBlockSize = 0;
  if (CheckOptSetFileName(token, fname_default)) {
    aEntry.nameBlockSize = BuildNameBlock(aEntry.srcName, aEntry.nameBlock);
  }
  aEntry.bodySize = EntryRest(*aEntry.src, header, header.HeaderPartSize());
  const uint8_t org_comp = header.compression & kQorCompMask;
  // A body its own header marks compressed is taken over unchanged, never compressed again.
  aEntry.compress = org_comp == 0 && CheckOptCompress(token, comp_default);
  header.compression = static_cast<uint8_t>(aEntry.nameBlockSize |
                                            (aEntry.compress ? kBodyCompressed : org_comp));
  if (aEntry.compress) header.realSize = static_cast<uint32_t>(aEntry.bodySize);
}

// The input's entries are read back to back: padding between them is not skipped.
void CopyArchiveEntries(PortStream_t& dst_strm, PortStream_t& src_strm) {
  for (;;) {
    unsigned char bytes[kQorHeaderSize];
    src_strm.ReadBuffer(bytes, kQorHeaderSize);
    qorStdFileHeader_t header;
    header.Load(bytes);
    if (header.fileType == kQorFileTypeEnd) return;
    PortStreamUnit_t rest = EntryRest(src_strm, header, kQorHeaderSize);
    dst_strm.WriteBuffer(bytes, kQorHeaderSize);
    dst_strm.CopyFrom(src_strm, rest);
    PadEntry(dst_strm, header.fileSize);
  }
}

void CopyRaw(PortStream_t& dst_strm, PortStream_t& src_strm) {
  PortStreamUnit_t length = src_strm.GetLength();
  dst_strm.CopyFrom(src_strm, length);
  PadEntry(dst_strm, static_cast<uint32_t>(length));
}

}  // namespace

void PrepareEntry(qorEntry_t& aEntry, PortStringToken_t& token, bool comp_default,
                  bool fname_default) {
  qorStdFileHeader_t& header = aEntry.header;
  if (aEntry.mergeMode == kQorMergePlain) {
    header = qorStdFileHeader_t{};
    header.fileType = kQorFileTypePlain;
    header.fileSize = static_cast<uint32_t>(aEntry.src->GetLength()) + kQorHeaderSize;
    header.magicCode = QorMagicCodeOfExt(aEntry.srcName.GetExtName());
  } else if (aEntry.mergeMode == kQorMergeOwnHeader) {
    unsigned char bytes[kQorHeaderSize];
    aEntry.src->ReadBuffer(bytes, kQorHeaderSize);
    header.Load(bytes);
    // An end record in the middle of the archive would hide every entry after it.
    if (header.fileType == kQorFileTypeEnd) aEntry.src->Error(kPortErrInvalidFormat);
    EntryRest(*aEntry.src, header, header.HeaderPartSize());
    // The file's own name block is not body: the entry gets the name block its line asks for.
    unsigned char own_name_block[kQorNameBlockLimit];
    aEntry.src->ReadBuffer(own_name_block, header.NameBlockSize());
    WarnOfBytesAfter(aEntry);
  } else {
    return;
  }
  PrepareNormal(aEntry, token, comp_default, fname_default);
}

void CompressEntry(qorEntry_t& aEntry, qorPayloadCache_t* aCache) {
  if (aEntry.mergeMode == kQorMergeOwnHeader && !aEntry.compress &&
      (aEntry.header.compression & kQorCompMask) == kBodyCompressed) {
    CheckOwnPayload(aEntry);
  }
  if (!aEntry.compress) return;
  PortStream_t& src = *aEntry.src;
  qorCompressor_t compressor;
  if (aCache == nullptr || aEntry.bodySize < kQorCachedBodyMin) {
    compressor.compress(aEntry.payload, src, aEntry.bodySize);
  } else {
    if (!aCache->Lookup(QorPayloadKeyOf(src, aEntry.bodySize), aEntry.bodySize, aEntry.payload)) {
      // The file may have changed since it was hashed: the payload is stored under the key of
      // the very bytes the compressor read, which the reader hashes as they pass.
      src.Seek(-aEntry.bodySize, 1);
      qorKeyedReader_t reader(src);
      compressor.compress(aEntry.payload, reader, aEntry.bodySize);
      aCache->Store(reader.Key(), aEntry.bodySize, aEntry.payload);
    }
  }
  aEntry.payload.Seek(0, 0);
}

void EmitEntry(PortStream_t& dst_strm, qorEntry_t& aEntry) {
  if (aEntry.mergeMode == kQorMergeArchive) {
    CopyArchiveEntries(dst_strm, *aEntry.src);
    return;
  }
  if (aEntry.mergeMode == kQorMergeRaw) {
    CopyRaw(dst_strm, *aEntry.src);
    return;
  }
  qorStdFileHeader_t& header = aEntry.header;
  // The payload's length goes into the header, which precedes it and is never rewritten,
  // so a payload is complete before anything of its entry is written.
  const PortStreamUnit_t body = aEntry.compress ? aEntry.payload.GetLength() : aEntry.bodySize;
  header.fileSize = static_cast<uint32_t>(aEntry.nameBlockSize + body + kQorHeaderSize);
  WriteHeader(dst_strm, header);
  dst_strm.WriteBuffer(aEntry.nameBlock, aEntry.nameBlockSize);
  if (aEntry.compress) {
    aEntry.payload.WriteTo(dst_strm);
  } else {
    dst_strm.CopyFrom(*aEntry.src, aEntry.bodySize);
  }
  PadEntry(dst_strm, header.fileSize);
}

void WriteEndRecord(PortStream_t& dst_strm) {
  qorEndFileHeader_t end_record;
  WriteHeader(dst_strm, end_record);
  PadEntry(dst_strm, end_record.fileSize);
}
