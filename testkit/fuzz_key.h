// The key the seed corpus is encrypted with, so that the fuzzer starts past
// the key check and reaches the chunk records.
#pragma once

namespace quarnel::testkit {
inline constexpr const char* kKey = "fuzzing key";
}
