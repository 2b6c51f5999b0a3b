/*
 * Checks the stream base through an in-memory test stream whose name appears in its errors. A
 * closed stream refuses every transfer, and a capped one keeps what fits and raises on the
 * shortfall. CopyFrom takes the rest of a source or a given count, and operator<< formats numbers
 * and strings as text.
 */
#include "port/src/stream.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "tests/support/failuretext.h"
#include "tests/support/teststream.h"

namespace {

TEST(Stream, TransfersCheckAccessAndRaiseOnShortCounts) {
  // The second argument names the stream, and that name leads each message.
  TestStream_t closed("xyz", "s");
  closed.SetAccess(false, false);
  char buffer[8];
  // Even a transfer of nothing is checked.
  EXPECT_EQ(FailureText([&] { closed.ReadBuffer(buffer, 0); }), "s could't read.");
  EXPECT_EQ(FailureText([&] { closed.WriteBuffer("", 0); }), "s could't write.");
  EXPECT_EQ(FailureText([&] { closed << "a"; }), "s could't write.");
  // Empty text writes nothing, so even a closed stream raises nothing.
  EXPECT_EQ(FailureText([&] { closed << "" << PortString_t(); }), "<nothing raised>");

  TestStream_t capped("", "out.bin");
  // At most 3 bytes are accepted; those 3 stay even though the write raises.
  capped.SetCap(3);
  EXPECT_EQ(FailureText([&] { capped.WriteBuffer("abcdefgh", 8); }), "out.bin write error.");
  EXPECT_EQ(capped.Content(), "abc");
  capped.Seek(0, 0);
  EXPECT_EQ(FailureText([&] { capped.ReadBuffer(buffer, 4); }), "out.bin read error.");
}

TEST(Stream, CopyFromTakesTheRestOrRaisesWhenTheSourceEndsEarly) {
  const std::string text(9000, 'c');
  TestStream_t src(text, "src"), dst;
  src.Seek(3, 0);
  // Copies from offset 3 to the end, 8997 bytes.
  dst.CopyFrom(src);
  EXPECT_EQ(dst.Content(), text.substr(3));
  TestStream_t short_src(text.substr(0, 5000), "src");
  EXPECT_EQ(FailureText([&] { dst.CopyFrom(short_src, 9000); }), "src read error.");
  TestStream_t closed;
  closed.SetAccess(false, false);
  // A zero-count copy raises nothing, even on a closed stream.
  EXPECT_EQ(FailureText([&] { closed.CopyFrom(closed, 0); }), "<nothing raised>");
}

TEST(Stream, TextOutput) {
  TestStream_t stream;
  stream << -5 << "|" << 255u << "|" << 1.5 << "|" << PortString_t("str") << "|"
         << reinterpret_cast<const unsigned char*>("uc")
         << reinterpret_cast<const signed char*>("sc");
  // Unsigned values print as upper-case hex with 0x, and doubles with six decimals.
  EXPECT_EQ(stream.Content(), "-5|0xFF|1.500000|str|ucsc");
  TestStream_t huge;
  huge << -DBL_MAX;  // sign, 309 digits, point, 6 decimals
  EXPECT_EQ(huge.Content().size(), 317u);
  EXPECT_EQ(huge.Content().substr(0, 8), "-1797693");
}

}  // namespace
