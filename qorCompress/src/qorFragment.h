// qorFragment_t: directives in the payload encoding without an end mark, as a span parse of
// qorCompressor_t writes them, and marks: places where a directive starts with no normal run
// pending before it, at least every few KiB of input, so that a reader can pass over the
// directives between two marks without decoding them. Both lie in new[] blocks that grow by a
// quarter when full, so a fragment reserved with a fair estimate holds little more than that.
#ifndef QOR_FRAGMENT_H
#define QOR_FRAGMENT_H

#include <memory>

class qorFragment_t {
 public:
  struct Mark_t {
    int offset;  // of the directive in the fragment
    int pos;     // of its first input byte
  };

  qorFragment_t() : size_(0), capacity_(0), markCount_(0), markCapacity_(0) {}

  // Empties the fragment, with room for at least aCapacity bytes and aMarks marks.
  void reset(int aCapacity, int aMarks);
  void append(const unsigned char* aBytes, int aLeng);
  // Marks the directive at aOffset (at most size() + what is still to be appended); a mark
  // at the last one's input position is left out.
  void mark(int aOffset, int aPos);

  const unsigned char* data() const { return bytes_.get(); }
  int size() const { return size_; }
  const Mark_t* marks() const { return marks_.get(); }
  int markCount() const { return markCount_; }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  int size_;
  int capacity_;
  std::unique_ptr<Mark_t[]> marks_;
  int markCount_;
  int markCapacity_;
};

#endif
