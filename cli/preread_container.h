// A container that comes only once (a FIFO or a pipe named as FILE): its
// header is read ahead for the stored name to restore under, then handed
// out again before the rest, so that the decryption reads the stream once.
#pragma once

#include <quarnel/byte_stream.h>
#include <quarnel/file_streams.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::cli {

class PrereadContainer : public ByteSource {
 public:
  // Opens `path` (waiting, for a FIFO, until a writer opens it) and reads as
  // much of a header as is there, up to the stored name's end.
  explicit PrereadContainer(const std::string& path);
  ~PrereadContainer() override;
  PrereadContainer(const PrereadContainer&) = delete;
  PrereadContainer& operator=(const PrereadContainer&) = delete;

  bool opened() const { return handle_ != kInvalidHandle; }
  std::int32_t open_error() const { return open_error_; }
  // The name the header records, up to its first zero byte; "" when the
  // bytes read are no whole header up to the name.
  const std::string& stored_name() const { return stored_; }

  std::int32_t Read(void* area, std::int32_t count) override;
  std::int64_t Handle() const override { return handle_; }

 private:
  FileHandle handle_ = kInvalidHandle;
  std::int32_t open_error_ = 0;
  std::vector<std::uint8_t> head_;  // the bytes read ahead
  std::size_t given_ = 0;           // of them, handed out
  bool failed_ = false;             // reading ahead failed: the next Read fails
  std::string stored_;
};

}  // namespace quarnel::cli
