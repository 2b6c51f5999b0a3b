/*
 * Holds one fragment's bytes and marks in two blocks that grow only when a reserve falls short.
 * reset keeps both blocks and zeroes the counts, append copies bytes onto the end, and mark
 * records a directive start unless it repeats the last mark's input position.
 */
#include "qorCompress/src/qorFragment.h"

#include <cstring>

namespace {

// A quarter more keeps the slack small: the reserve is usually right already.
template <typename T>
void grow(std::unique_ptr<T[]>& aBlock, int aCount, int& aCapacity, int aNeeded) {
  // From capacity 8 with 12 needed: 8 + 2 = 10 is still short, so the block becomes 12.
  int capacity = aCapacity + aCapacity / 4;
  if (capacity < aNeeded) capacity = aNeeded;
  T* grown = new T[capacity];
  if (aCount > 0) std::memcpy(grown, aBlock.get(), sizeof(T) * aCount);
  aBlock.reset(grown);
  aCapacity = capacity;
}

}  // namespace

void qorFragment_t::reset(int aCapacity, int aMarks) {
  size_ = 0;
  markCount_ = 0;
  // A count of 0 copies nothing, since the old contents are dropped anyway.
  if (aCapacity > capacity_) grow(bytes_, 0, capacity_, aCapacity);
  if (aMarks > markCapacity_) grow(marks_, 0, markCapacity_, aMarks);
}

void qorFragment_t::append(const unsigned char* aBytes, int aLeng) {
  if (size_ + aLeng > capacity_) grow(bytes_, size_, capacity_, size_ + aLeng);
  std::memcpy(bytes_.get() + size_, aBytes, aLeng);
  size_ += aLeng;
}

void qorFragment_t::mark(int aOffset, int aPos) {
  if (markCount_ > 0 && marks_[markCount_ - 1].pos == aPos) return;
  if (markCount_ == markCapacity_) grow(marks_, markCount_, markCapacity_, markCount_ + 1);
  marks_[markCount_++] = Mark_t{aOffset, aPos};
}
