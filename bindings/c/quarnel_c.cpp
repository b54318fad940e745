// The C interface: each function forwards to the handle's TQuarnel and
// turns anything thrown into a result code, so that no exception reaches a
// C caller.
#include <quarnel/container_info.h>
#include <quarnel/limits.h>
#include <quarnel/quarnel.h>
#include <quarnel/quarnel_c.h>
#include <quarnel/result.h>
#include <quarnel/system.h>
#include <quarnel/version.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace quarnel::capi {
namespace {

// The codes the header repeats for C are the component's own.
static_assert(QUARNEL_OK == Ok && QUARNEL_CANNOT_OPEN_INPUT == CannotOpenInput &&
              QUARNEL_CANNOT_CREATE_OUTPUT == CannotCreateOutput &&
              QUARNEL_NOT_A_CONTAINER == NotAContainer && QUARNEL_BAD_BUFFER_SIZE == BadBufferSize &&
              QUARNEL_WRONG_KEY == WrongKey && QUARNEL_PLAIN_CHECKSUM_MISMATCH == PlainChecksumMismatch &&
              QUARNEL_CIPHER_CHECKSUM_MISMATCH == CipherChecksumMismatch &&
              QUARNEL_INPUT_TOO_LARGE == InputTooLarge && QUARNEL_NAME_TOO_LONG == NameTooLong &&
              QUARNEL_HEADER_CUT_SHORT == HeaderCutShort &&
              QUARNEL_NAME_LENGTH_OUT_OF_RANGE == NameLengthOutOfRange &&
              QUARNEL_CHUNK_LENGTH_OUT_OF_RANGE == ChunkLengthOutOfRange &&
              QUARNEL_RECORD_CUT_SHORT == RecordCutShort && QUARNEL_OUT_OF_MEMORY == OutOfMemory &&
              QUARNEL_OUTPUT_EXISTS == OutputExists && QUARNEL_BUSY == Busy);

// The caller's progress callback as the component's progress bar.
class ProgressCallback final : public TProgressBar {
 public:
  quarnel_progress_fn fn = nullptr;
  void* user = nullptr;
  void Position(std::int32_t value) override { fn(user, value); }
};

class CallbackSource final : public ByteSource {
 public:
  CallbackSource(quarnel_read_fn fn, void* user) : fn_(fn), user_(user) {}
  std::int32_t Read(void* area, std::int32_t count) override { return fn_(user_, area, count); }

 private:
  quarnel_read_fn fn_;
  void* user_;
};

class CallbackSink final : public ByteSink {
 public:
  CallbackSink(quarnel_write_fn fn, void* user) : fn_(fn), user_(user) {}
  bool Write(const void* area, std::size_t count) override { return fn_(user_, area, count) == 0; }

 private:
  quarnel_write_fn fn_;
  void* user_;
};

// Bytes gathered in one block from malloc, which the caller frees with
// quarnel_release; handed over without a copy.
class MallocSink final : public ByteSink {
 public:
  explicit MallocSink(std::size_t expected) { grow(expected); }
  ~MallocSink() override { std::free(data_); }
  MallocSink(const MallocSink&) = delete;
  MallocSink& operator=(const MallocSink&) = delete;

  bool Write(const void* area, std::size_t count) override {
    if (count > capacity_ - size_ && !grow(std::max(size_ + count, capacity_ + capacity_ / 2))) return false;
    if (count > 0) std::memcpy(data_ + size_, area, count);
    size_ += count;
    return true;
  }
  bool failed() const { return failed_; }
  // The bytes, now the caller's; never NULL once written to successfully.
  void hand_over(std::uint8_t** out, std::size_t* out_size) {
    if (data_ == nullptr) grow(1);
    *out = data_;
    *out_size = size_;
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  bool grow(std::size_t capacity) {
    capacity = std::max<std::size_t>(capacity, 1);
    auto* more = static_cast<std::uint8_t*>(std::realloc(data_, capacity));
    if (more == nullptr) {
      failed_ = true;
      return false;
    }
    data_ = more;
    capacity_ = capacity;
    return true;
  }

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
  bool failed_ = false;
};

// The size of a container of `plain` bytes, at most: the header with the
// longest name, each record's length and padding, the trailer.
std::size_t container_bound(std::size_t plain, std::int32_t buffer_size) {
  const std::size_t chunks = plain / static_cast<std::size_t>(buffer_size) + 1;
  return 43 + 256 + plain + chunks * 12 + 8;
}

// Runs `body`, giving OutOfMemory for anything it throws.
template <typename Body>
std::int32_t guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return OutOfMemory;
  }
}

const char* text_or_empty(const char* s) {
  return s != nullptr ? s : "";
}

// `text` zero-terminated in `buffer` of `size` bytes, cut to fit; its full
// length in bytes.
std::size_t copy_text(const std::string& text, char* buffer, std::size_t size) {
  if (buffer != nullptr && size > 0) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return text.size();
}

}  // namespace
}  // namespace quarnel::capi

struct quarnel_handle {
  TQuarnel component;
  quarnel::capi::ProgressCallback progress;
  // The texts handed out, kept until they next change.
  std::string original_name, local_name, converted_name;
};

namespace qc = quarnel::capi;

extern "C" {

const char* quarnel_version(void) {
  return quarnel::version_text();
}

quarnel_t* quarnel_new(void) {
  try {
    return new quarnel_handle;
  } catch (...) {
    return nullptr;
  }
}

void quarnel_free(quarnel_t* q) {
  delete q;
}

int32_t quarnel_set_key(quarnel_t* q, const void* key, size_t length) {
  if (q == nullptr || (key == nullptr && length > 0)) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    // Only the first kMaxKeyLength bytes are used; a longer text is cut anyway.
    const std::size_t used = std::min(length, quarnel::kMaxKeyLength);
    q->component.Key(used > 0 ? std::string(static_cast<const char*>(key), used) : std::string());
    return quarnel::Ok;
  });
}

int quarnel_weak_key(const quarnel_t* q) {
  return q != nullptr && q->component.WeakKey() ? 1 : 0;
}

void quarnel_set_cbc(quarnel_t* q, int cbc) {
  if (q != nullptr) q->component.CBCMode(cbc != 0);
}
int quarnel_cbc(const quarnel_t* q) {
  return q != nullptr && q->component.CBCMode() ? 1 : 0;
}

void quarnel_set_buffer_size(quarnel_t* q, int32_t size) {
  if (q != nullptr) q->component.BufferSize(size);
}
int32_t quarnel_buffer_size(const quarnel_t* q) {
  return q != nullptr ? q->component.BufferSize() : 0;
}

void quarnel_set_threads(quarnel_t* q, int32_t threads) {
  if (q == nullptr) return;
  try {
    q->component.ThreadCount(threads);
  } catch (...) {
    // Ending the old workers cannot fail in practice; the count stays as it was.
  }
}
int32_t quarnel_threads(const quarnel_t* q) {
  return q != nullptr ? q->component.ThreadCount() : 0;
}

void quarnel_set_replace_existing(quarnel_t* q, int replace) {
  if (q != nullptr) q->component.ReplaceExisting(replace != 0);
}

void quarnel_set_keep_modification_time(quarnel_t* q, int keep) {
  if (q != nullptr) q->component.KeepModificationTime(keep != 0);
}
int quarnel_keep_modification_time(const quarnel_t* q) {
  return q != nullptr && q->component.KeepModificationTime() ? 1 : 0;
}

void quarnel_set_defer_placement(quarnel_t* q, int defer) {
  if (q != nullptr) q->component.DeferPlacement(defer != 0);
}

int32_t quarnel_waiting_outputs(const quarnel_t* q) {
  return q != nullptr ? q->component.WaitingOutputs() : 0;
}

int32_t quarnel_place_outputs(quarnel_t* q, quarnel_placed_fn placed, void* user) {
  if (q == nullptr) return QUARNEL_INVALID_ARGUMENT;
  if (q->component.Busy()) return QUARNEL_BUSY;
  return qc::guarded([&]() -> std::int32_t {
    std::int32_t first = quarnel::Ok;
    for (const TQuarnel::PlacedOutput& p : q->component.PlaceOutputs()) {
      if (first == quarnel::Ok) first = p.Result;
      if (placed != nullptr) placed(user, p.Name.c_str(), p.Result, p.SystemError);
    }
    return first;
  });
}

void quarnel_set_progress(quarnel_t* q, quarnel_progress_fn progress, void* user) {
  if (q == nullptr) return;
  q->progress.fn = progress;
  q->progress.user = user;
  q->component.ProgressBar(progress != nullptr ? &q->progress : nullptr);
}

int32_t quarnel_encrypt_block(quarnel_t* q, void* data, int32_t length) {
  if (q == nullptr || (data == nullptr && length > 0)) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    q->component.EncryptBlock(data, length);
    return quarnel::Ok;
  });
}

int32_t quarnel_decrypt_block(quarnel_t* q, void* data, int32_t length) {
  if (q == nullptr || (data == nullptr && length > 0)) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    q->component.DecryptBlock(data, length);
    return quarnel::Ok;
  });
}

int32_t quarnel_encrypt_file(quarnel_t* q, const char* infile, const char* outfile) {
  if (q == nullptr || infile == nullptr || outfile == nullptr) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t { return q->component.EncryptFile(infile, outfile); });
}

int32_t quarnel_decrypt_file(quarnel_t* q, const char* infile, const char* outfile) {
  if (q == nullptr || infile == nullptr) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded(
      [&]() -> std::int32_t { return q->component.DecryptFile(infile, qc::text_or_empty(outfile)); });
}

int32_t quarnel_salvage_file(quarnel_t* q, const char* infile, const char* outfile,
                             quarnel_salvage_t* outcome, quarnel_hole_fn hole, void* user) {
  if (q == nullptr || infile == nullptr) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    quarnel::SalvageOutcome o;
    const std::int32_t r = q->component.SalvageFile(infile, qc::text_or_empty(outfile), o);
    if (hole != nullptr) {
      for (const quarnel::SalvageHole& h : o.Holes) {
        const quarnel_salvage_hole_t c{h.PlainOffset, h.PlainLength, h.ContainerOffset, h.Repaired ? 1 : 0};
        hole(user, &c);
      }
    }
    if (outcome != nullptr)
      *outcome = {o.PastDamage ? 1 : 0, o.WriterLayout ? 1 : 0, o.Salvaged, o.DamageAt, o.Holes.size()};
    return r;
  });
}

const char* quarnel_output_file_name(const quarnel_t* q) {
  return q != nullptr ? q->component.OutputFileName().c_str() : "";
}

int32_t quarnel_encrypt_bytes(quarnel_t* q, const void* data, size_t size, const char* name, uint8_t** out,
                              size_t* out_size) {
  double now = 0;
  try {
    now = quarnel::current_date_time();
  } catch (...) {
  }
  return quarnel_encrypt_bytes_as(q, data, size, name, quarnel::AttrNormal, now, out, out_size);
}

int32_t quarnel_encrypt_bytes_as(quarnel_t* q, const void* data, size_t size, const char* name,
                                 int32_t attributes, double date, uint8_t** out, size_t* out_size) {
  if (q == nullptr || (data == nullptr && size > 0) || out == nullptr || out_size == nullptr)
    return QUARNEL_INVALID_ARGUMENT;
  *out = nullptr;
  *out_size = 0;
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return QUARNEL_INPUT_TOO_LARGE;
  return qc::guarded([&]() -> std::int32_t {
    qc::MallocSink sink(qc::container_bound(size, q->component.BufferSize()));
    if (sink.failed()) return quarnel::OutOfMemory;
    quarnel::MemorySource source(data, size);
    const std::int32_t r = q->component.EncryptStream(source, sink, qc::text_or_empty(name),
                                                      static_cast<std::int64_t>(size), attributes, date);
    if (sink.failed()) return quarnel::OutOfMemory;
    if (r == quarnel::Ok) sink.hand_over(out, out_size);
    return r;
  });
}

int32_t quarnel_decrypt_bytes(quarnel_t* q, const void* data, size_t size, uint8_t** out, size_t* out_size) {
  if (q == nullptr || (data == nullptr && size > 0) || out == nullptr || out_size == nullptr)
    return QUARNEL_INVALID_ARGUMENT;
  *out = nullptr;
  *out_size = 0;
  return qc::guarded([&]() -> std::int32_t {
    // A container holds fewer plain bytes than its own size.
    qc::MallocSink sink(size);
    if (sink.failed()) return quarnel::OutOfMemory;
    quarnel::MemorySource source(data, size);
    const std::int32_t r = q->component.DecryptStream(source, sink);
    if (sink.failed()) return quarnel::OutOfMemory;
    if (r == quarnel::Ok || r == quarnel::PlainChecksumMismatch || r == quarnel::CipherChecksumMismatch)
      sink.hand_over(out, out_size);
    return r;
  });
}

void quarnel_release(void* bytes) {
  std::free(bytes);
}

int32_t quarnel_encrypt_stream(quarnel_t* q, quarnel_read_fn read, void* read_user, quarnel_write_fn write,
                               void* write_user, const char* name, int64_t size, int32_t attributes,
                               double date) {
  if (q == nullptr || read == nullptr || write == nullptr) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    qc::CallbackSource source(read, read_user);
    qc::CallbackSink sink(write, write_user);
    return q->component.EncryptStream(source, sink, qc::text_or_empty(name), size, attributes, date);
  });
}

int32_t quarnel_decrypt_stream(quarnel_t* q, quarnel_read_fn read, void* read_user, quarnel_write_fn write,
                               void* write_user) {
  if (q == nullptr || read == nullptr || write == nullptr) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    qc::CallbackSource source(read, read_user);
    qc::CallbackSink sink(write, write_user);
    return q->component.DecryptStream(source, sink);
  });
}

const char* quarnel_original_file_name(quarnel_t* q, const char* infile) {
  if (q == nullptr || infile == nullptr) return "";
  try {
    q->original_name = q->component.OriginalFileName(infile);
  } catch (...) {
    q->original_name.clear();
  }
  return q->original_name.c_str();
}

int32_t quarnel_read_info(const char* infile, quarnel_info_t* info) {
  if (infile == nullptr || info == nullptr) return QUARNEL_INVALID_ARGUMENT;
  *info = quarnel_info_t{};
  return qc::guarded([&]() -> std::int32_t {
    quarnel::ContainerInfo found;
    const std::int32_t r = quarnel::read_container_info(infile, found);
    info->cbc = found.chained ? 1 : 0;
    info->encryption_date = found.encryption_date;
    info->plain_size = found.plain_size;
    info->attributes = found.attributes;
    info->buffer_size = found.buffer_size;
    info->container_size = found.container_size;
    info->system_error = found.system_error;
    // A recorded name has at most 256 bytes; the area holds them and a zero.
    info->stored_name_length = std::min(found.stored_name.size(), sizeof info->stored_name - 1);
    std::memcpy(info->stored_name, found.stored_name.data(), info->stored_name_length);
    info->stored_name[info->stored_name_length] = '\0';
    return r;
  });
}

const char* quarnel_stored_name(const quarnel_t* q, size_t* length) {
  const std::string* name = q != nullptr ? &q->component.StoredName() : nullptr;
  if (length != nullptr) *length = name != nullptr ? name->size() : 0;
  return name != nullptr ? name->c_str() : "";
}

const char* quarnel_local_name(quarnel_t* q) {
  if (q == nullptr) return "";
  try {
    q->local_name = quarnel::local_file_name(q->component.StoredName());
  } catch (...) {
    q->local_name.clear();
  }
  return q->local_name.c_str();
}

const char* quarnel_local_file_name(quarnel_t* q, const char* stored, size_t length) {
  if (q == nullptr || (stored == nullptr && length > 0)) return "";
  try {
    q->converted_name = quarnel::local_file_name(length > 0 ? std::string(stored, length) : std::string());
  } catch (...) {
    q->converted_name.clear();
  }
  return q->converted_name.c_str();
}

int32_t quarnel_plain_size(const quarnel_t* q) {
  return q != nullptr ? q->component.PlainFileSize() : 0;
}
int32_t quarnel_encrypted_size(const quarnel_t* q) {
  return q != nullptr ? q->component.EncryptedFileSize() : 0;
}
int32_t quarnel_plain_crc(const quarnel_t* q) {
  return q != nullptr ? q->component.PlainCRC() : 0;
}
int32_t quarnel_encrypted_crc(const quarnel_t* q) {
  return q != nullptr ? q->component.EncryptedCRC() : 0;
}
double quarnel_encryption_date(const quarnel_t* q) {
  return q != nullptr ? q->component.EncryptionDate() : 0;
}

double quarnel_now(void) {
  try {
    return quarnel::current_date_time();
  } catch (...) {
    return 0;
  }
}

const char* quarnel_result_message(int32_t code) {
  return code == QUARNEL_INVALID_ARGUMENT ? "invalid argument" : quarnel::result_message(code);
}

int32_t quarnel_system_error(const quarnel_t* q) {
  return q != nullptr ? q->component.SystemError() : 0;
}

size_t quarnel_system_error_message(int32_t code, char* buffer, size_t size) {
  try {
    return qc::copy_text(quarnel::system_error_message(code), buffer, size);
  } catch (...) {
    return qc::copy_text({}, buffer, size);
  }
}

int quarnel_spool_failed(const quarnel_t* q) {
  return q != nullptr && q->component.SpoolFailed() ? 1 : 0;
}

size_t quarnel_spool_folder(char* buffer, size_t size) {
  try {
    return qc::copy_text(quarnel::spool_folder(), buffer, size);
  } catch (...) {
    return qc::copy_text({}, buffer, size);
  }
}

}  // extern "C"
