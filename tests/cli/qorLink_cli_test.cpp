// The built qorLink run in a private directory: exact standard output, standard error and
// exit status, and which files exist afterwards.
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/linkfixture.h"

namespace {

// The usage text qorLink prints after every "unknown option" error, and alone when a second
// response file name follows the first, as in {"list", "other"}.
const std::string kUsage =
    "\n  usage: qorLink [options] respfile.ext<cr>\n\n  options:\n"
    "    -o or --output, <file> : set output filename <file>.\n\n";

// Runs the built qorLink with aDir as its working directory, so the relative names in the
// arguments and in response files resolve inside the scratch directory.
ToolRun_t Link(const LinkTempDir_t& dir, const std::vector<std::string>& args) {
  return RunTool(QOR_LINK_BIN, args, dir.Path());
}

void PutAll(const LinkTempDir_t& dir, const FileSet_t& files) {
  for (const auto& file : files) dir.Put(file.first, file.second);
}

// Every case expects exit status 1, even those that print the version. A later "--version" still
// wins over an unknown option word after it, and "-o out" alone still lacks a response file name.
TEST(QorLinkCli, CommandLineErrorsAndVersion) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{}, "", "\nError : no response file name.\n"},
      {{"-o"}, "", "\nError : too few arguments.\n"},
      {{"list", "--output"}, "", "\nError : too few arguments.\n"},
      {{"--version"}, "\nqorLink version 0.01\n", ""},
      {{"list", "--version"}, "\nqorLink version 0.01\n", ""},
      {{"-"}, "", "\nError : unknown option.[]\n" + kUsage},
      {{"-version"}, "", "\nError : unknown option.[version]\n" + kUsage},
      {{"-output", "x"}, "", "\nError : unknown option.[output]\n" + kUsage},
      {{"-x", "list"}, "", "\nError : unknown option.[x]\n" + kUsage},
      {{"--version", "-x"}, "\nqorLink version 0.01\n", ""},
      {{"list", "other"}, "", kUsage},
      {{"-o", "out"}, "", "\nError : no response file name.\n"},
  };
  // Pins kUsage itself, since the unknown-option cases compare against it.
  ASSERT_EQ(kUsage.size(), 115u);
  for (const Case& c : cases) {
    LinkTempDir_t dir;
    dir.Put("list.ls", "a.dat\n");
    dir.Put("a.dat", "hello");
    ToolRun_t run = Link(dir, c.args);
    // Labels each failure by its first argument, or "(none)" for an empty command line.
    std::string shown = c.args.empty() ? "(none)" : c.args[0] + " ...";
    EXPECT_EQ(run.status, 1) << shown;
    EXPECT_EQ(run.out, c.out) << shown;
    EXPECT_EQ(run.err, c.err) << shown;
    // Neither the default archive nor the one "-o out" would name may appear after a command-line
    // error.
    EXPECT_FALSE(FileExists(dir / "list.LB")) << shown;
    EXPECT_FALSE(FileExists(dir / "out.LB")) << shown;
  }
}

// The response file holds no line, so each output is the end record alone.
TEST(QorLinkCli, OutputNameDerivation) {
  // Traced by the cases: "lists/stage1" finds lists/stage1.ls and writes stage1.LB in the working
  // directory. "a.b.ls" replaces only its last extension, giving a.b.LB. A backslash separates
  // directories. An output name with an extension keeps it, or gets .LB added. The last -o wins
  // even when its name starts with "-". The dot in "dir.old" is not an extension.
  struct Case {
    std::string resp_file;
    std::vector<std::string> args;
    std::string output;
  } cases[] = {
      {"lists/stage1.ls", {"lists/stage1"}, "stage1.LB"},
      {"a.b.ls", {"a.b.ls"}, "a.b.LB"},
      {"lists/x.txt", {"lists\\x.txt"}, "x.LB"},
      {"list.ls", {"list", "-o", "out"}, "out.LB"},
      {"list.ls", {"-o", "out/all", "list"}, "out/all.LB"},
      {"list.ls", {"list", "--output", "all.bin"}, "all.bin"},
      {"list.ls", {"list", "-o", "first", "-o", "-last"}, "-last.LB"},
      {"dir.old/list.ls", {"dir.old/list"}, "list.LB"},
  };
  for (const Case& c : cases) {
    LinkTempDir_t dir;
    dir.Put(c.resp_file, "");
    // Creates the directory out, so "-o out/all" has somewhere to write.
    dir.Put("out/keep", "");
    ToolRun_t run = Link(dir, c.args);
    EXPECT_EQ(run.status, 0) << c.output << ": " << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBytes(dir / c.output), EndRecord()) << c.output;
  }
}

// Every failure prints one line and exits 1. Each run finds an older list.LB, which keeps its
// bytes whatever failed, and no input changes.
TEST(QorLinkCli, FailureTextsAndArchiveRemoval) {
  // The first header claims 16 + 8 bytes, but only 4 body bytes follow, hence a read error. The
  // second claims 31 bytes with compression byte 0x10 over zeros, hence an invalid format.
  const std::string own_header_short = EntryHeader(0x22, 0x00, 0, 16 + 8, "MDL\0", 0) + "1234";
  const std::string own_header_bad = EntryHeader(0x22, 0x10, 0, 16 + 15, "MDL\0", 0) + Zeros(40);
  const std::string name48(48, 'n');
  // A 48-character name under %setfilename, far longer than the 16-byte name block TypicalRun
  // shows ("hero.MB" and 9 zeros).
  const std::string long_name_list = "%setfilename\nd/" + name48 + "\n";
  const struct {
    const char* list;  // list.ls, or nullptr for none
    std::string err;   // after "Exception : "
    FileSet_t files;
    std::vector<std::string> args;
  } cases[] = {
      {nullptr, "list.ls could't open.\n", {}, {"list"}},
      {"", "lists/a:3: unknow directive %foo.\n", {{"lists/a.ls", "a.dat\n; note\n%foo\n"}},
       {"lists/a"}},
      {"% nocompress\n", "list:1: unknow directive %.\n", {}, {"list"}},
      {"a.dat\nmissing.dat id=zz\n", "missing.dat could't open.\n", {}, {"list"}},
      {"sub\\missing.dat\n", "sub/missing.dat could't open.\n", {}, {"list"}},
      {"%setfilename\nsub\\\n", "sub/ could't open.\n", {{"sub/keep", ""}}, {"list"}},
      {"a.dat id=12a\n", "Error : option id=12a\n\n", {}, {"list"}},
      {"a.dat comp COMP\n", "Error : duplicate compress-options.\n", {}, {"list"}},
      {"a.dat setfilename nosetfilename\n", "Error : duplicate setfilename-options.\n", {},
       {"list"}},
      {long_name_list.c_str(), name48 + "it too long.\n\n", {{"d/" + name48, "x"}}, {"list"}},
      {"x.MB\n", "x.MB read error.\n", {{"x.MB", "0123456789"}}, {"list"}},
      {"x.MB nocomp\n", "x.MB read error.\n", {{"x.MB", own_header_short}}, {"list"}},
      {"x.AB\n", "x.AB invalid file format.\n", {{"x.AB", own_header_bad}}, {"list"}},
      {"x.PB\n", "x.PB invalid file format.\n",
       {{"x.PB", EntryHeader(1, 0, 0, 15, "DAT\0", 0) + Zeros(64)}}, {"list"}},
      {"x.PB\n", "x.PB read error.\n", {{"x.PB", EntryHeader(1, 0, 0, 21, "DAT\0", 0) + "hello"}},
       {"list"}},
      // The archive is the response file, or a listed file reaches it through a link.
      {"a.dat\n", "list.ls could't create.\n", {}, {"list", "-o", "list.ls"}},
      {"a.dat\nalias.dat\n", "alias.dat could't open.\n", {}, {"list"}},
      {"a.dat\n", "a.dat could't open.\n", {}, {"list", "-o", "a.dat"}},
      {"a.dat\n", "nodir/x.LB could't create.\n", {}, {"list", "-o", "nodir\\x"}},
  };
  // Each case adds a.dat, an older list.LB and alias.dat linking to it. The check then requires
  // list.LB unchanged even when -o names another output. Every input must also keep its bytes,
  // list.ls included when it is given as the output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    LinkTempDir_t dir;
    FileSet_t files = c.files;
    files["a.dat"] = "hello";
    if (c.list != nullptr) files["list.ls"] = c.list;
    PutAll(dir, files);
    dir.Put("list.LB", "older archive");
    ASSERT_EQ(symlink("list.LB", (dir / "alias.dat").c_str()), 0);
    ToolRun_t run = Link(dir, c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Exception : " + c.err);
    EXPECT_EQ(ReadBytes(dir / "list.LB"), "older archive");
    EXPECT_FALSE(FileExists(dir / "nodir"));
    for (const auto& file : files) EXPECT_EQ(ReadBytes(dir / file.first), file.second);
  }
}

// The run of the overview: a comment, directives, an id, a file with its own header
// compressed with a name block, and an archive merged entry by entry.
TEST(QorLinkCli, TypicalRun) {
  LinkTempDir_t dir;
  const std::string logo = Pattern(100, 1);
  const std::string hero_body = Pattern(300, 2);
  // Each entry is 64 bytes once padded: 21 + 43 for music_a and 35 + 29 for music_b. Music_b
  // already carries a 16-byte name block ("b.bin" and 11 zeros), and is copied unchanged.
  const std::string music_a = EntryHeader(1, 0x00, 0, 16 + 5, "DAT\0", 0) + "hello";
  const std::string music_b = EntryHeader(2, 0x10, 9, 16 + 16 + 3, "BIN\0", 0) + "b.bin" +
                              Zeros(11) + "abc";
  // The CRLF comment line and the unterminated last line must both be accepted.
  dir.Put("stage1.ls",
          "; first stage\r\n%nocompress\nlogo.tim id=3\n%comp\n%setfilename\nmodel/hero.MB\n"
          "music.PB");
  dir.Put("logo.tim", logo);
  dir.Put("model/hero.MB", EntryHeader(0x22, 0x00, 7, 16 + 300, "HERO", 0) + hero_body);
  dir.Put("music.PB", music_a + music_b + EndRecord() + "after the end");

  ToolRun_t run = Link(dir, {"stage1"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  std::string archive = ReadBytes(dir / "stage1.LB");

  // Logo's entry is 16 + 100 = 116 bytes, padded with 12 zeros to 128, with id 3 and magic taken
  // from its extension.
  std::string expected = EntryHeader(1, 0x00, 3, 116, "TIM\0", 0) + logo + Zeros(12);
  ASSERT_GE(archive.size(), 128u + 48);
  // The compressed size is not fixed by the test, so it is read from the hero header's size field
  // at offset 128 + 4. It then sizes the payload: hero_size minus 32 bytes of header and name
  // block.
  uint32_t hero_size = Le32At(archive, 128 + 4);
  ASSERT_GT(hero_size, 32u);
  size_t hero_padded = (hero_size + 63) / 64 * 64;
  expected += EntryHeader(0x22, 0x11, 7, hero_size, "HERO", 300) + "hero.MB" + Zeros(9);
  std::string payload = archive.substr(128 + 32, hero_size - 32);
  expected += payload + Zeros(hero_padded - hero_size);
  // The trailing "after the end" bytes must not reach the archive; only the merged entries and a
  // fresh end record do.
  expected += music_a + Zeros(43) + music_b + Zeros(29) + EndRecord();
  EXPECT_EQ(archive, expected);
  // The payload must expand back to hero's 300-byte body, the real size its header records.
  EXPECT_EQ(Expand(payload, 300), hero_body);
}

}  // namespace
