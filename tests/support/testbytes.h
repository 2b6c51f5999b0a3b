// Bytes for tests: archive and payload bytes spelled out independently of the code under
// test (hex text, entry headers field by field, little-endian, the end record), inputs with
// nothing to compress, and the codec run over strings through memory streams.
#ifndef TESTS_SUPPORT_TESTBYTES_H
#define TESTS_SUPPORT_TESTBYTES_H

#include <cstddef>
#include <cstdint>
#include <string>

// "41 00 ff" -> three bytes; every character that is no hex digit is skipped.
std::string Hex(const std::string& aText);
// aMagic: its first four bytes, padded with zeros.
std::string EntryHeader(uint8_t aType, uint8_t aCompression, uint16_t aUserId,
                        uint32_t aFileSize, const std::string& aMagic, uint32_t aRealSize);
std::string Zeros(size_t aCount);
std::string EndRecord();  // FF 00 0000 10000000 "END0" 00000000, then 48 zero bytes
uint32_t Le32At(const std::string& aBytes, size_t aOffset);  // a little-endian field

// Nonzero bytes, no two neighbours equal, no 3 bytes recurring within 1024 bytes: nothing
// for the compressor to find.
std::string IncompressibleBytes(int aLength, uint32_t aSeed);

class qorCompressor_t;

// Words, runs of zeros and random bytes: compressible, but not trivially.
std::string Pattern(size_t aLength, unsigned aSeed);

// The payload qorCompressor_t writes for aInput, by aReused when given.
std::string Compress(const std::string& aInput, qorCompressor_t* aReused = nullptr);
// The same through chunks of aChunkSize bytes parsed back to front and joined.
std::string CompressChunked(const std::string& aInput, int aChunkSize);
// The expansion by qorExpander_t; raises what it raises.
std::string Expand(const std::string& aPayload, int aRealSize);

#endif
