// Checking a container without writing anything: its key check, every
// record and both checksums, as a decryption would check them.
#pragma once

#include <quarnel/quarnel.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarnel::cli {

// Takes the plain bytes of a verification (or of a container read back)
// and keeps none of them.
class DiscardingSink : public ByteSink {
 public:
  bool Write(const void*, std::size_t) override { return true; }
  bool WriteGathered(const ByteSpan*, std::size_t) override { return true; }
};

// Reads the container `file` ("-" for standard input) once with the
// component's key and threads and keeps none of its plain bytes: the
// result code a decryption would give, with nothing created anywhere, and
// the system's error code of a failed open or read in `system_error`.
std::int32_t verify_container(TQuarnel& q, const std::string& file, std::int32_t& system_error);

// The line for a container that passed, after verify_container.
std::string verified_line(const TQuarnel& q, const std::string& file);

}  // namespace quarnel::cli
