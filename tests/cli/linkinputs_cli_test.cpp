// The built qorLink given hostile inputs: devices, FIFOs and links to them where files should
// be, self-headed files whose header lies, odd response files and output names. Each case
// states the exact message and exit status; the old archive must keep its bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/failuretext.h"
#include "tests/support/runtool.h"
#include "tests/support/tempdir.h"
#include "tests/support/testbytes.h"

namespace {

// Relative name -> contents.
typedef std::map<std::string, std::string> FileSet_t;

const char kOld[] = "older archive";

struct Case_t {
  const char* list;              // list.ls (a FIFO when null)
  FileSet_t files;
  std::vector<std::string> args;
  int status;
  std::string err;               // the whole of standard error
};

void Check(const Case_t& c) {
  TempDir_t dir;
  for (const auto& file : c.files) dir.Put(file.first, file.second);
  if (c.list != nullptr) {
    dir.Put("list.ls", c.list);
  } else {
    ASSERT_EQ(mkfifo((dir / "list.ls").c_str(), 0600), 0);
  }
  ASSERT_EQ(mkfifo((dir / "p.dat").c_str(), 0600), 0);
  ASSERT_EQ(symlink("p.dat", (dir / "l.dat").c_str()), 0);
  dir.Put("list.LB", kOld);
  ToolRun_t run = RunTool(QOR_LINK_BIN, c.args, dir.Path());
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.err, c.err);
  if (c.status != 0) {
    EXPECT_EQ(ReadFile(dir / "list.LB"), kOld);
  }
}

std::string Own(uint8_t aType, uint8_t aCompression, uint32_t aFileSize, uint32_t aRealSize,
                const std::string& aBody) {
  return EntryHeader(aType, aCompression, 0, aFileSize, "MDL\0", aRealSize) + aBody;
}

TEST(LinkInputs, DevicesAndFifosAreRefusedWithoutWaiting) {
  const Case_t cases[] = {
      {"p.dat\n", {}, {"list"}, 1, "Exception : p.dat could't open.\n"},
      {"l.dat\n", {}, {"list"}, 1, "Exception : l.dat could't open.\n"},
      {"/dev/zero\n", {}, {"list"}, 1, "Exception : /dev/zero could't open.\n"},
      {"/dev/urandom nocomp\n", {}, {"list"}, 1, "Exception : /dev/urandom could't open.\n"},
      {nullptr, {}, {"list"}, 1, "Exception : list.ls could't open.\n"},
  };
  for (const Case_t& c : cases) Check(c);
}

// A self-headed file goes in with its own header, so the header must not break the archive.
TEST(LinkInputs, SelfHeadedFilesWhoseHeaderLies) {
  const std::string payload = "\x01\x41\xFF";  // one byte 41, then the end mark
  const Case_t cases[] = {
      {"x.MB\n", {{"x.MB", Own(0xFF, 0, 20, 0, "abcd")}}, {"list"}, 1,
       "Exception : x.MB invalid file format.\n"},
      {"x.AB\n", {{"x.AB", Own(3, 1, 30, 14, std::string(14, 'g'))}}, {"list"}, 1,
       "Exception : x.AB invalid file format.\n"},
      {"x.TMX\n", {{"x.TMX", Own(3, 1, 30, 0xFFFFFFFF, std::string(14, 'z'))}}, {"list"}, 1,
       "Exception : x.TMX invalid file format.\n"},
      {"x.MB\n", {{"x.MB", Own(3, 1, 19, 2, payload)}}, {"list"}, 1,
       "Exception : x.MB invalid file format.\n"},
      {"x.MB\n", {{"x.MB", Own(3, 1, 19, 1, payload)}}, {"list"}, 0, ""},
      {"x.MB\n", {{"x.MB", Own(3, 0, 20, 0, "abcd") + "14 extra bytes"}}, {"list"}, 0,
       "Warning : x.MB: 14 bytes after its entry ignored.\n"},
  };
  for (const Case_t& c : cases) Check(c);
}

TEST(LinkInputs, ResponseFilesAndOutputNames) {
  const FileSet_t a = {{"a.dat", "hello"}};
  const Case_t cases[] = {
      {"\xEF\xBB\xBF" "a.dat\n", a, {"list"}, 0, ""},
      {"a.dat\n", a, {"list", "-o", ""}, 1, "\nError : invalid output file name.[]\n"},
      {"a.dat\n", a, {"list", "-o", "d/"}, 1, "\nError : invalid output file name.[d/]\n"},
      {"a.dat bogus\n", a, {"list"}, 0, "Warning : list:1: unknown option word bogus ignored.\n"},
      {"a.dat bogus\n", a, {"list", "-q"}, 0, ""},
  };
  for (const Case_t& c : cases) Check(c);
}

// With no reader left, the archive cannot vanish into the pipe: the write fails.
TEST(LinkInputs, FifoOutputWhoseReaderLeaves) {
  TempDir_t dir;
  dir.Put("big.dat", std::string(1 << 20, 'b'));
  dir.Put("list.ls", "%nocomp\nbig.dat\n");
  ASSERT_EQ(mkfifo((dir / "pipe.LB").c_str(), 0600), 0);
  std::thread reader([&dir] {
    const int fd = open((dir / "pipe.LB").c_str(), O_RDONLY);
    char byte;
    if (fd >= 0 && read(fd, &byte, 1) == 1) close(fd);
  });
  ToolRun_t run = RunTool(QOR_LINK_BIN, {"list", "-o", "pipe.LB"}, dir.Path());
  reader.join();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Exception : pipe.LB write error.\n");
}

}  // namespace
