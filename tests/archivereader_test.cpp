// The archive walk on every prefix and every byte flipped of a small archive: qorUnpack test
// gives a verdict and extract succeeds or test found a problem, never a crash or a read
// outside the file (the sanitizer build watches). What the verdicts say is in tests/cli/cases.
#include "src/archivereader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "src/linkrun.h"
#include "src/unpackextract.h"
#include "src/unpacktest.h"
#include "tests/support/failuretext.h"
#include "tests/support/tempdir.h"

namespace {

TEST(ArchiveReader, EveryPrefixAndFlippedByteEndsInAVerdict) {
  TempDir_t dir;
  // Entries at 0 (stored, name block), 64 (compressed), 192 (compressed, empty); end record 256.
  dir.Put("a.dat", "hello");
  dir.Put("p.bin", "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX");
  dir.Put("e.bin", "");
  dir.Put("a.ls", dir / "a.dat nocomp setfilename\n" + dir / "p.bin id=5\n" + dir / "e.bin\n");
  LinkRun((dir / "a.ls").c_str(), (dir / "a.LB").c_str());
  const std::string sound = ReadFile(dir / "a.LB");
  ASSERT_EQ(sound.size(), 320u);
  FILE* sink = fopen("/dev/null", "w");
  qorExtractOptions_t options;
  options.force = true;
  for (size_t n = 0; n <= sound.size(); ++n) {
    for (bool flip : {false, true}) {
      std::string bytes = sound.substr(0, flip ? sound.size() : n);
      if (flip && n < sound.size()) bytes[n] = static_cast<char>(bytes[n] ^ 0x5A);
      dir.Put("d.LB", bytes);
      const int problems = UnpackTest((dir / "d.LB").c_str(), sink);
      const std::string failure =
          FailureText([&] { UnpackExtract((dir / "d.LB").c_str(), (dir / "x").c_str(), options, sink); });
      EXPECT_TRUE(problems > 0 || failure == "<nothing raised>") << n << flip << failure;
      // Cut between entries, an archive without end record remains: still sound.
      if (!flip) {
        EXPECT_EQ(problems == 0, n == 0 || n == 64 || n == 192 || n == 256 || n == 320) << n;
      }
    }
  }
  fclose(sink);
}

}  // namespace
