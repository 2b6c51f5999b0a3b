// The one-line text of whatever a run throws; running out of memory names what was being read.
#include "src/failure.h"

#include <new>
#include <stdexcept>
#include <string>

#include "gtest/gtest.h"
#include "port/src/error.h"

namespace {

template <typename Throw>
std::string TextOf(Throw aThrow) {
  try {
    aThrow();
  } catch (...) {
    return QorFailureText("list.ls").c_str();
  }
  return "<nothing>";
}

TEST(Failure, EveryThrownKindReadsAsOneLine) {
  EXPECT_EQ(TextOf([] { throw std::bad_alloc(); }), "list.ls memory not enough.");
  EXPECT_EQ(TextOf([] { PortErrorThrow(kPortErrMemory); }), "list.ls memory not enough.");
  EXPECT_EQ(TextOf([] { PortErrorThrow("a.dat", kPortErrOpen); }), "a.dat could't open.");
  EXPECT_EQ(TextOf([] { throw PortString_t("Error : option id=x\n"); }), "Error : option id=x\n");
  EXPECT_EQ(TextOf([] { throw std::runtime_error("other"); }), "other");
  EXPECT_EQ(TextOf([] { throw 5; }), "list.ls unknown error.");
}

}  // namespace
