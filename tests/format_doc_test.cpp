// Runs every worked example of docs/format.md: payloads are compressed and expanded, bad
// payloads must be refused, and archives are linked from the response file and files given
// beside them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "src/linkrun.h"
#include "tests/support/failuretext.h"
#include "tests/support/tempdir.h"
#include "tests/support/testbytes.h"

namespace {

// A fenced block opened by "```KIND ROLE LABEL [ARG]", e.g. "```hex payload mixed".
struct DocBlock_t {
  std::string kind, role, label, arg;
  std::string text;  // the lines between the fences
};

std::vector<DocBlock_t> ReadDocBlocks() {
  std::istringstream doc(ReadFile(QOR_SOURCE_DIR "/docs/format.md"));
  std::vector<DocBlock_t> blocks;
  for (std::string line; std::getline(doc, line);) {
    if (line.compare(0, 3, "```") != 0 || line.size() == 3) continue;
    DocBlock_t block;
    std::istringstream(line.substr(3)) >> block.kind >> block.role >> block.label >> block.arg;
    while (std::getline(doc, line) && line != "```") block.text += line + "\n";
    blocks.push_back(block);
  }
  return blocks;
}

// The bytes of the block of that role and label.
std::string Bytes(const std::vector<DocBlock_t>& aBlocks, const std::string& aRole,
                  const std::string& aLabel) {
  for (const DocBlock_t& b : aBlocks) {
    if (b.role == aRole && b.label == aLabel) return b.kind == "hex" ? Hex(b.text) : b.text;
  }
  ADD_FAILURE() << "no block " << aRole << " " << aLabel;
  return "";
}

TEST(FormatDoc, PayloadExamplesCompressExpandOrAreRefused) {
  const std::vector<DocBlock_t> blocks = ReadDocBlocks();
  int inputs = 0, bad = 0;
  for (const DocBlock_t& block : blocks) {
    const std::string bytes = Hex(block.text);
    if (block.role == "payload-input") {
      const std::string payload = Bytes(blocks, "payload", block.label);
      EXPECT_EQ(Compress(bytes), payload) << block.label;
      EXPECT_EQ(Expand(payload, static_cast<int>(bytes.size())), bytes) << block.label;
      ++inputs;
    } else if (block.role == "bad-payload") {
      EXPECT_EQ(FailureText([&] { Expand(bytes, std::stoi(block.arg)); }), " invalid file format.")
          << block.label;
      ++bad;
    }
  }
  EXPECT_EQ(inputs, 5);
  EXPECT_EQ(bad, 7);
}

TEST(FormatDoc, ArchiveExamplesAreWhatQorLinkWrites) {
  const std::vector<DocBlock_t> blocks = ReadDocBlocks();
  int checked = 0;
  for (const DocBlock_t& archive : blocks) {
    if (archive.role != "archive") continue;
    TempDir_t dir;
    for (const DocBlock_t& file : blocks) {
      if (file.role == "file" && file.label == archive.label) dir.Put(file.arg, Hex(file.text));
    }
    dir.Put("a.ls", Bytes(blocks, "response", archive.label));
    // Listed files are opened relative to the current directory.
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd) != nullptr && chdir(dir.Path().c_str()) == 0);
    EXPECT_EQ(FailureText([] { LinkRun("a.ls", "a.LB"); }), "<nothing raised>");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(ReadFile(dir / "a.LB"), Hex(archive.text)) << archive.label;
    ++checked;
  }
  EXPECT_EQ(checked, 3);
}

}  // namespace
