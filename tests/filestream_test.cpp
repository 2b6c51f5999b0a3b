#include "port/src/filestream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "tests/support/failuretext.h"
#include "tests/support/tempdir.h"

namespace {

TEST(FileStream, FailuresNameTheFile) {
  TempDir_t dir;
  dir.Put("f.bin", "0123456789");
  dir.Put("sub/keep", "");
  const std::string f = dir / "f.bin", w = dir / "w.bin";
  char byte;
  typedef PortFileStream_t S;
  const std::pair<std::function<void(S&)>, std::string> cases[] = {
      {[&](S& s) { s.Write("a", 1); }, "<no filename> could't write."},
      {[&](S& s) { s.Seek(0, 0); }, "<no filename> file operation invalid."},
      {[&](S& s) { s.GetLength(); }, "<no filename> file operation invalid."},
      {[&](S& s) { s.ReadOpen(f.c_str()); s.Write("a", 1); }, f + " could't write."},
      {[&](S& s) { s.ReadOpen(f.c_str()); s.Seek(-1, 0); }, f + " file operation fail."},
      {[&](S& s) { s.ReadOpen(f.c_str()); s.Read(&byte, -1); }, f + " illegal parameter."},
      {[&](S& s) { s.ReadOpen(f.c_str()); s.Seek(10, 0); s.ReadBuffer(&byte, 1); },
       f + " read error."},
      {[&](S& s) { s.WriteOpen(w.c_str()); s.Read(&byte, 1); }, w + " could't read."},
      {[&](S& s) { s.ReadOpen((dir / "sub").c_str()); }, dir / "sub could't open."},
      {[&](S& s) { s.ReadOpen((dir / "none").c_str()); }, dir / "none could't open."},
      {[&](S& s) { s.WriteOpen((dir.Path() + "\\no\\x").c_str()); }, dir / "no/x could't create."},
      // A failed open leaves the stream closed but naming the file.
      {[&](S& s) { FailureText([&] { s.WriteOpen((dir / "no/x").c_str()); }); s.Write("a", 1); },
       dir / "no/x could't write."},
  };
  for (const auto& c : cases) {
    PortFileStream_t stream;
    EXPECT_EQ(FailureText([&] { c.first(stream); }), c.second);
  }
}

TEST(FileStream, WriteOpenTruncatesAndCloseReportsALostFlush) {
  TempDir_t dir;
  dir.Put("t.bin", "old content");
  PortFileStream_t stream;
  stream.WriteOpen((dir / "t.bin").c_str());
  stream.WriteBuffer("new", 3);
  stream.Close();
  EXPECT_EQ(ReadFile(dir / "t.bin"), "new");
  stream.WriteOpen("/dev/full");
  stream.WriteBuffer("0123456789", 10);  // only buffered: the failing flush comes with Close
  EXPECT_EQ(FailureText([&] { stream.Close(); }), "/dev/full write error.");
  PortFileStream_t memory;
  memory.ReadOpen("/proc/self/mem");  // reading address 0 fails with EIO
  char byte;
  EXPECT_EQ(FailureText([&] { memory.Read(&byte, 1); }), "/proc/self/mem read error.");
}

// Nothing past 2^31 - 1 bytes can be measured or read back, so it is neither read nor written.
TEST(FileStream, TwoGiBLimit) {
  TempDir_t dir;
  const std::string name = dir / "sparse.bin";
  const std::string refused = name + " file operation invalid.";
  PortFileStream_t stream;
  stream.WriteOpen(name.c_str());
  stream.Seek(INT32_MAX - 4, 0);
  stream.WriteBuffer("full", 4);  // ends at the last position the range holds
  EXPECT_EQ(FailureText([&] { stream.WriteBuffer("x", 1); }), refused);
  PortFileStream_t reader;
  reader.ReadOpen(name.c_str());
  reader.Seek(100, 0);
  // A stream open for writing measures by seeking, one open for reading by its size.
  for (PortFileStream_t* s : {&stream, &reader}) EXPECT_EQ(s->GetLength(), INT32_MAX);
  ASSERT_EQ(truncate(name.c_str(), int64_t{INT32_MAX} + 1), 0);  // sparse: costs no disk
  for (PortFileStream_t* s : {&stream, &reader}) {
    EXPECT_EQ(FailureText([&] { s->GetLength(); }), refused);
  }
  EXPECT_EQ(reader.GetPosition(), 100);
}

}  // namespace
