// Writes containers whose every input is fixed: the plain bytes, the key,
// the mode, the buffer size, the name and the encryption date. Builds for
// different platforms must write the same bytes, apart from the attribute
// bits, which record the platform's own file metadata.
//
// usage: fixed_container FOLDER   (writes FOLDER/chained.qrn, FOLDER/plain.qrn)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <quarnel/quarnel.h>
#include "platform/clock.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fixed_container FOLDER\n");
    return 64;
  }
  std::filesystem::create_directories(argv[1]);
  // Relative names, so that the stored name is the same wherever it runs.
  std::filesystem::current_path(argv[1]);
  {
    // 3 chunks of 1024 bytes and a tail of 5: full chunks, a padded last
    // block and the trailer all take part.
    std::vector<char> bytes(3 * 1024 + 5);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    std::ofstream("input.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const quarnel::platform::FixedClock at{quarnel::platform::encode_date_time({2024, 2, 29, 13, 5, 9, 250})};
  const quarnel::platform::ClockOverride fixed(at);
  TQuarnel cipher;
  cipher.Key("fixed date, fixed bytes");
  cipher.BufferSize(1024);
  for (const bool chained : {true, false}) {
    cipher.CBCMode(chained);
    const char* out = chained ? "chained.qrn" : "plain.qrn";
    std::filesystem::remove(out);
    if (const std::int32_t result = cipher.EncryptFile("input.bin", out); result != 0) {
      std::fprintf(stderr, "fixed_container: EncryptFile gave %d for %s\n", static_cast<int>(result), out);
      return 1;
    }
  }
  return 0;
}
