/*
 * Checks the item array through a subclass whose arrays start as 10, 11, 12, 13 and which logs
 * every index range passed to Release, so each test compares both the items left and the ranges
 * released against expected values.
 */
#include "Vyx/src/ItmArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::pair<int, int>> Ranges;
typedef std::vector<int32_t> Ints;

// Logs every Release range.
class RecordingArray : public TItemArrayTemplate<int32_t> {
 public:
  RecordingArray() { for (int32_t i = 10; i < 14; ++i) Add() = i; }
  ~RecordingArray() override { Clear(); }  // the base destructor only reaches the base Release
  Ints Items() { return Ints(&(*this)[0], &(*this)[0] + GetCount()); }
  Ranges log;

 protected:
  // Ranges are half open: Delete(1) logs {1, 2}, and shrinking four items to one logs {1, 4}.
  void Release(int start, int end) override { log.emplace_back(start, end); }
};

TEST(ItemArray, GrowsByItsGrowCountIntoZeroedSlots) {
  RecordingArray a;
  // Capacity starts at 32, so the 33rd item grows it to 64, one grow step.
  EXPECT_EQ(a.GetCapacity(), 32);
  while (a.GetCount() < 32) a.Add() = 1;
  const int32_t& fresh = a.Add();  // one more step, not a doubling; the new slots are zero
  EXPECT_EQ(a.GetCapacity(), 64);
  EXPECT_EQ(fresh, 0);
  a.SetCount(70, 1);  // exactly the count asked for, zero-filled too
  EXPECT_EQ(a.GetCapacity(), 70);
  EXPECT_EQ(a[69], 0);
  EXPECT_EQ(a.SetCapacity(10, 1), 1);  // never shrinks
  EXPECT_EQ(a.GetCapacity(), 70);
  // A block that cannot exist is reported, not allocated short: 4 items of 2^63 bytes.
  struct Huge : TItemArray {
    // SIZE_MAX / 2 + 1 is 2^63 with a 64-bit size_t, so four items would need 2^65 bytes.
    size_t GetElementSize() override { return SIZE_MAX / 2 + 1; }
  } huge;
  EXPECT_EQ(huge.SetCapacity(4, 1), 0);
  EXPECT_THROW(huge.SetCount(4, 1), std::bad_alloc);
}

// A result of 1 means the index was refused and the array left as it was. Insert accepts the count
// itself and opens a zero slot there. PickOut removes without Release while Delete releases.
// Regist returns the index of an equal item or of the one it appends.
TEST(ItemArray, IndexOperations) {
  const struct {
    const char* what;
    int (*op)(RecordingArray&);
    int result;
    Ints items;
    Ranges released;
  } cases[] = {
      {"Insert(1)", [](RecordingArray& a) { return a.Insert(1); }, 0, {10, 11, 11, 12, 13}, {}},
      {"Insert(count)", [](RecordingArray& a) { return a.Insert(4); }, 0, {10, 11, 12, 13, 0}, {}},
      {"Insert(-1)", [](RecordingArray& a) { return a.Insert(-1); }, 1, {10, 11, 12, 13}, {}},
      {"Insert(count + 1)", [](RecordingArray& a) { return a.Insert(5); }, 1, {10, 11, 12, 13}, {}},
      {"PickOut(1)", [](RecordingArray& a) { return a.PickOut(1); }, 0, {10, 12, 13}, {}},
      {"PickOut(count)", [](RecordingArray& a) { return a.PickOut(4); }, 1, {10, 11, 12, 13}, {}},
      {"Delete(1)", [](RecordingArray& a) { return a.Delete(1); }, 0, {10, 12, 13}, {{1, 2}}},
      {"Delete(-1)", [](RecordingArray& a) { return a.Delete(-1); }, 1, {10, 11, 12, 13}, {}},
      {"Swap(0, 3)", [](RecordingArray& a) { return a.Swap(0, 3); }, 0, {13, 11, 12, 10}, {}},
      {"Swap(3, 3)", [](RecordingArray& a) { return a.Swap(3, 3); }, 1, {10, 11, 12, 13}, {}},
      {"Swap(0, count)", [](RecordingArray& a) { return a.Swap(0, 4); }, 1, {10, 11, 12, 13}, {}},
      {"SetCount(1)", [](RecordingArray& a) { a.SetCount(1, 1); return 0; }, 0, {10}, {{1, 4}}},
      {"Regist(12)", [](RecordingArray& a) { return a.Regist(12); }, 2, {10, 11, 12, 13}, {}},
      {"Regist(7)", [](RecordingArray& a) { return a.Regist(7); }, 4, {10, 11, 12, 13, 7}, {}},
  };
  for (const auto& c : cases) {
    // A fresh array for each case, so no case sees another's items or log.
    RecordingArray a;
    EXPECT_EQ(c.op(a), c.result) << c.what;
    EXPECT_EQ(a.Items(), c.items) << c.what;
    EXPECT_EQ(a.log, c.released) << c.what;
  }
}

TEST(ItemArray, AssignReadsOnlyTheSourceBlockAndReleasesTheSurplus) {
  RecordingArray a, src;
  src.SetCount(2, 0);
  // a keeps src's two items and releases its own surplus slots 2 to 4.
  a.Assign(src);
  EXPECT_EQ(a.Items(), (Ints{10, 11}));
  EXPECT_EQ(a.log, (Ranges{{2, 4}}));
  TItemArrayTemplate<int64_t> wide;  // items of 8 bytes from a block of 2 x 4 bytes
  wide.Assign(src);
  ASSERT_EQ(wide.GetCount(), 2);
  // The expected value puts item 0 in the low half, as a little-endian host lays out the block.
  EXPECT_EQ(wide[0], int64_t{10} | int64_t{11} << 32);
}

}  // namespace
