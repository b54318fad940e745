// The limits of the component and of its containers, for callers that
// check an argument before they pass it or size a buffer for one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnel {

// A key text's characters that key the cipher; a longer text is cut to these.
inline constexpr std::size_t kMaxKeyLength = 56;

// BufferSize: any requested value becomes a multiple of kBufferSizeStep from
// kMinBufferSize to kMaxBufferSize. A container may record any multiple of
// 8 in that range, and a decryption adopts it.
inline constexpr std::int32_t kMinBufferSize = 1024;
inline constexpr std::int32_t kMaxBufferSize = 65536;
inline constexpr std::int32_t kBufferSizeStep = 512;

// Whether a container that records `b` as its buffer size can be read: a
// multiple of 8 from kMinBufferSize to kMaxBufferSize (BadBufferSize
// otherwise), so that every chunk, padded, fits the buffer.
constexpr bool readable_buffer_size(std::int32_t b) {
  return b >= kMinBufferSize && b <= kMaxBufferSize && b % 8 == 0;
}

// The bytes of a name a container records (NameTooLong above it).
inline constexpr std::int32_t kMaxNameLength = 256;

// The largest plain input a container records (InputTooLarge above it).
inline constexpr std::int64_t kMaxPlainSize = 2'147'483'647;

// The largest ThreadCount; 0 asks for one thread per usable processor.
inline constexpr std::int32_t kMaxThreadCount = 64;

}  // namespace quarnel
