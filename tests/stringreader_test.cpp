#include "port/src/stringreader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/plainsplit.h"
#include "tests/support/teststream.h"

namespace {

typedef std::vector<std::string> Lines;

// The lines up to eof(); reads on after each read error, which must be the stream's own,
// until aMaxErrors of them.
Lines ReadAll(TestStream_t& aStream, int& aErrors, int aMaxErrors) {
  PortStringReader_t reader(&aStream);
  Lines lines;
  aErrors = 0;
  while (!reader.eof()) {
    try {
      const PortString_t line = reader.gets();
      lines.push_back(std::string(line.c_str(), line.GetLength()));
    } catch (const char* text) {
      EXPECT_STREQ(text, "list.ls read error.");
      if (++aErrors >= aMaxErrors) break;
    }
  }
  if (reader.eof()) {
    EXPECT_EQ(reader.gets().GetLength(), 0);
  }
  return lines;
}

Lines ReadAll(const std::string& aText, int aStart) {
  TestStream_t stream(aText);
  stream.Seek(aStart, 0);
  int errors;
  return ReadAll(stream, errors, 0);
}

// Every line ending, and lines that wrap the reader's ring buffer and outgrow it.
std::string Text() {
  std::mt19937 rng(20261206);
  const char alphabet[] = {'a', 'b', ' ', '\t', '\r', '\0'};
  std::string text;
  while (text.size() < 4000) {
    // Short lines first, so the buffer wraps before a long line makes it grow.
    const int length = static_cast<int>(rng() % (text.size() > 2500 && rng() % 4 == 0 ? 2600 : 90));
    for (int i = 0; i < length; ++i) text += alphabet[rng() % sizeof alphabet];
    text += std::string(rng() % 3, '\r') + "\n";
  }
  return text + "last\r";
}

TEST(StringReader, EveryPrefixAndStartGivesTheLinesOfThePlainSplit) {
  const std::string text = Text();
  for (size_t n = 0; n <= text.size(); ++n) {
    ASSERT_EQ(ReadAll(text.substr(0, n), 0), PlainLines(text.substr(0, n))) << n;
  }
  for (size_t start = 0; start < 1100; start += 7) {
    ASSERT_EQ(ReadAll(text, static_cast<int>(start)), PlainLines(text.substr(start))) << start;
  }
}

// A stream that delivers less than asked raises a read error at each shortfall, but what
// did arrive is kept; one that ends before its measured length keeps raising.
TEST(StringReader, ShortReadsRaiseReadErrorAndLoseNothing) {
  const std::string text = Text();
  for (int cap : {1, 100}) {
    TestStream_t stream(text, "list.ls");
    stream.SetCap(cap);
    int errors;
    EXPECT_EQ(ReadAll(stream, errors, 1 << 20), PlainLines(text)) << cap;
    EXPECT_GT(errors, 0);
  }
  TestStream_t shrunk("a\nb\nc", "list.ls");
  shrunk.SetMissing(50);
  int errors;
  EXPECT_EQ(ReadAll(shrunk, errors, 4), Lines({"a", "b"}));
  EXPECT_EQ(errors, 4);
}

}  // namespace
