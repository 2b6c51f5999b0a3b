// qorCompressor_t as its callers see it besides the payload's bytes, which
// qorCompressExact_test proves against the reference: its writes, positions and errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorCompress/src/qorCompress.h"
#include "tests/support/failuretext.h"
#include "tests/support/testbytes.h"
#include "tests/support/teststream.h"

namespace {

TEST(qorCompressor, WritesWholeBlocksOf4096ThenOneLast) {
  // 4092 normal bytes and their 4 bytes of framing make exactly 4096 bytes of payload.
  for (int length : {1, 4092, 4093, 20000}) {
    const std::string input = IncompressibleBytes(length, 5);
    TestStream_t src(input), dst;
    qorCompressor_t().compress(dst, src, length);
    const int payload = static_cast<int>(dst.Content().size());
    std::vector<int> expected(static_cast<size_t>((payload - 1) / 4096), 4096);
    expected.push_back(payload - 4096 * static_cast<int>(expected.size()));
    EXPECT_EQ(dst.WriteSizes(), expected) << length;
  }
}

TEST(qorCompressor, WorksFromTheStreamPositionsAndStaysUsableAfterErrors) {
  qorCompressor_t compressor;
  TestStream_t src(Hex("99 99 41 42")), dst(Hex("EE"));
  src.Seek(2, 0);
  dst.Seek(1, 0);
  compressor.compress(dst, src, 2);
  EXPECT_EQ(dst.Content(), Hex("EE 02 41 42 FF"));
  TestStream_t closed;  // a length of 0 or less touches neither stream
  closed.SetAccess(false, false);
  EXPECT_EQ(FailureText([&] { compressor.compress(closed, closed, 0); }), "<nothing raised>");
  EXPECT_EQ(FailureText([&] { compressor.compress(closed, closed, -5); }), "<nothing raised>");

  TestStream_t short_src(IncompressibleBytes(100, 9), "short.bin"), out;
  EXPECT_EQ(FailureText([&] { compressor.compress(out, short_src, 200); }),
            "short.bin read error.");
  TestStream_t big(IncompressibleBytes(10000, 11)), failing("", "out.bin");
  failing.FailWriteAt(2);
  EXPECT_EQ(FailureText([&] { compressor.compress(failing, big, 10000); }), "out.bin write error.");
  EXPECT_EQ(failing.Content().size(), 4096u);
  const std::string input = std::string(500, '\x07') + IncompressibleBytes(3000, 12);
  TestStream_t again(input), payload;
  compressor.compress(payload, again, static_cast<int>(input.size()));
  EXPECT_EQ(payload.Content(), Compress(input));
}

}  // namespace
