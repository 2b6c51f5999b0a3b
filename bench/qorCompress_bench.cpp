// Throughput of qorCompressor_t and qorExpander_t in MB/s of original bytes, on the corpus
// files and on synthetic input classes, and of the exhaustive search on a slice of
// freedoom2.wad for comparison. Streams are flat buffers, so the codec alone is timed.
// chunkparse/ and chunkjoin/ split the chunked path (qorChunkParse) into the parses of all
// chunks, one after the other, and the serial join, so that the join's share shows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qorCompress/src/qorChunkParse.h"
#include "qorCompress/src/qorCompress.h"
#include "tests/support/referencecompressor.h"

namespace {

// Reads from a fixed buffer; keeps what is written in a buffer reused across iterations.
class FlatStream_t : public PortStream_t {
 public:
  // Writes go into the same string the stream reads from, starting at offset 0, so each stream
  // here is used for one direction only.
  explicit FlatStream_t(const std::string& aContent = std::string()) : data(aContent) {
    SetReadable();
    SetWritable();
  }
  // Rewinds both positions but keeps the string's size. After the first iteration, a payload of
  // the same length needs no resize, so later iterations time the codec and not the allocation.
  void Restart() {
    pos = 0;
    written = 0;
  }
  int Write(const void* aPtr, int aLength) override {
    // Grows to twice the needed end, so resizes stay few. For example, an empty stream taking a
    // 100-byte write grows to 200 bytes.
    if (written + static_cast<size_t>(aLength) > data.size()) data.resize(2 * (written + aLength));
    std::memcpy(&data[written], aPtr, aLength);
    written += aLength;
    return aLength;
  }
  int Read(void* aPtr, int aLength) override {
    // Clamps to what lies between pos and the string's end, so a read at the end returns 0. The
    // string's end is its size, not `written`.
    const int count = std::min<int>(aLength, static_cast<int>(data.size()) - pos);
    std::memcpy(aPtr, data.data() + pos, count);
    pos += count;
    return count;
  }
  // The origin argument is ignored, and every position counts from the start.
  void Seek(PortStreamUnit_t aPos, int) override { pos = aPos; }
  PortStreamUnit_t GetPosition() override { return pos; }
  // After writes this is the grown size, not the bytes written. Expand therefore reads its payload
  // from a stream built from Written(), whose length is exactly the payload's.
  PortStreamUnit_t GetLength() override { return static_cast<PortStreamUnit_t>(data.size()); }
  std::string Written() const { return data.substr(0, written); }

 private:
  std::string data;
  int pos = 0;
  size_t written = 0;
};

// QOR_CORPUS overrides the built-in corpus directory. A file that cannot be opened and an empty
// file are both reported as missing and end the program with status 1.
std::string LoadCorpusFile(const char* aName) {
  const char* dir = std::getenv("QOR_CORPUS");
  const std::string path = std::string(dir != nullptr ? dir : QOR_DEFAULT_CORPUS) + "/" + aName;
  std::string data;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) data.append(block, n);
    std::fclose(f);
  }
  if (data.empty()) {
    std::fprintf(stderr, "%s: missing; build it with make-corpus.sh or set QOR_CORPUS\n",
                 path.c_str());
    std::exit(1);
  }
  return data;
}

// 8 << 20 bytes, that is 8 MiB for each synthetic input.
const int kSynthetic = 8 << 20;

std::string Synthetic(int aKind) {
  // A fixed seed, so every run draws the same bytes and timings compare across runs.
  std::mt19937 rng(42);
  std::string data(kSynthetic, '\0');
  switch (aKind) {
    case 0:  // random bytes
      for (char& c : data) c = static_cast<char>(rng());
      break;
    case 1:  // zeros
      break;
    case 2:  // bytes drawn from {1, 2}
      for (char& c : data) c = static_cast<char>(1 + (rng() & 1));
      break;
    case 3:  // short runs of one byte followed by another
      for (size_t i = 0; i < data.size();) {
        // Runs of 1 to 6 copies of a byte from 0 to 3. The inner test on data.size() cuts the last
        // run at the buffer's end.
        const size_t leng = 1 + rng() % 6;
        const char b = static_cast<char>(rng() % 4);
        for (size_t k = 0; k < leng && i < data.size(); ++k) data[i++] = b;
      }
      break;
    // Kind 4 and any kind not named above.
    default: {  // a period of 700 random bytes
      std::string pattern;
      for (int i = 0; i < 700; ++i) pattern += static_cast<char>(rng());
      for (size_t i = 0; i < data.size(); ++i) data[i] = pattern[i % 700];
    }
  }
  return data;
}

// The inputs, made on first use so that a filtered run builds only what it needs.
struct Input_t {
  const char* name;
  int kind;  // -1, -2: corpus files; -3: the slice of freedoom2.wad; 0..4: Synthetic
  std::string data;
  const std::string& Get() {
    // Empty data means not built yet. A corpus file never loads empty (LoadCorpusFile exits
    // instead), and synthetic inputs are 8 MiB, so each input is built at most once and kept for
    // later benchmarks. The slice is the first 2 << 20 bytes, or the whole file when it is
    // shorter.
    if (data.empty()) {
      if (kind == -1) data = LoadCorpusFile("freedoom2.wad");
      if (kind == -2) data = LoadCorpusFile("utf16.txt");
      if (kind == -3) data = LoadCorpusFile("freedoom2.wad").substr(0, 2 << 20);
      if (kind >= 0) data = Synthetic(kind);
    }
    return data;
  }
};

void SetMBps(benchmark::State& aState, size_t aBytes) {
  // Counts the original size for each iteration, also in Expand, where the bytes read are the
  // payload's, so every rate is in original bytes.
  aState.SetBytesProcessed(static_cast<int64_t>(aBytes) * aState.iterations());
}

void Compress(benchmark::State& aState, Input_t* aSource) {
  // Get() runs here rather than at registration, so a filter that skips this benchmark never
  // builds its input.
  const std::string* aInput = &aSource->Get();
  FlatStream_t src(*aInput);
  FlatStream_t dst;
  qorCompressor_t compressor;
  for (auto _ : aState) {
    src.Restart();
    dst.Restart();
    compressor.compress(dst, src, static_cast<int>(aInput->size()));
  }
  SetMBps(aState, aInput->size());
  // The ratio of original to payload size, from the last iteration's output. For example, 8 MiB
  // compressed to 1 MiB gives 8.
  aState.counters["ratio"] = static_cast<double>(aInput->size()) / dst.Written().size();
}

void Expand(benchmark::State& aState, Input_t* aSource) {
  const std::string* aInput = &aSource->Get();
  FlatStream_t src(*aInput);
  FlatStream_t payload_strm;
  // The payload is made once, outside the timed loop, and is copied into a stream of exactly its
  // length.
  qorCompressor_t().compress(payload_strm, src, static_cast<int>(aInput->size()));
  FlatStream_t payload(payload_strm.Written());
  FlatStream_t dst;
  qorExpander_t expander;
  for (auto _ : aState) {
    payload.Restart();
    dst.Restart();
    expander.expand(dst, payload, payload.GetLength(), static_cast<int>(aInput->size()));
  }
  // Checks only the last iteration's output; a mismatch marks the benchmark as failed.
  if (dst.Written() != *aInput) aState.SkipWithError("expansion differs from the input");
  SetMBps(aState, aInput->size());
}

void Exhaustive(benchmark::State& aState, Input_t* aSource) {
  const std::string* aInput = &aSource->Get();
  ReferenceCompressor reference;
  // DoNotOptimize keeps the reference's result from being discarded. main runs this once per input
  // because the search is slow.
  for (auto _ : aState) benchmark::DoNotOptimize(reference.Compress(*aInput));
  SetMBps(aState, aInput->size());
}

// Consecutive ranges of aChunkSize bytes, the last one shorter, each carrying the total. For
// example, 10 bytes in chunks of 4 give {0,4,10}, {4,8,10} and {8,10,10}. An empty input gives no
// chunks.
std::vector<qorChunk_t> ChunksOf(const std::string& aInput, int aChunkSize) {
  const int total = static_cast<int>(aInput.size());
  std::vector<qorChunk_t> chunks;
  for (int from = 0; from < total; from += aChunkSize) {
    chunks.push_back({from, total - from > aChunkSize ? from + aChunkSize : total, total});
  }
  return chunks;
}

// A chunk's buffer, as the threads would read it, without the copy.
const unsigned char* BufferOf(const std::string& aInput, const qorChunk_t& aChunk) {
  return reinterpret_cast<const unsigned char*>(aInput.data()) + aChunk.bufferFrom();
}

// One result object is reused for every chunk, so only the parses are timed, one after another on
// this thread.
void ChunkParse(benchmark::State& aState, Input_t* aSource, int aChunkSize) {
  const std::string& input = aSource->Get();
  const std::vector<qorChunk_t> chunks = ChunksOf(input, aChunkSize);
  qorChunkParser_t parser;
  qorChunkResult_t result;
  for (auto _ : aState) {
    for (const qorChunk_t& chunk : chunks) parser.parse(result, chunk, BufferOf(input, chunk));
  }
  SetMBps(aState, input.size());
}

void ChunkJoin(benchmark::State& aState, Input_t* aSource, int aChunkSize) {
  const std::string& input = aSource->Get();
  const std::vector<qorChunk_t> chunks = ChunksOf(input, aChunkSize);
  // Each chunk's result is kept and parsed once before the loop, so the loop times the join alone.
  std::vector<qorChunkResult_t> results(chunks.size());
  qorChunkParser_t parser;
  for (size_t i = 0; i < chunks.size(); ++i) {
    parser.parse(results[i], chunks[i], BufferOf(input, chunks[i]));
  }
  FlatStream_t dst;
  for (auto _ : aState) {
    dst.Restart();
    // A fresh joiner for each iteration, since finish() closes its output.
    qorChunkJoiner_t joiner(dst, static_cast<int>(input.size()));
    for (size_t i = 0; i < chunks.size(); ++i) joiner.join(results[i], BufferOf(input, chunks[i]));
    joiner.finish();
  }
  // After timing, the chunked payload must equal the serial compressor's payload for the same
  // input.
  FlatStream_t src(input);
  FlatStream_t serial;
  qorCompressor_t().compress(serial, src, static_cast<int>(input.size()));
  if (dst.Written() != serial.Written()) aState.SkipWithError("chunked payload differs");
  SetMBps(aState, input.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Static, so the Input_t pointers handed to the benchmarks stay valid through the run and the
  // built inputs are shared between benchmarks.
  static Input_t inputs[] = {
      {"freedoom2.wad", -1, {}}, {"utf16.txt", -2, {}},  {"random", 0, {}},
      {"zeros", 1, {}},          {"alphabet12", 2, {}},  {"shortruns", 3, {}},
      {"period700", 4, {}},      {"freedoom2.wad[0:2MB]", -3, {}}};
  for (Input_t& input : inputs) {
    benchmark::RegisterBenchmark((std::string("compress/") + input.name).c_str(), Compress, &input)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("expand/") + input.name).c_str(), Expand, &input)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  // Indices 7 and 0 are the 2 MiB slice and the whole freedoom2.wad.
  for (int i : {7, 0}) {
    benchmark::RegisterBenchmark((std::string("exhaustive/") + inputs[i].name).c_str(), Exhaustive,
                                 &inputs[i])
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
  }
  for (int i : {0, 1}) {
    // kib << 10 turns KiB into bytes; for example, 256 becomes 262144.
    for (int kib : {256, 1024}) {
      const std::string name = std::string(inputs[i].name) + "/" + std::to_string(kib) + "KiB";
      benchmark::RegisterBenchmark(("chunkparse/" + name).c_str(), ChunkParse, &inputs[i],
                                   kib << 10)->Unit(benchmark::kMillisecond)->UseRealTime();
      benchmark::RegisterBenchmark(("chunkjoin/" + name).c_str(), ChunkJoin, &inputs[i], kib << 10)
          ->Unit(benchmark::kMillisecond)->UseRealTime();
    }
  }
  // Registration comes first; Initialize then reads the command-line flags, such as the filter,
  // that choose what runs.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
