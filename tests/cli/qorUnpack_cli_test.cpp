// The built qorUnpack where a process matters more than its output: a link swapped in and out
// under an entry's name while extract runs, an entry far larger than the memory allowed, and
// standard output that cannot be written. Everything else runs as tests/cli/cases.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "src/qorArchive.h"
#include "tests/support/runtool.h"
#include "tests/support/tempdir.h"
#include "tests/support/testbytes.h"

namespace {

// Links aList in aDir into a.LB.
void Link(const TempDir_t& aDir, const std::string& aList) {
  aDir.Put("a.ls", aList);
  ASSERT_EQ(RunTool(QOR_LINK_BIN, {"a.ls"}, aDir.Path()).status, 0);
}

// A link to a file outside, swapped in and out under an entry's name while extract runs, is
// never written through, with or without -f: the write goes to a fresh temporary file that
// is renamed over the name, and without -f a name that appeared meanwhile is not replaced.
TEST(QorUnpackCli, SwappedLinksNeverRedirectAWrite) {
  TempDir_t dir;
  dir.Put("a.dat", Pattern(20000, 3));
  dir.Put("b.dat", "b");
  Link(dir, "%setfilename\na.dat\nb.dat\n");
  dir.Put("victim", "precious");
  dir.Put("x/keep", "");
  const std::string name = dir / "x/a.dat";
  std::atomic<bool> stop(false);
  std::thread swapper([&] {
    while (!stop) {
      symlink((dir / "victim").c_str(), name.c_str());
      unlink(name.c_str());
    }
  });
  int replaced = 0;
  for (int i = 0; i < 60; ++i) {
    std::vector<std::string> args = {"extract", "a.LB", "-C", "x", "-j", i / 2 % 2 ? "4" : "1"};
    if (i % 2 == 0) args.push_back("-f");
    replaced += RunTool(QOR_UNPACK_BIN, args, dir.Path()).status == 0 ? 1 : 0;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(ReadFile(dir / "victim"), "precious");
  EXPECT_GT(replaced, 0);
}

// Output that does not all arrive is a failure, however sound the archive.
TEST(QorUnpackCli, StandardOutputThatCannotBeWritten) {
  TempDir_t dir;
  dir.Put("a.dat", "hello");
  Link(dir, "a.dat\n");
  for (const char* command : {"list a.LB", "test a.LB -j 1", "test a.LB -j 4", "--version"}) {
    for (const char* redirect : {" >/dev/full", " >&-"}) {
      SCOPED_TRACE(std::string(command) + redirect);
      const ToolRun_t run = RunTool(
          "/bin/sh", {"-c", std::string(QOR_UNPACK_BIN " ") + command + redirect}, dir.Path());
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "qorUnpack: standard output write error.\n");
    }
  }
}

// An entry far larger than the memory allowed (128 MiB of zero runs in a 6 KB archive, under
// a 96 MiB address-space limit) is expanded and proven in blocks, never held whole.
TEST(QorUnpackCli, HugeEntriesExtractInBoundedMemory) {
  const int runs = 2048;
  const uint32_t real_size = 65535u * runs;
  std::string payload;
  for (int i = 0; i < runs; ++i) payload += std::string("\x20\xFF\xFF", 3);
  payload += '\xFF';
  const uint32_t file_size = static_cast<uint32_t>(16 + payload.size());
  TempDir_t dir;
  dir.Put("a.LB", EntryHeader(1, 1, 0, file_size, "DAT", real_size) + payload +
                      Zeros(QorPadLength(file_size)) + EndRecord());
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const std::string limit = "";  // the sanitizers reserve terabytes of address space
#else
  const std::string limit = "ulimit -v 98304 && ";
#endif
  const ToolRun_t run = RunTool(
      "/bin/sh", {"-c", limit + QOR_UNPACK_BIN " extract a.LB -C x -j 1"}, dir.Path());
  ASSERT_EQ(run.status, 0) << run.err;
  struct stat info;
  ASSERT_EQ(stat((dir / "x/0000.dat").c_str(), &info), 0);
  EXPECT_EQ(static_cast<uint64_t>(info.st_size), real_size);
}

}  // namespace
