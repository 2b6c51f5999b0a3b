// The entry writer on a listed file that holds less than its measured length (a file shrinking
// under the link, as a sysfs file does): a read error, stored or compressed, never a short
// entry. Everything else the writer does is checked through qorLink in tests/cli/cases.
#include "src/entrywriter.h"

#include <gtest/gtest.h>

#include "src/linkoptions.h"
#include "tests/support/failuretext.h"
#include "tests/support/teststream.h"

namespace {

TEST(EntryWriter, FileShorterThanMeasuredRaisesItsReadError) {
  for (bool compress : {false, true}) {
    TestStream_t src("hello", "in.dat"), dst;
    src.SetMissing(4000);
    PortFilename_t name("in.dat");
    PortStringToken_t token;
    const auto link = [&] { WriteEntry(dst, src, name, kQorMergePlain, token, compress, false); };
    EXPECT_EQ(FailureText(link), "in.dat read error.") << compress;
  }
}

}  // namespace
