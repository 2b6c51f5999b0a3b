/*
 * PortMemoryStream_t holds its bytes in a doubly linked list of chunks, each a single allocation
 * holding a record followed by its data. currentChunk is the chunk holding pos, chunkTopPos is the
 * stream offset of that chunk's first byte, and size is the total length; every step keeps the
 * three consistent. Read, Write and WriteTo walk forward with NextChunk, Seek walks either way,
 * and a write at the end fills the last chunk's spare room before NewChunk appends one. GetPtr
 * merges all chunks into one so the content is contiguous.
 */
#include "port/src/memorystream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "port/src/error.h"

namespace {
// Smallest chunk capacity: keeps runs of small writes from allocating often.
const PortStreamUnit_t kMinChunkSize = 4096;

// The record was built with placement new in a byte array, so it is destroyed explicitly and the
// array freed as bytes, matching AllocChunk.
void ReleaseChunk(PortMemoryStrmChunk_t* aChunk) {
  aChunk->~PortMemoryStrmChunk_t();
  delete[] reinterpret_cast<unsigned char*>(aChunk);
}
}  // namespace

// A new stream has no chunk at all; the first write or SizeRequest allocates one.
PortMemoryStream_t::PortMemoryStream_t()
    : currentChunk(nullptr), chunkTopPos(0), pos(0), size(0) {
  SetWritable();
  SetReadable();
}

PortMemoryStream_t::~PortMemoryStream_t() { Free(); }

// A 10-byte request gets the 4096-byte minimum; a 10000-byte request gets exactly 10000.
PortMemoryStrmChunk_t* PortMemoryStream_t::AllocChunk(PortStreamUnit_t aSize) {
  const PortStreamUnit_t capacity = std::max(aSize, kMinChunkSize);
  // Record and data area are one allocation; the data follows the record.
  unsigned char* raw = new unsigned char[sizeof(PortMemoryStrmChunk_t) + capacity];
  PortMemoryStrmChunk_t* chunk = new (raw) PortMemoryStrmChunk_t;
  chunk->prev = nullptr;
  chunk->next = nullptr;
  chunk->allocSize = capacity;
  chunk->size = 0;
  return chunk;
}

// The new chunk becomes current and starts where the old one's bytes end; on an empty stream pos
// and chunkTopPos stay 0.
void PortMemoryStream_t::NewChunk(PortStreamUnit_t aSize) {
  PortMemoryStrmChunk_t* chunk = AllocChunk(aSize);
  if (currentChunk != nullptr) {
    // Called only at the end of the stream: chunks after the current one hold no bytes.
    for (PortMemoryStrmChunk_t* rest = currentChunk->next; rest != nullptr;) {
      PortMemoryStrmChunk_t* following = rest->next;
      ReleaseChunk(rest);
      rest = following;
    }
    chunk->prev = currentChunk;
    currentChunk->next = chunk;
    chunkTopPos += currentChunk->size;
    pos = chunkTopPos;
  }
  currentChunk = chunk;
}

// Both moves leave pos at the start of the new current chunk; moving past either end is a program
// error (code 2).
void PortMemoryStream_t::PrevChunk() {
  if (currentChunk == nullptr || currentChunk->prev == nullptr) PortErrorThrow(kPortErrProgram);
  currentChunk = currentChunk->prev;
  chunkTopPos -= currentChunk->size;
  pos = chunkTopPos;
}

void PortMemoryStream_t::NextChunk() {
  if (currentChunk == nullptr || currentChunk->next == nullptr) PortErrorThrow(kPortErrProgram);
  chunkTopPos += currentChunk->size;
  pos = chunkTopPos;
  currentChunk = currentChunk->next;
}

// Starts from the first chunk whichever is current; the counters are left to Free.
void PortMemoryStream_t::FreeAllChunk() {
  if (currentChunk == nullptr) return;
  PortMemoryStrmChunk_t* chunk = currentChunk;
  while (chunk->prev != nullptr) chunk = chunk->prev;
  while (chunk != nullptr) {
    PortMemoryStrmChunk_t* following = chunk->next;
    ReleaseChunk(chunk);
    chunk = following;
  }
  currentChunk = nullptr;
}

void PortMemoryStream_t::Free() {
  FreeAllChunk();
  chunkTopPos = 0;
  pos = 0;
  size = 0;
}

// Three phases: overwrite existing bytes from pos, then fill spare room of the current chunk, then
// put the rest in one new chunk. Example: 100 bytes in a 4096-byte chunk, pos 90, write 50: 10
// overwrite, 40 go into the room, size becomes 140.
int PortMemoryStream_t::Write(const void* aPtr, int aLength) {
  if (aLength == 0) return 0;
  if (aLength < 0) Error(kPortErrIllegalParameter);
  // The length must stay within the signed 32-bit unit; refuse before anything changes.
  if (static_cast<int64_t>(pos) + aLength > INT32_MAX) Error(kPortErrIllegalParameter);
  const unsigned char* src = static_cast<const unsigned char*>(aPtr);
  PortStreamUnit_t remain = aLength;

  while (pos < size) {
    const PortStreamUnit_t offset = pos - chunkTopPos;
    const PortStreamUnit_t room = currentChunk->size - offset;
    if (room == 0) {
      NextChunk();
      continue;
    }
    const PortStreamUnit_t n = std::min(remain, room);
    std::memcpy(currentChunk->data() + offset, src, n);
    src += n;
    remain -= n;
    pos += n;
    if (remain == 0) return aLength;
  }

  // Reached with pos equal to size; size above 0 guarantees a current chunk.
  if (size > 0) {
    const PortStreamUnit_t room = currentChunk->allocSize - currentChunk->size;
    if (room > 0) {
      const PortStreamUnit_t n = std::min(remain, room);
      std::memcpy(currentChunk->data() + currentChunk->size, src, n);
      src += n;
      remain -= n;
      currentChunk->size += n;
      size += n;
      pos += n;
      if (remain == 0) return aLength;
    }
  }

  // The new chunk is at least the remainder, so the last copy needs no loop.
  NewChunk(remain);
  std::memcpy(currentChunk->data(), src, remain);
  currentChunk->size = remain;
  size += remain;
  pos += remain;
  return aLength;
}

// Stops at the end of the stream, so a short count, or 0 at the end, is not an error.
int PortMemoryStream_t::Read(void* aPtr, int aLength) {
  if (aLength == 0) return 0;
  if (aLength < 0) Error(kPortErrIllegalParameter);
  unsigned char* dst = static_cast<unsigned char*>(aPtr);
  int count = 0;
  while (count < aLength && pos < size) {
    const PortStreamUnit_t offset = pos - chunkTopPos;
    const PortStreamUnit_t available = currentChunk->size - offset;
    if (available == 0) {
      NextChunk();
      continue;
    }
    const PortStreamUnit_t n = std::min(aLength - count, available);
    std::memcpy(dst + count, currentChunk->data() + offset, n);
    pos += n;
    count += n;
  }
  return count;
}

// Sends every byte from pos to the end, a chunk at a time, and leaves pos at the end.
void PortMemoryStream_t::WriteTo(PortStream_t& aDst) {
  while (pos < size) {
    const PortStreamUnit_t offset = pos - chunkTopPos;
    const PortStreamUnit_t available = currentChunk->size - offset;
    if (available == 0) {
      NextChunk();
      continue;
    }
    aDst.WriteBuffer(currentChunk->data() + offset, available);
    pos += available;
  }
}

// For aWherence 2 the offset counts back from the end: length 100 with Seek(30, 2) lands on 70.
// Any other aWherence is ignored.
void PortMemoryStream_t::Seek(PortStreamUnit_t aPos, int aWherence) {
  // 64-bit arithmetic: an offset near the 32-bit limits must be refused, not wrap around.
  int64_t target;
  switch (aWherence) {
    case 0: target = aPos; break;
    case 1: target = static_cast<int64_t>(GetPosition()) + aPos; break;
    case 2: target = static_cast<int64_t>(GetLength()) - aPos; break;
    default: return;
  }
  if (target < 0 || target > GetLength()) PortErrorThrow(kPortErrIllegalParameter);
  // An empty stream may have no chunk to walk, and its only position is 0.
  if (GetLength() == 0) return;
  while (target < chunkTopPos) PrevChunk();
  while (target > chunkTopPos + currentChunk->size) NextChunk();
  pos = static_cast<PortStreamUnit_t>(target);
}

// Only a size above the length reserves: a chunk of aSize capacity is appended, while the length
// and position stay unchanged.
void PortMemoryStream_t::SizeRequest(PortStreamUnit_t aSize) {
  if (aSize - GetLength() <= 0) return;
  const PortStreamUnit_t here = GetPosition();
  Seek(0, 2);
  NewChunk(aSize);
  Seek(here, 0);
}

// Free resets pos and chunkTopPos to 0, so the merged stream is left at its start.
void PortMemoryStream_t::ConvertToSingleChunk() {
  if (currentChunk == nullptr) return;
  const PortStreamUnit_t length = GetLength();
  // A zero length can still hold reserved chunks; they are freed rather than merged.
  if (length == 0) {
    Free();
    return;
  }
  Seek(0, 0);
  if (currentChunk->next == nullptr) return;
  PortMemoryStrmChunk_t* merged = AllocChunk(length);
  PortStreamUnit_t filled = 0;
  for (PortMemoryStrmChunk_t* chunk = currentChunk; chunk != nullptr; chunk = chunk->next) {
    std::memcpy(merged->data() + filled, chunk->data(), chunk->size);
    filled += chunk->size;
  }
  Free();
  currentChunk = merged;
  currentChunk->size = length;
  size = length;
}

// A merge moves the position to the start; a single-chunk stream keeps it. The pointer lasts only
// until a later write, merge or Free replaces the chunk.
void* PortMemoryStream_t::GetPtr() {
  if (currentChunk == nullptr) return nullptr;
  if (currentChunk->prev != nullptr || currentChunk->next != nullptr) {
    ConvertToSingleChunk();
    // A stream of length 0 holding only reserved chunks is emptied by the merge.
    if (currentChunk == nullptr) return nullptr;
  }
  return currentChunk->data() + (pos - chunkTopPos);
}
