/*
 * Builds the shared PortStream_t operations on the derived streams' Write, Read, GetLength and
 * GetPosition. WriteBuffer and ReadBuffer check the access flag first, then turn any short count
 * into a thrown error. Copies, fills and the << operators all write through WriteBuffer, so the
 * same checks and errors apply to them. Error texts start with GetDescription, which derived
 * streams override.
 */
#include "port/src/stream.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <memory>

#include "port/src/error.h"

namespace {
const PortStreamUnit_t kCopyPiece = 4096;
const PortStreamUnit_t kFillPiece = 256;
// "%f" prints every integer digit: -DBL_MAX needs a sign, DBL_MAX_10_EXP + 1 digits, the
// point and six decimals. A fixed 128-byte buffer would overflow for large values.
const int kFloatTextSize = 1 + (DBL_MAX_10_EXP + 1) + 1 + 6 + 1;
}  // namespace

void PortStream_t::SizeRequest(PortStreamUnit_t) {}

const PortString_t& PortStream_t::GetDescription() const {
  static const PortString_t description("<PortStream_t super-class>");
  return description;
}

void PortStream_t::CheckWritable() {
  if (!CanWrite()) Error(kPortErrNotWritable);
}

void PortStream_t::CheckReadable() {
  if (!CanRead()) Error(kPortErrNotReadable);
}

void PortStream_t::Error(int aErrorNum) {
  PortErrorThrow(GetDescription(), aErrorNum);
}

void PortStream_t::WriteBuffer(const void* aPtr, PortStreamUnit_t aLength) {
  CheckWritable();
  // Write may store fewer bytes than asked; comparing its count with the request makes that raise
  // instead of passing on a partial result.
  if (Write(aPtr, aLength) != aLength) Error(kPortErrWrite);
}

void PortStream_t::ReadBuffer(void* aPtr, PortStreamUnit_t aLength) {
  CheckReadable();
  if (Read(aPtr, aLength) != aLength) Error(kPortErrRead);
}

void PortStream_t::CopyFrom(PortStream_t& aSrc, PortStreamUnit_t aLeng) {
  if (aLeng <= 0) return;
  // A copy shorter than a piece allocates only what it needs. For example, 10000 bytes go as 4096,
  // 4096 and 1808, each read in full before it is written.
  const PortStreamUnit_t piece_size = std::min(kCopyPiece, aLeng);
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[piece_size]);
  for (PortStreamUnit_t remain = aLeng; remain > 0;) {
    const PortStreamUnit_t l = std::min(piece_size, remain);
    aSrc.ReadBuffer(buffer.get(), l);
    WriteBuffer(buffer.get(), l);
    remain -= l;
  }
}

void PortStream_t::CopyFrom(PortStream_t& aSrc) {
  // At the source's end the length is 0, so nothing is read or written.
  CopyFrom(aSrc, aSrc.GetLength() - aSrc.GetPosition());
}

void PortStream_t::FillChar(PortStreamUnit_t aLength, char aCode) {
  if (aLength <= 0) return;
  char buffer[kFillPiece];
  // Only one piece's worth is set, since no write takes more than that: 300 bytes go as 256 then
  // 44 from the same buffer.
  std::memset(buffer, aCode, std::min(kFillPiece, aLength));
  for (PortStreamUnit_t remain = aLength; remain > 0;) {
    const PortStreamUnit_t l = std::min(kFillPiece, remain);
    WriteBuffer(buffer, l);
    remain -= l;
  }
}

PortStream_t& PortStream_t::operator<<(const PORT_char_t* aStr) {
  const size_t length = std::strlen(aStr);
  // An empty text writes nothing, so it raises nothing even on a stream that cannot be written.
  if (length > 0) WriteBuffer(aStr, static_cast<PortStreamUnit_t>(length));
  return *this;
}

PortStream_t& PortStream_t::operator<<(const unsigned char* aStr) {
  return *this << reinterpret_cast<const PORT_char_t*>(aStr);
}

PortStream_t& PortStream_t::operator<<(const signed char* aStr) {
  return *this << reinterpret_cast<const PORT_char_t*>(aStr);
}

PortStream_t& PortStream_t::operator<<(const PortString_t& aStr) {
  if (aStr.GetLength() > 0) WriteBuffer(aStr.GetCharPtr(), aStr.GetLength());
  return *this;
}

PortStream_t& PortStream_t::operator<<(int aIntValue) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%d", aIntValue);
  if (length > 0) WriteBuffer(text, length);
  return *this;
}

PortStream_t& PortStream_t::operator<<(unsigned int aUintValue) {
  char text[64];
  // Unlike the int overload, 255 prints as 0xFF.
  const int length = std::snprintf(text, sizeof text, "0x%X", aUintValue);
  if (length > 0) WriteBuffer(text, length);
  return *this;
}

PortStream_t& PortStream_t::operator<<(double aFloatValue) {
  char text[kFloatTextSize];
  const int length = std::snprintf(text, sizeof text, "%f", aFloatValue);
  if (length > 0) WriteBuffer(text, length);
  return *this;
}
