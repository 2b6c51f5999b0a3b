/*
 * Checks PortString_t, the tools' string type. Copies stay independent, and appends may take their
 * source from the string's own body. The tests also cover construction limits, concatenation in
 * every order, comparisons with case and length bounds, searching and cutting with out-of-range
 * arguments, label conversion, number parsing and Format around 1024 characters.
 */
#include "port/src/string.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>

#include "tests/support/failuretext.h"

namespace {

// Uses GetLength rather than the NUL so embedded NULs are compared too.
std::string Text(const PortString_t& aStr) { return std::string(aStr.c_str(), aStr.GetLength()); }

TEST(PortString, CopiesAreIndependentAndRunsMayComeFromTheirOwnBody) {
  PortString_t a("abc");
  PortString_t b(a);
  // Replace returns how many characters it changed, here 1.
  EXPECT_EQ(b.Replace('a', 'x'), 1);
  EXPECT_EQ(Text(a), "abc");
  EXPECT_EQ(Text(b), "xbc");
  PortString_t c(std::string(30, 'k').c_str());
  // The append reads its own 30 characters while growing to 60.
  c += c;  // outgrows the body it reads from
  const PortString_t shared(c);
  // The source points into c's own body, 5 characters before its end, so c grows to 65 while the
  // copy taken before keeps 60.
  c += c.c_str() + 55;
  EXPECT_EQ(Text(c), std::string(65, 'k'));
  EXPECT_EQ(Text(shared), std::string(60, 'k'));
  PortString_t d("hello");
  // Assigning from a pointer into its own body keeps the characters after the first.
  d = d.c_str() + 1;
  EXPECT_EQ(Text(d), "ello");

  EXPECT_EQ(Text(PortString_t('-', 3)), "---");
  // A repeat count of 0 is an illegal parameter, and INT_MAX cannot be allocated.
  EXPECT_EQ(FailureText([] { PortString_t('x', 0); }), " illegal parameter.");
  EXPECT_EQ(FailureText([] { PortString_t('x', INT_MAX); }), " memory not enough.");
  // An explicit length keeps an embedded NUL.
  EXPECT_EQ(Text(PortString_t("a\0b", 3)), std::string("a\0b", 3));
  PortString_t q("abc");
  q = 'q';
  // A null pointer appends nothing.
  q += static_cast<const char*>(nullptr);
  q += "rs";
  q += 't';
  const PortString_t ab("ab"), empty;
  const std::pair<PortString_t, const char*> sums[] = {
      {q, "qrst"}, {ab + PortString_t("cd"), "abcd"}, {ab + "cd", "abcd"}, {"cd" + ab, "cdab"},
      {empty + "cd", "cd"}, {"cd" + empty, "cd"}, {ab + 'c', "abc"}, {'c' + ab, "cab"},
      {empty + 'c', "c"}, {'c' + empty, "c"}, {ab + empty, "ab"}, {empty + ab, "ab"}};
  for (const auto& s : sums) EXPECT_EQ(Text(s.first), s.second);
}

TEST(PortString, Comparisons) {
  // CaseCompare ignores case where Compare does not. A third argument limits how many characters
  // count, and -1 compares none.
  EXPECT_EQ(CaseCompare(PortString_t("NoComp"), PortString_t("nocomp")), 0);
  EXPECT_NE(Compare(PortString_t("NoComp"), PortString_t("nocomp")), 0);
  EXPECT_EQ(CaseCompare(PortString_t("ID=7"), PortString_t("id="), 3), 0);
  EXPECT_NE(CaseCompare(PortString_t("ID=7"), PortString_t("id="), 4), 0);
  EXPECT_EQ(Compare(PortString_t("abX"), PortString_t("abY"), 2), 0);
  EXPECT_EQ(Compare(PortString_t("a"), PortString_t("b"), -1), 0);
  EXPECT_GT(Compare(PortString_t("\x80"), PortString_t("a")), 0);  // bytes are unsigned
  EXPECT_TRUE(PortString_t("ab\0x", 4) == PortString_t("ab\0y", 4));  // texts end at a NUL
  EXPECT_TRUE(PortString_t("ab") != "aB");
}

TEST(PortString, SearchesAndCuts) {
  const PortString_t hello("hello");
  // The second argument of Find bounds how many leading characters are searched: 'o' sits at 4, so
  // a bound of 4 misses it, while 99 covers the whole text.
  const std::pair<int, int> finds[] = {
      {hello.Find('l'), 2},           {hello.Find('z'), -1},          {hello.Find('o', 4), -1},
      {hello.Find('o', 99), 4},       {hello.ReverseFind('l'), 3},    {hello.ReverseFind('z'), -1},
      {hello.ReverseFind('l', 4), 3}, {hello.ReverseFind('x', 9), 4},
      {hello.ReverseFind('h', -3), 0},
  };
  for (const auto& f : finds) EXPECT_EQ(f.first, f.second) << &f - finds;
  // A negative start is clamped to 0 and shortens the length by its overhang, so (-2, 4) keeps 2
  // characters. (INT_MIN, INT_MAX) sums to -1 and yields nothing, and lengths past the end are cut
  // there.
  const struct {
    int from, length;
    const char* expected;
  } cuts[] = {{1, 3, "ell"}, {-2, 4, "he"}, {3, 10, "lo"}, {5, 1, ""}, {6, 1, ""}, {2, -1, ""},
              {0, INT_MAX, "hello"}, {INT_MIN, INT_MAX, ""}};
  for (const auto& c : cuts) EXPECT_EQ(Text(hello.Substr(c.from, c.length)), c.expected) << c.from;
  // Any character other than an ASCII letter or digit becomes '_', including bytes above 0x7F, and
  // a leading digit gets '_' in front.
  const std::pair<const char*, const char*> labels[] = {
      {"3d-model.x", "_3d_model_x"}, {"a b", "a_b"}, {"", ""}, {"7", "_7"}, {"Ab9\xe9", "Ab9_"}};
  for (const auto& l : labels) EXPECT_EQ(Text(PortString_t(l.first).LabelString()), l.second);
}

TEST(PortString, NumberConversions) {
  // 0x means hex and a leading 0 means octal, so "08" fails. A leading blank is taken but a
  // trailing one fails, and empty text gives 0 without failing. ToUint wraps a leading minus, so
  // "-1" gives 4294967295 and "-4294967295" gives 1, while magnitudes past 32 bits fail.
  const struct {
    bool to_uint;
    const char* text;
    long long value;
    bool failed;
  } cases[] = {
      {false, "0x1A", 26, false}, {false, "010", 8, false}, {false, " 12", 12, false},
      {false, "", 0, false}, {false, "-2147483648", INT_MIN, false},
      {false, "2147483647", INT_MAX, false}, {false, "12 ", 0, true}, {false, "08", 0, true},
      {false, "2147483648", 0, true}, {false, "-2147483649", 0, true},
      {true, "4294967295", 4294967295LL, false}, {true, "-1", 4294967295LL, false},
      {true, "-4294967295", 1, false}, {true, "4294967296", 0, true},
      {true, "-4294967296", 0, true}, {true, "18446744073709551615", 0, true},
  };
  for (const auto& c : cases) {
    // failed starts as the opposite of the expected flag, so each case shows the call sets it
    // rather than leaving it.
    bool failed = !c.failed;
    const PortString_t text(c.text);
    const long long value =
        c.to_uint ? static_cast<long long>(text.ToUint(&failed)) : text.ToInt(&failed);
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(failed, c.failed) << c.text;
  }
  bool failed = false;
  EXPECT_EQ(PortString_t("12\0" "3", 4).ToInt(&failed), 0);  // the whole text must convert
  EXPECT_TRUE(failed);
  EXPECT_EQ(PortString_t("-2e3").ToFloat(&failed), -2000.0);
  // Without a failure flag, a bad conversion raises its message instead; "1e400" is out of double
  // range.
  EXPECT_EQ(FailureText([] { PortString_t("x").ToInt(nullptr); }), "ERROR : PortString_t::ToInt");
  EXPECT_EQ(FailureText([] { PortString_t("1e400").ToFloat(nullptr); }),
            "ERROR : PortString_t::ToFloat");
}

TEST(PortString, FormatAroundItsLocalBuffer) {
  // Each output is exactly length characters, the body plus '!', so the cases fall just below, at,
  // just above and well past 1024.
  for (int length : {1023, 1024, 1025, 5000}) {
    const std::string body(length - 1, 'z');
    EXPECT_EQ(Text(PortString_t::Format("%s!", body.c_str())), body + "!") << length;
  }
  // A wide character the "C" locale cannot encode fails whatever the room.
  EXPECT_EQ(FailureText([] { PortString_t::Format("%ls", L"\x20AC"); }), " illegal parameter.");
}

}  // namespace
