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
    TestStream_t* src = new TestStream_t("hello", "in.dat");
    src->SetMissing(4000);
    TestStream_t dst;
    qorEntry_t entry;
    entry.srcName.Set("in.dat");
    entry.mergeMode = kQorMergePlain;
    entry.src.reset(src);
    PortStringToken_t token;
    const auto link = [&] {
      PrepareEntry(entry, token, compress, false);
      CompressEntry(entry);
      EmitEntry(dst, entry);
    };
    EXPECT_EQ(FailureText(link), "in.dat read error.") << compress;
  }
}

}  // namespace
