#include "port/src/memorystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/failuretext.h"

namespace {

// Every case starts from position 37 in 100 bytes. A refused seek raises illegal parameter and
// leaves the position at 37.
TEST(MemoryStream, SeekOriginsAndRefusedTargets) {
  // Origin 0 counts from the start, 1 from the current position and 2 back from the end, so {10,
  // 2} gives 90. Origin 3 moves nothing and raises nothing. -38 from 37 would be -1 and 64 from 37
  // would be 101, so both are refused, as are targets that pass the int range.
  const int cases[][3] = {  // {offset, origin, position; -1: refused}, from 37 of 100 bytes
      {0, 0, 0},    {100, 0, 100}, {5, 1, 42},    {-37, 1, 0},      {0, 2, 100},      {10, 2, 90},
      {100, 2, 0},  {5, 3, 37},    {-1, 2, -1},   {101, 0, -1},     {-1, 0, -1},      {64, 1, -1},
      {-38, 1, -1}, {101, 2, -1},  {INT_MIN, 2, -1}, {INT_MAX, 1, -1}, {INT_MIN, 1, -1}};
  for (const auto& c : cases) {
    PortMemoryStream_t stream;
    stream.WriteBuffer(std::string(100, 'x').data(), 100);
    stream.Seek(37, 0);
    const std::string raised = FailureText([&] { stream.Seek(c[0], c[1]); });
    EXPECT_EQ(raised, c[2] < 0 ? " illegal parameter." : "<nothing raised>") << c[0] << "," << c[1];
    EXPECT_EQ(stream.GetPosition(), c[2] < 0 ? 37 : c[2]) << c[0] << "," << c[1];
  }
  PortMemoryStream_t stream;
  // A stream that has never been written has no buffer.
  EXPECT_EQ(stream.GetPtr(), nullptr);
  char byte = 'x';
  stream.WriteBuffer(&byte, 1);
  // The length would pass 2^31 - 1: refused before a byte is read from the source.
  EXPECT_EQ(FailureText([&] { stream.Write(&byte, INT_MAX); }),
            "<PortStream_t super-class> illegal parameter.");
  // The position is already at the end of the one byte. The message names the super-class because
  // a memory stream has no file name.
  EXPECT_EQ(FailureText([&] { stream.ReadBuffer(&byte, 1); }),
            "<PortStream_t super-class> read error.");
}

// Random writes, reads, seeks and the odd merge, reservation or reset, each checked against a
// plain string and a position.
TEST(MemoryStream, RandomOperationsMatchAStringModel) {
  // The fixed seed gives the same sequence of operations on every run.
  std::mt19937 rng(20261206);
  auto pick = [&](int aLow, int aHigh) {
    return std::uniform_int_distribution<int>(aLow, aHigh)(rng);
  };
  // The four ranges mix tiny, small and multi-kilobyte lengths.
  const int ranges[][2] = {{0, 16}, {0, 600}, {1000, 5000}, {4000, 12000}};
  auto length = [&] {
    const int* range = ranges[pick(0, 3)];
    return pick(range[0], range[1]);
  };
  PortMemoryStream_t stream;
  std::string model;
  int pos = 0;
  for (int step = 0; step < 3000; ++step) {
    const int size = static_cast<int>(model.size());
    const int op = pick(0, 19);
    // Of the 20 values of op, 8 write, 5 read, 5 seek, 1 takes the pointer and 1 frees, merges or
    // reserves.
    if (op < 8) {
      std::string data(length(), '\0');
      for (char& ch : data) ch = static_cast<char>(pick(0, 255));
      stream.WriteBuffer(data.data(), static_cast<int>(data.size()));
      // The write overwrites from pos and then extends past the old end, so at most size - pos
      // model bytes are replaced.
      model.replace(pos, std::min(data.size(), model.size() - pos), data);
      pos += static_cast<int>(data.size());
    } else if (op < 13) {
      // The extra byte keeps the buffer from being empty when the length is 0. Near the end, Read
      // returns fewer bytes than asked.
      std::vector<char> buffer(length() + 1);
      const int got = stream.Read(buffer.data(), static_cast<int>(buffer.size()) - 1);
      ASSERT_EQ(std::string(buffer.data(), got), model.substr(pos, buffer.size() - 1)) << step;
      pos += got;
    } else if (op < 18) {
      const int origin = pick(0, 2);
      const int offset = pick(-size - 20, size + 20);
      // The target is worked out in long long. Only seeks that land in 0..size are sent, because
      // refused targets are covered by the test above.
      const long long target = origin == 0 ? offset : origin == 1 ? pos + offset : size - offset;
      if (target >= 0 && target <= size) {
        stream.Seek(offset, origin);
        pos = static_cast<int>(target);
      }
    } else if (op == 18) {
      const char* p = static_cast<const char*>(stream.GetPtr());  // a merge moves to 0
      // A merge may move the position to 0, so the model follows whatever the stream reports.
      pos = stream.GetPosition() != pos ? 0 : pos;
      // The pointer is compared from the current position, through size - pos bytes.
      ASSERT_EQ(size > 0 ? std::string(p, size - pos) : "", model.substr(pos)) << step;
    } else {
      const int kind = pick(0, 2);
      if (kind == 0) {
        stream.Free();
        model.clear();
      } else if (kind == 1) {
        stream.ConvertToSingleChunk();
      } else {
        stream.SizeRequest(pick(0, size + 9000));
      }
      // Free and ConvertToSingleChunk both return to 0. SizeRequest keeps the position and changes
      // no length.
      pos = kind < 2 ? 0 : pos;
    }
    ASSERT_EQ(stream.GetPosition(), pos) << step;
    // After every step, both position and length must match the string model.
    ASSERT_EQ(stream.GetLength(), static_cast<int>(model.size())) << step;
  }
}

}  // namespace
