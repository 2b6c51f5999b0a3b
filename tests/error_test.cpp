/*
 * Calls PortErrorThrow with every code from -1 to 16 and checks the message it raises, both alone
 * and with a file name before it. Each call also records its code for PortErrorGetCode.
 */
#include "port/src/error.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/failuretext.h"

namespace {

TEST(PortError, TextsAndCodes) {
  const char* const texts[] = {
      " no error.",          " unknown error.",     " program error.",  " illegal parameter.",
      " memory not enough.", " not found.",         " could't create.", " could't open.",
      " write error.",       " read error.",        " could't write.",  " could't read.",
      " file operation invalid.", " file operation fail.", " illegal filename.",
      " invalid file format.",
  };
  for (int code = -1; code <= 16; ++code) {
    // The table holds codes 0 to 15, so -1 and 16 both read as unknown.
    const std::string text = code >= 0 && code < 16 ? texts[code] : " unknown error.";
    EXPECT_EQ(FailureText([&] { PortErrorThrow(code); }), text) << code;
    // The code is recorded even when it has no text of its own.
    EXPECT_EQ(PortErrorGetCode(), code);
    EXPECT_EQ(FailureText([&] { PortErrorThrow("list.ls", code); }), "list.ls" + text) << code;
  }
  // The last-error string is handed out empty, for composing a message.
  EXPECT_EQ(FailureText([] { PortErrorThrow(PortErrorGetStr()); }), "");
}

}  // namespace
