/*
 * Checks PortStringToken_t against the plain word split for blanks, other control characters,
 * quotes, comment characters and embedded NULs. It also checks that only four comment characters
 * are kept, that null clears them, and that erase refuses indexes outside the word list.
 */
#include "port/src/stringtoken.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/support/failuretext.h"
#include "tests/support/plainsplit.h"

namespace {

std::vector<std::string> Words(const PortStringToken_t& aToken) {
  std::vector<std::string> words;
  // get(i) is read only through its C string, so words compare up to a NUL.
  for (int i = 0; i < aToken.count(); ++i) words.push_back(aToken.get(i).c_str());
  return words;
}

// Against the plain split; the fuzz target split_text compares any line.
TEST(StringToken, SplitsLikeThePlainSplit) {
  const std::pair<const char*, std::string> cases[] = {
      {"", " \t  \t"},         {"", "  a\tb \r"},        {"", "a\nb"},
      {"", "a\fb\vc"},         {"", "\"two words\""},   {"", "#x ;y"},
      {"#;", "#comment line"}, {"#;", "   ; indented"}, {"#;", "x.bin ; more text"},
      {"#;", "abc#def ghi"},   {"#;", "a b;c d"},       {"abcd", "xay zdq"},
      {"", std::string("ab c\0d e", 8)},                {"", std::string("\0abc", 4)},
  };
  for (const auto& c : cases) {
    PortStringToken_t token;
    // An empty comment set leaves '#' and ';' as ordinary characters.
    token.setCommentChar(c.first);
    const int count = token.parse(PortString_t(c.second.data(), static_cast<int>(c.second.size())));
    // parse returns the same count that count() reports afterwards.
    EXPECT_EQ(count, token.count());
    EXPECT_EQ(Words(token), PlainWords(c.second, c.first)) << c.second;
  }
  PortStringToken_t token;
  token.setCommentChar("abcde");  // only the first four count
  token.parse("xey");
  EXPECT_EQ(Words(token), std::vector<std::string>({"xey"}));
  // Null clears the comment characters, so ';' and '#' stay inside words.
  token.setCommentChar(nullptr);
  token.parse("x;y #z");
  EXPECT_EQ(Words(token), std::vector<std::string>({"x;y", "#z"}));
}

TEST(StringToken, EraseInAndOutOfRange) {
  PortStringToken_t token;
  token.parse("one two three");
  // Indexes past the end and negative ones, down to INT_MIN, raise the same message.
  for (int index : {3, -1, INT_MIN}) {
    EXPECT_EQ(FailureText([&] { token.erase(index); }),
              "Error : PortStringToken_t::erase   out of index.");
  }
  // Erasing the middle word keeps the others in order.
  token.erase(1);
  EXPECT_EQ(Words(token), std::vector<std::string>({"one", "three"}));
}

}  // namespace
