// qorFragment_t: directives in the payload encoding without an end mark, as a span parse of
// qorCompressor_t writes them. The bytes lie in one new[] block that grows by a quarter when
// full, so a fragment reserved with a fair estimate holds little more than its bytes.
#ifndef QOR_FRAGMENT_H
#define QOR_FRAGMENT_H

#include <memory>

class qorFragment_t {
 public:
  qorFragment_t() : size_(0), capacity_(0) {}

  // Empties the fragment, with room for at least aCapacity bytes.
  void reset(int aCapacity);
  void append(const unsigned char* aBytes, int aLeng);
  const unsigned char* data() const { return bytes_.get(); }
  int size() const { return size_; }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  int size_;
  int capacity_;
};

#endif
