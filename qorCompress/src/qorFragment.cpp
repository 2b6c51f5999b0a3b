#include "qorCompress/src/qorFragment.h"

#include <cstring>

void qorFragment_t::reset(int aCapacity) {
  size_ = 0;
  if (aCapacity <= capacity_) return;
  bytes_.reset(new unsigned char[aCapacity]);
  capacity_ = aCapacity;
}

void qorFragment_t::append(const unsigned char* aBytes, int aLeng) {
  if (size_ + aLeng > capacity_) {
    // A quarter more keeps the slack small: the reserve is usually right already.
    int capacity = capacity_ + capacity_ / 4;
    if (capacity < size_ + aLeng) capacity = size_ + aLeng;
    unsigned char* grown = new unsigned char[capacity];
    if (size_ > 0) std::memcpy(grown, bytes_.get(), size_);
    bytes_.reset(grown);
    capacity_ = capacity;
  }
  std::memcpy(bytes_.get() + size_, aBytes, aLeng);
  size_ += aLeng;
}
