#include "port/src/resource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

// Test-only hook: ends an anchor that is not the innermost, as its enclosing anchor would.
struct PortResourceInspector_t {
  static void Destroy(PortResourceAnchor_t* aAnchor) { delete aAnchor; }
};

namespace {

// Appends its name to a log when destroyed; without a log it writes "~name" to standard error,
// which is what a death test sees.
class Tracked_t : public PortResource_t {
 public:
  Tracked_t(const char* aName, std::string* aLog) : name(aName), log(aLog) {}
  ~Tracked_t() override {
    if (log != nullptr) {
      *log += name;
    } else {
      std::fprintf(stderr, "~%s", name);
    }
  }

 private:
  const char* name;
  std::string* log;
};

TEST(Resource, AnchorsReleaseNewestFirstAndInnerAnchorsFirst) {
  std::string log;
  new Tracked_t("a", &log);
  Tracked_t* b = new Tracked_t("b", &log);
  new Tracked_t("c", &log);
  PortResourceAnchor_t* root = PortResourceAnchor_t::GetCurrent();
  delete b;  // unlinked from between its neighbours
  EXPECT_EQ(root->GetCount(), 2);
  PortResourceAnchor_t::NewAnchor();
  new Tracked_t("d", &log);
  PortResourceAnchor_t::NewAnchor();
  new Tracked_t("e", &log);
  PortResourceAnchor_t::Release(false);
  EXPECT_EQ(log, "be");
  PortResourceAnchor_t::NewAnchor();
  new Tracked_t("f", &log);
  PortResourceInspector_t::Destroy(root);
  EXPECT_EQ(log, "befdca");
}

TEST(ResourceDeathTest, ReleaseForExitEndsEveryAnchorThenExitsWithStatus3) {
  EXPECT_EXIT(
      {
        new Tracked_t("A", nullptr);
        PortResourceAnchor_t::NewAnchor();
        new Tracked_t("B", nullptr);
        new Tracked_t("C", nullptr);
        PortResourceAnchor_t::Release(true);
      },
      ::testing::ExitedWithCode(3), "^~C~B~A$");
}

}  // namespace
