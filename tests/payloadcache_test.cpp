// The payload cache: archives byte for byte those of a link without it, whatever the cache
// holds (nothing, everything, damaged files, another run writing at the same time, no room);
// the file layout; the size limit keeping the most recently used files; and a body edited
// between its key and its compression never filed under the old key.
#include "src/payloadcache.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "port/src/memorystream.h"
#include "qorCompress/src/qorCompress.h"
#include "src/entrywriter.h"
#include "tests/support/failuretext.h"
#include "tests/support/runtool.h"
#include "tests/support/tempdir.h"
#include "tests/support/testbytes.h"
#include "tests/support/teststream.h"

namespace {

// Relative name -> contents.
typedef std::map<std::string, std::string> FileSet_t;

// Puts aFiles and the response file a.ls into aDir, links it without a cache and returns the
// bytes of a.LB.
std::string LinkFiles(const TempDir_t& aDir, const FileSet_t& aFiles, const std::string& aList) {
  for (const auto& file : aFiles) aDir.Put(file.first, file.second);
  aDir.Put("a.ls", aList);
  const ToolRun_t run = RunTool(QOR_LINK_BIN, {"a.ls"}, aDir.Path());
  EXPECT_EQ(run.status, 0) << run.err;
  return ReadFile(aDir / "a.LB");
}

const std::string kNotWritten = " The payload cache is not written in this run.\n";

// Sizes around the cache's 1 MiB read pieces, an empty body, a repeated body, a stored one.
const FileSet_t kFiles = {{"e.bin", ""},
                          {"a.bin", Pattern(5000, 1)},
                          {"b.dat", Pattern(70000, 2)},
                          {"c.bin", Pattern((1 << 20) + 3, 3)},
                          {"d.bin", Pattern(5000, 1)},
                          {"s.bin", Pattern(3000, 4)}};
const char kList[] = "e.bin\na.bin\nb.dat\nc.bin\nd.bin\ns.bin nocomp\n";

ToolRun_t Link(const TempDir_t& aDir, std::vector<std::string> aArgs) {
  aArgs.insert(aArgs.begin(), "a.ls");
  return RunTool(QOR_LINK_BIN, aArgs, aDir.Path());
}

// Cache file path -> bytes; counters aside.
std::map<std::string, std::string> CacheFiles(const std::string& aCache) {
  std::map<std::string, std::string> files;
  for (const std::string& path : ListTree(aCache)) {
    const size_t slash = path.find('/');
    if (path.back() == '/' || path.compare(slash + 1, std::string::npos, "size") == 0) continue;
    files[aCache + "/" + path] = ReadFile(aCache + "/" + path);
  }
  return files;
}

std::string HexOf(const std::string& aBytes) {
  std::string hex;
  for (unsigned char byte : aBytes) {
    char digits[3];
    snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}

// The start of the --cache-stats line.
std::string Counts(const std::string& aStats) { return aStats.substr(0, aStats.find(" misses")); }

TEST(PayloadCache, ArchiveWithoutColdAndWarmCacheIsTheSame) {
  for (const char* jobs : {"1", "4"}) {
    TempDir_t dir;
    const std::string reference = LinkFiles(dir, kFiles, kList);
    // The option wins over the environment, which names the cache otherwise.
    setenv("QORLINK_CACHE_DIR", (dir / "unused").c_str(), 1);
    EXPECT_EQ(Link(dir, {"-j", jobs, "--cache", "c"}).status, 0);
    EXPECT_EQ(ReadFile(dir / "a.LB"), reference);
    EXPECT_FALSE(Exists(dir / "unused"));
    setenv("QORLINK_CACHE_DIR", "c", 1);
    const ToolRun_t warm = Link(dir, {"-j", jobs, "--cache-stats"});
    unsetenv("QORLINK_CACHE_DIR");
    EXPECT_EQ(warm.status, 0) << warm.err;
    EXPECT_EQ(ReadFile(dir / "a.LB"), reference);
    EXPECT_EQ(Counts(warm.err), "cache c: 4 hits, 0");
    // d.bin repeats a.bin; s.bin is stored; e.bin is too small to be worth a file.
    EXPECT_EQ(CacheFiles(dir / "c").size(), 3u);
  }
}

// What each kind of damage does to the one cache file of a one-entry link.
TEST(PayloadCache, DamagedFileIsIgnoredAndReplaced) {
  TempDir_t dir;
  const std::string body = Pattern(20000, 5);
  const std::string reference = LinkFiles(dir, {{"a.bin", body}}, "a.bin\n");
  ASSERT_EQ(Link(dir, {"--cache", "c"}).status, 0);
  const auto files = CacheFiles(dir / "c");
  ASSERT_EQ(files.size(), 1u);
  const std::string path = files.begin()->first;
  const std::string sound = files.begin()->second;
  // The layout: magic, version, key (the name), input and payload lengths, checksum, payload.
  EXPECT_EQ(sound.substr(0, 8), std::string("QORC\1\0\0\0", 8));
  const std::string key = HexOf(sound.substr(8, 16));
  EXPECT_EQ(path.substr(path.size() - 35), key.substr(0, 2) + "/" + key);
  EXPECT_EQ(Le32At(sound, 24), body.size());
  EXPECT_EQ(Le32At(sound, 28), sound.size() - 40);
  EXPECT_EQ(sound.substr(40), reference.substr(16, Le32At(reference, 4) - 16));

  const auto flip = [&](size_t aAt) {
    std::string bytes = sound;
    bytes[aAt] ^= 1;
    WriteFile(path, bytes);
  };
  const std::function<void()> damages[] = {
      [&] { WriteFile(path, sound.substr(0, sound.size() - 1)); },
      [&] { WriteFile(path, sound + "x"); },
      [&] { WriteFile(path, sound.substr(0, 39)); },
      [&] { flip(4); },    // another version
      [&] { flip(24); },   // input length
      [&] { flip(33); },   // checksum
      [&] { flip(500); },  // payload
      [&] { unlink(path.c_str()), mkdir(path.c_str(), 0777), WriteFile(path + "/x", sound); },
      [&] { unlink(path.c_str()), symlink(path.c_str(), path.c_str()); },  // cannot be opened
  };
  int index = 0;
  for (const auto& damage : damages) {
    SCOPED_TRACE(index++);
    damage();
    const ToolRun_t run = Link(dir, {"--cache", "c", "--cache-stats"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(dir / "a.LB"), reference);
    EXPECT_EQ(Counts(run.err), "cache c: 0 hits, 1");
    EXPECT_EQ(ReadFile(path), sound);
  }
}

TEST(PayloadCache, ConcurrentLinksShareOneCache) {
  FileSet_t files;
  std::string list;
  for (unsigned i = 0; i < 40; ++i) {
    files["f" + std::to_string(i) + ".bin"] = Pattern(3000 + 500 * i, 10 + i);
    list += "f" + std::to_string(i) + ".bin\n";
  }
  TempDir_t dir;
  const std::string reference = LinkFiles(dir, files, list);
  for (int round = 0; round < 5; ++round) {
    const std::string cache = "c" + std::to_string(round);
    ToolRun_t runs[2];
    std::thread other([&] { runs[1] = Link(dir, {"-j", "2", "--cache", cache, "-o", "b.LB"}); });
    runs[0] = Link(dir, {"-j", "2", "--cache", cache});
    other.join();
    EXPECT_EQ(runs[0].status + runs[1].status, 0);
    EXPECT_EQ(ReadFile(dir / "a.LB"), reference);
    EXPECT_EQ(ReadFile(dir / "b.LB"), reference);
    const auto stored = CacheFiles(dir / cache);
    EXPECT_EQ(stored.size(), 40u);
    for (const auto& file : stored) EXPECT_EQ(file.first.find(".tmp-"), std::string::npos);
  }
}

// A cache that cannot be written: one warning (none with -q), the same archive, exit 0.
TEST(PayloadCache, UnwritableCacheWarnsOnceAndTheLinkGoesOn) {
  TempDir_t dir;
  const std::string reference = LinkFiles(dir, kFiles, kList);
  const ToolRun_t missing = Link(dir, {"--cache", "a.bin/c"});
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.err, "Warning : a.bin/c could't create." + kNotWritten);
  EXPECT_EQ(ReadFile(dir / "a.LB"), reference);

  // A read-only directory and a full device; mounting needs root.
  for (const char* options : {"ro,size=64k", "size=4k"}) {
    SCOPED_TRACE(options);
    mkdir((dir / "m").c_str(), 0777);
    if (mount("tmpfs", (dir / "m").c_str(), "tmpfs", 0, options) != 0) GTEST_SKIP() << "no mount";
    const ToolRun_t run = Link(dir, {"--cache", "m"});
    const ToolRun_t quiet = Link(dir, {"--cache", "m", "-q"});
    umount((dir / "m").c_str());
    EXPECT_EQ(run.status + quiet.status, 0);
    EXPECT_EQ(run.err.rfind("Warning : m/", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find(kNotWritten), run.err.size() - kNotWritten.size()) << run.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(ReadFile(dir / "a.LB"), reference);
  }
}

TEST(PayloadCache, SizeLimitRemovesTheLeastRecentlyUsed) {
  TempDir_t dir;
  std::map<std::string, char> groups;  // cache file -> the group whose link stored it
  const auto link = [&](char aGroup, const std::string& aLimit) {
    std::string list;
    for (unsigned i = 0; i < 3; ++i) {
      const std::string name = std::string(1, aGroup) + std::to_string(i) + ".bin";
      dir.Put(name, Pattern(30000, aGroup * 3 + i));
      list += name + "\n";
    }
    dir.Put("a.ls", list);
    const ToolRun_t run = Link(dir, {"--cache", "c", "--cache-max-size", aLimit, "--cache-stats"});
    EXPECT_EQ(run.status, 0);
    return run.err;
  };
  // The group's files as used hours ago, each a second apart: the trim stops inside a group
  // whose files share no time.
  const auto age = [&](char aGroup, int aHours) {
    for (const auto& file : CacheFiles(dir / "c")) groups.insert({file.first, aGroup});
    time_t then = time(nullptr) - aHours * 3600;
    for (const auto& file : groups) {
      const timespec times[2] = {{then, 0}, {then, 0}};
      if (file.second == aGroup) utimensat(AT_FDCWD, file.first.c_str(), times, 0);
      --then;
    }
  };
  link('a', "1G");
  age('a', 3);
  link('b', "1G");
  age('b', 2);
  link('a', "1G");  // hits: a's files are now the most recently used
  int64_t two_groups = 0;
  for (const auto& file : CacheFiles(dir / "c")) two_groups += file.second.size();
  const int64_t limit = two_groups * 5 / 4;  // a third group does not fit
  const std::string stats = link('c', std::to_string(limit));
  age('c', 0);
  const auto left = CacheFiles(dir / "c");
  int64_t left_bytes = 0;
  for (const auto& file : left) left_bytes += file.second.size();
  EXPECT_LT(left_bytes, limit * 9 / 10);
  EXPECT_EQ(groups.size(), 9u);
  for (const auto& file : groups) EXPECT_EQ(left.count(file.first), file.second != 'b');
  EXPECT_EQ(stats.substr(stats.find("it holds")),
            "it holds 6 files, " + std::to_string(left_bytes) + " bytes (limit " +
                std::to_string(limit) + ")\n");
}

// A body that reads as `before` until the first seek, as `after` from then on: a file edited
// between the pass that takes its key and the compression.
class EditedBody_t : public TestStream_t {
 public:
  EditedBody_t(const std::string& aBefore, const std::string& aAfter)
      : TestStream_t(aBefore), after(aAfter) {}
  void Seek(PortStreamUnit_t aPos, int aWherence) override {
    TestStream_t::Seek(aPos, aWherence);
    edited = true;
  }
  int Read(void* aPtr, int aLength) override {
    const PortStreamUnit_t at = GetPosition();
    const int count = TestStream_t::Read(aPtr, aLength);
    if (edited) memcpy(aPtr, after.data() + at, static_cast<size_t>(count));
    return count;
  }

 private:
  const std::string after;
  bool edited = false;
};

qorPayloadKey_t KeyOf(const std::string& aBytes) {
  TestStream_t stream(aBytes);
  return QorPayloadKeyOf(stream, static_cast<PortStreamUnit_t>(aBytes.size()));
}

std::string Bytes(PortMemoryStream_t& aStream) {
  std::string bytes(static_cast<size_t>(aStream.GetLength()), '\0');
  aStream.Seek(0, 0);
  aStream.ReadBuffer(&bytes[0], aStream.GetLength());
  return bytes;
}

TEST(PayloadCache, EditedBodyIsFiledUnderTheKeyOfWhatWasCompressed) {
  TempDir_t dir;
  const std::string before = Pattern(9000, 6);
  const std::string after = Pattern(9000, 7);
  qorPayloadCache_t cache((dir / "c").c_str(), int64_t{1} << 30);
  qorEntry_t entry;
  entry.src.reset(new EditedBody_t(before, after));
  entry.bodySize = static_cast<PortStreamUnit_t>(before.size());
  entry.compress = true;
  CompressEntry(entry, &cache);
  cache.Finish();

  PortMemoryStream_t expected;
  TestStream_t source(after);
  qorCompressor_t().compress(expected, source, static_cast<int>(after.size()));
  EXPECT_EQ(Bytes(entry.payload), Bytes(expected));
  PortMemoryStream_t found;
  EXPECT_FALSE(cache.Lookup(KeyOf(before), entry.bodySize, found));
  EXPECT_TRUE(cache.Lookup(KeyOf(after), entry.bodySize, found));
  EXPECT_EQ(Bytes(found), Bytes(expected));
}

}  // namespace
