/*
 * Converts the 16-byte entry header between its little-endian bytes and qorStdFileHeader_t, and
 * fills in the end record's header. Load and Store use the six fields at fixed offsets that
 * together cover all 16 bytes, so storing a loaded header gives back the same bytes.
 */
#include "src/qorArchive.h"

namespace {
uint32_t Load32(const unsigned char* p) {
  // p[3] is widened before the shift; shifted as an int, a byte of 0x80 or more would reach the
  // sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Store32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}
}  // namespace

void qorStdFileHeader_t::Load(const unsigned char aBytes[kQorHeaderSize]) {
  fileType = aBytes[kQorOffFileType];
  compression = aBytes[kQorOffCompression];
  userId = static_cast<uint16_t>(aBytes[kQorOffUserId] | (aBytes[kQorOffUserId + 1] << 8));
  fileSize = Load32(aBytes + kQorOffFileSize);
  magicCode = Load32(aBytes + kQorOffMagicCode);
  realSize = Load32(aBytes + kQorOffRealSize);
}

void qorStdFileHeader_t::Store(unsigned char aBytes[kQorHeaderSize]) const {
  aBytes[kQorOffFileType] = fileType;
  aBytes[kQorOffCompression] = compression;
  aBytes[kQorOffUserId] = static_cast<unsigned char>(userId);
  aBytes[kQorOffUserId + 1] = static_cast<unsigned char>(userId >> 8);
  Store32(aBytes + kQorOffFileSize, fileSize);
  Store32(aBytes + kQorOffMagicCode, magicCode);
  Store32(aBytes + kQorOffRealSize, realSize);
}

qorEndFileHeader_t::qorEndFileHeader_t() {
  fileType = kQorFileTypeEnd;
  compression = 0;
  userId = 0;
  // The end record's size counts only its header, so QorPadLength(16) = 48 zero bytes follow it.
  fileSize = kQorHeaderSize;
  magicCode = kQorEndMagic;
  realSize = 0;
}
