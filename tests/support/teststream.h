// TestStream_t: an in-memory stream with the faults real ones have: access flags off, short
// counts per call (a pipe or a file shrinking under the reader), a length that promises more
// than it holds, a write that fails on the N-th call. It logs the size of every Write call.
// Seeks follow file semantics; a target outside 0..length raises " file operation fail.".
#ifndef TESTS_SUPPORT_TESTSTREAM_H
#define TESTS_SUPPORT_TESTSTREAM_H

#include <string>
#include <vector>

#include "port/src/stream.h"

class TestStream_t : public PortStream_t {
 public:
  // Readable and writable, positioned at 0, without faults.
  explicit TestStream_t(const std::string& aContent = std::string(),
                        const char* aDescription = "<test stream>");

  void SetAccess(bool aReadable, bool aWritable);
  void SetCap(int aMaxPerCall) { cap = aMaxPerCall; }  // 0: no cap
  void SetMissing(int aBytes) { missing = aBytes; }    // GetLength claims this many more
  // The aCall-th Write call, counted from 1, raises " write error." before storing anything.
  void FailWriteAt(int aCall) { failWriteAt = aCall; }

  const std::string& Content() const { return content; }
  const std::vector<int>& WriteSizes() const { return writeSizes; }

  int Write(const void* aPtr, int aLength) override;
  int Read(void* aPtr, int aLength) override;
  void Seek(PortStreamUnit_t aPos, int aWherence) override;
  PortStreamUnit_t GetPosition() override { return pos; }
  PortStreamUnit_t GetLength() override { return Held() + missing; }

 protected:
  const PortString_t& GetDescription() const override { return description; }

 private:
  PortStreamUnit_t Held() const { return static_cast<PortStreamUnit_t>(content.size()); }
  int Capped(int aLength) const { return cap > 0 && aLength > cap ? cap : aLength; }

  std::string content;
  PortString_t description;
  PortStreamUnit_t pos = 0;
  int cap = 0;
  int missing = 0;
  int failWriteAt = 0;
  std::vector<int> writeSizes;
};

#endif
