/*
 * Keeps its bytes in a std::string. Write and Read honour the per-call cap, and GetLength adds the
 * missing count, while Read and Seek stay within the bytes actually held.
 */
#include "tests/support/teststream.h"

#include <algorithm>
#include <cstring>

#include "port/src/error.h"

TestStream_t::TestStream_t(const std::string& aContent, const char* aDescription)
    : content(aContent), description(aDescription) {
  SetAccess(true, true);
}

void TestStream_t::SetAccess(bool aReadable, bool aWritable) {
  if (aReadable) SetReadable(); else ResetReadable();
  if (aWritable) SetWritable(); else ResetWritable();
}

// No access test here: like the library's streams, the checks belong to WriteBuffer/ReadBuffer.
int TestStream_t::Write(const void* aPtr, int aLength) {
  writeSizes.push_back(aLength);
  // The failing call is already logged in writeSizes when it raises, and nothing is stored.
  if (static_cast<int>(writeSizes.size()) == failWriteAt) Error(kPortErrWrite);
  const int n = Capped(std::max(aLength, 0));
  // A write past the end, after a seek, grows content and fills the gap with zero bytes.
  if (pos + n > Held()) content.resize(static_cast<size_t>(pos + n));
  std::memcpy(&content[0] + pos, aPtr, static_cast<size_t>(n));
  pos += n;
  return n;
}

int TestStream_t::Read(void* aPtr, int aLength) {
  // Reads stop at the held bytes, not at the claimed length, so a missing tail shows up as a short
  // count.
  const int n = std::min(Capped(std::max(aLength, 0)), Held() - pos);
  std::memcpy(aPtr, content.data() + pos, static_cast<size_t>(n));
  pos += n;
  return n;
}

void TestStream_t::Seek(PortStreamUnit_t aPos, int aWherence) {
  const long long base = aWherence == 0 ? 0 : aWherence == 1 ? pos : GetLength();
  const long long target = base + aPos;
  // GetLength includes missing, so a seek from the end while missing is set lands past Held and
  // raises.
  if (aWherence < 0 || aWherence > 2 || target < 0 || target > Held()) Error(kPortErrFileOpFail);
  pos = static_cast<PortStreamUnit_t>(target);
}
