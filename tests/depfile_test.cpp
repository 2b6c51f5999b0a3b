// The depfile text: gcc's escaping, each input once, long rules continued, empty rules.
#include "src/depfile.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/failuretext.h"
#include "tests/support/runtool.h"
#include "tests/support/tempdir.h"
#include "tests/support/testbytes.h"

namespace {

TEST(Depfile, EscapesLikeGccAndRefusesWhatMakeCannotRead) {
  const struct {
    const char* name;
    const char* spelled;
  } cases[] = {{"a b", "a\\ b"}, {"a\\ b", "a\\\\\\ b"}, {"a\\b", "a\\b"}, {"#x", "\\#x"},
               {"$x$", "$$x$$"}, {"c:\\d", "c:\\d"}};
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(QorDepfileText("d.d", "o.LB", "l.ls", {c.name}).c_str()),
              std::string("o.LB: l.ls ") + c.spelled + "\n" + c.spelled + ":\n");
  }
  // A line break or tab cannot be escaped, so QorDepfileText throws, and the message starts with
  // the depfile's own name, d.d.
  for (const char* bad : {"a\nb", "a\tb"}) {
    EXPECT_EQ(FailureText([&] { QorDepfileText("d.d", "o.LB", "l.ls", {bad}); }),
              std::string("d.d: ") + bad +
                  " cannot be written in a depfile (it holds a line break or a tab).");
  }
}

TEST(Depfile, ListsEachInputOnceAndWrapsLongRules) {
  std::vector<PortString_t> inputs;
  // i % 10 repeats input00 and input01, and l.ls is also passed as an input. The expected text has
  // each of these once, and l.ls gets no empty rule of its own.
  for (int i = 0; i < 12; ++i) inputs.push_back(PortString_t::Format("dir/input%02d.dat", i % 10));
  inputs.push_back("l.ls");
  const std::string text = QorDepfileText("d.d", "out.LB", "l.ls", inputs).c_str();
  // Wrapped lines end in " \" and the next line starts with a space, so make reads one rule.
  EXPECT_EQ(text,
            "out.LB: l.ls dir/input00.dat dir/input01.dat dir/input02.dat dir/input03.dat \\\n"
            " dir/input04.dat dir/input05.dat dir/input06.dat dir/input07.dat \\\n"
            " dir/input08.dat dir/input09.dat\n"
            "dir/input00.dat:\ndir/input01.dat:\ndir/input02.dat:\ndir/input03.dat:\n"
            "dir/input04.dat:\ndir/input05.dat:\ndir/input06.dat:\ndir/input07.dat:\n"
            "dir/input08.dat:\ndir/input09.dat:\n");
}

}  // namespace
