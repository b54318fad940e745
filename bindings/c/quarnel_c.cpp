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
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quarnel::capi {
namespace {

// The codes the header repeats for C are the component's own.
static_assert(QUARNEL_KEY_FORM_NONE == static_cast<int>(KeyForm::None) &&
              QUARNEL_KEY_FORM_KEY == static_cast<int>(KeyForm::Key) &&
              QUARNEL_KEY_FORM_SECOND == static_cast<int>(KeyForm::Second));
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
              QUARNEL_OUTPUT_EXISTS == OutputExists && QUARNEL_BUSY == Busy && QUARNEL_STOPPED == Stopped);

// The caller's progress callback as the component's progress bar.
class ProgressCallback final : public TProgressBar {
 public:
  quarnel_progress_fn fn = nullptr;
  void* user = nullptr;
  void Position(std::int32_t value) override {
    if (fn != nullptr) fn(user, value);
  }
};

// The caller's byte callback as the component's plain-byte sink.
class ByteProgressCallback final : public TByteProgress {
 public:
  quarnel_byte_progress_fn fn = nullptr;
  void* user = nullptr;
  void PlainBytes(std::int64_t done, std::int64_t total) override {
    if (fn != nullptr) fn(user, done, total);
  }
};

class CallbackSource final : public ByteSource {
 public:
  CallbackSource(quarnel_read_fn fn, void* user) : fn_(fn), user_(user) {}
  // The callback's return value goes to the component unchanged, so the C function has to follow
  // the rules of ByteSource::Read for counts, end of input and errors.
  std::int32_t Read(void* area, std::int32_t count) override { return fn_(user_, area, count); }

 private:
  quarnel_read_fn fn_;
  void* user_;
};

class CallbackSink final : public ByteSink {
 public:
  CallbackSink(quarnel_write_fn fn, void* user) : fn_(fn), user_(user) {}
  // C callers report success as 0, ByteSink as true; any other value from the callback becomes a
  // failed write.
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
  // A copy would own the same block, and both destructors would free it.
  MallocSink(const MallocSink&) = delete;
  MallocSink& operator=(const MallocSink&) = delete;

  bool Write(const void* area, std::size_t count) override {
    // size_ never exceeds capacity_, so the subtraction cannot wrap. Growth is by half, or more if
    // the write needs it: with capacity 100 and size 90, a write of 20 asks for max(110, 150) =
    // 150 bytes, a write of 100 for max(190, 150) = 190.
    if (count > capacity_ - size_ && !grow(std::max(size_ + count, capacity_ + capacity_ / 2))) return false;
    // An empty write may come with a null area, which memcpy must not be given even for 0 bytes.
    if (count > 0) std::memcpy(data_ + size_, area, count);
    size_ += count;
    return true;
  }
  // Stays true once an allocation has failed. The callers look at it after construction and again
  // after the run, to tell a lack of memory from the component's own results.
  bool failed() const { return failed_; }
  // The bytes, now the caller's; never NULL once written to successfully.
  void hand_over(std::uint8_t** out, std::size_t* out_size) {
    if (data_ == nullptr) grow(1);
    *out = data_;
    *out_size = size_;
    // The block now belongs to the caller; forgetting it here keeps the destructor from freeing
    // it.
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  bool grow(std::size_t capacity) {
    // realloc to 0 bytes may return null, which would be taken for a failure below, so at least
    // one byte is requested. This also gives an empty result a real address.
    capacity = std::max<std::size_t>(capacity, 1);
    auto* more = static_cast<std::uint8_t*>(std::realloc(data_, capacity));
    // A failed realloc leaves the old block allocated. data_ still points to it, so the bytes
    // gathered so far remain valid and the destructor frees them.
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
  // The extra one covers a partial last chunk. buffer_size must be positive, as it is the divisor.
  // For 100000 bytes and a buffer of 65536, 1 + 1 = 2 chunks give 43 + 256 + 100000 + 24 + 8 =
  // 100331.
  const std::size_t chunks = plain / static_cast<std::size_t>(buffer_size) + 1;
  return 43 + 256 + plain + chunks * 12 + 8;
}

// Runs `body`, giving OutOfMemory for anything it throws.
template <typename Body>
std::int32_t guarded(Body&& body) noexcept {
  // The function is noexcept, so an exception that got past this point would end the program.
  // Catching everything also covers exceptions thrown by a C++ caller's callback; they too come
  // out as OutOfMemory.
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
    // One byte is kept for the zero. A text of 10 bytes in a buffer of 4 gives 3 bytes and the
    // zero, and the function still returns 10, so a result of `size` or more tells the caller that
    // the text was cut. A null buffer or size 0 just asks for the length.
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return text.size();
}

}  // namespace
}  // namespace quarnel::capi

namespace quarnel::capi {
namespace {

// What another thread reads of a handle while an operation of it runs: the
// values as that operation began.
struct Seen {
  bool weak_key = false, cbc = false, keep_modification_time = false, spool_failed = false;
  std::int32_t buffer_size = 0, threads = 0, waiting_outputs = 0, plain_size = 0, encrypted_size = 0,
               plain_crc = 0, encrypted_crc = 0, system_error = 0, matched_key_form = 0;
  double encryption_date = 0;
  std::string output_file_name, stored_name;
};

}  // namespace
}  // namespace quarnel::capi

// The component and what the C interface keeps beside it. An operation
// belongs to the thread that started it until it returns: `runner` names
// that thread. Another thread meanwhile gets QUARNEL_BUSY from an
// operation, has its settings kept in `pending` for the operation's end,
// and reads `seen`. The component itself is only ever touched by one thread
// at a time: the runner, or a caller holding `lock` while none runs.
struct quarnel_handle {
  TQuarnel component;
  quarnel::capi::ProgressCallback progress;
  quarnel::capi::ByteProgressCallback byte_progress;
  // The texts handed out, kept until they next change.
  std::string original_name, local_name, converted_name;

  std::mutex lock;
  std::thread::id runner;  // the default id while no operation runs
  std::vector<std::function<void(quarnel_handle&)>> pending;
  // A progress callback set while an operation runs, for its end; until
  // then the running operation keeps calling the one it started with.
  std::optional<std::pair<quarnel_progress_fn, void*>> pending_progress;
  std::optional<std::pair<quarnel_byte_progress_fn, void*>> pending_byte_progress;  // the same for bytes
  quarnel::capi::Seen seen;

  bool running() const { return runner != std::thread::id(); }
  bool running_elsewhere() const { return running() && runner != std::this_thread::get_id(); }
};

namespace qc = quarnel::capi;

namespace quarnel::capi {
namespace {

void record_seen(quarnel_handle& q) {
  const TQuarnel& c = q.component;
  Seen& s = q.seen;
  s.weak_key = c.WeakKey();
  s.cbc = c.CBCMode();
  s.keep_modification_time = c.KeepModificationTime();
  s.spool_failed = c.SpoolFailed();
  s.buffer_size = c.BufferSize();
  s.threads = c.ThreadCount();
  s.waiting_outputs = c.WaitingOutputs();
  s.plain_size = c.PlainFileSize();
  s.encrypted_size = c.EncryptedFileSize();
  s.plain_crc = c.PlainCRC();
  s.encrypted_crc = c.EncryptedCRC();
  s.system_error = c.SystemError();
  s.matched_key_form = static_cast<std::int32_t>(c.MatchedKeyForm());
  s.encryption_date = c.EncryptionDate();
  s.output_file_name = c.OutputFileName();
  s.stored_name = c.StoredName();
}

void apply_progress(quarnel_handle& q, quarnel_progress_fn fn, void* user) {
  q.progress.fn = fn;
  q.progress.user = user;
  q.component.ProgressBar(fn != nullptr ? &q.progress : nullptr);
}

void apply_byte_progress(quarnel_handle& q, quarnel_byte_progress_fn fn, void* user) {
  q.byte_progress.fn = fn;
  q.byte_progress.user = user;
  q.component.ByteProgress(fn != nullptr ? &q.byte_progress : nullptr);
}

// Runs `body`, an operation, on the calling thread: QUARNEL_BUSY while
// another thread's runs. A call from inside the thread's own operation (a
// callback) goes to the component, which refuses it or ciphers aside. As
// the operation ends, the settings other threads made meanwhile are applied
// in the order made, then the progress callbacks set meanwhile.
template <typename Body>
std::int32_t operation(quarnel_handle& q, Body&& body) {
  {
    std::unique_lock<std::mutex> hold(q.lock);
    if (q.running_elsewhere()) return Busy;
    if (q.running()) {
      hold.unlock();
      return body();
    }
    try {
      record_seen(q);
    } catch (...) {
      return OutOfMemory;
    }
    q.runner = std::this_thread::get_id();
  }
  const auto finish = [&q] {
    const std::lock_guard<std::mutex> hold(q.lock);
    for (auto& set : q.pending) set(q);
    q.pending.clear();
    if (q.pending_progress) apply_progress(q, q.pending_progress->first, q.pending_progress->second);
    q.pending_progress.reset();
    if (q.pending_byte_progress)
      apply_byte_progress(q, q.pending_byte_progress->first, q.pending_byte_progress->second);
    q.pending_byte_progress.reset();
    q.runner = std::thread::id();
  };
  std::int32_t r;
  try {
    r = body();
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return r;
}

// A setting: at once when no operation runs (under the lock, so that none
// starts meanwhile) or from the running thread's own callback (the
// component then keeps it for the operation's end); kept here for the end
// when another thread's operation runs.
template <typename Set>
void setting(quarnel_handle& q, Set&& set) {
  const std::lock_guard<std::mutex> hold(q.lock);
  if (q.running_elsewhere()) {
    q.pending.emplace_back(std::forward<Set>(set));
    return;
  }
  set(q);
}

// A number: live when no operation runs or on the running thread, else as
// the operation began.
template <typename T, typename Live>
T reading(const quarnel_handle* q, T Seen::*field, Live&& live) {
  if (q == nullptr) return T{};
  auto& h = const_cast<quarnel_handle&>(*q);  // the lock is the handle's, not its value
  const std::lock_guard<std::mutex> hold(h.lock);
  if (h.running_elsewhere()) return h.seen.*field;
  return live(h.component);
}

// A text for another thread while an operation runs: a copy of its own,
// valid until that thread's next call of the same reader.
const char* thread_copy(std::string& slot, const std::string& text) {
  slot = text;
  return slot.c_str();
}

}  // namespace
}  // namespace quarnel::capi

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
  // Deleting null does nothing, so a null handle is allowed. The texts kept in the handle go with
  // it, while blocks from quarnel_encrypt_bytes and quarnel_decrypt_bytes are separate and still
  // need quarnel_release.
  delete q;
}

int32_t quarnel_set_key(quarnel_t* q, const void* key, size_t length) {
  if (q == nullptr || (key == nullptr && length > 0)) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    // Only the first kMaxKeyLength bytes are used; a longer text is cut anyway.
    const std::size_t used = std::min(length, quarnel::kMaxKeyLength);
    std::string bytes = used > 0 ? std::string(static_cast<const char*>(key), used) : std::string();
    qc::setting(*q, [bytes](quarnel_handle& h) mutable {
      h.component.Key(bytes);
      quarnel::wipe(bytes.data(), bytes.size());
    });
    quarnel::wipe(bytes.data(), bytes.size());
    return quarnel::Ok;
  });
}

int32_t quarnel_set_key_text(quarnel_t* q, const char* text, size_t length) {
  if (q == nullptr || (text == nullptr && length > 0)) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    std::string taken(text != nullptr ? text : "", length);
    qc::setting(*q, [taken](quarnel_handle& h) mutable {
      h.component.KeyFromText(taken);
      quarnel::wipe(taken.data(), taken.size());
    });
    quarnel::wipe(taken.data(), taken.size());
    return quarnel::Ok;
  });
}

int quarnel_matched_key_form(const quarnel_t* q) {
  return qc::reading(q, &qc::Seen::matched_key_form,
                     [](const TQuarnel& c) { return static_cast<std::int32_t>(c.MatchedKeyForm()); });
}

int quarnel_weak_key(const quarnel_t* q) {
  return qc::reading(q, &qc::Seen::weak_key, [](const TQuarnel& c) { return c.WeakKey(); }) ? 1 : 0;
}

void quarnel_set_cbc(quarnel_t* q, int cbc) {
  if (q == nullptr) return;
  try {
    qc::setting(*q, [cbc](quarnel_handle& h) { h.component.CBCMode(cbc != 0); });
  } catch (...) {
    // No memory to keep the setting for the operation's end: it is dropped.
  }
}
int quarnel_cbc(const quarnel_t* q) {
  return qc::reading(q, &qc::Seen::cbc, [](const TQuarnel& c) { return c.CBCMode(); }) ? 1 : 0;
}

void quarnel_set_buffer_size(quarnel_t* q, int32_t size) {
  if (q == nullptr) return;
  try {
    qc::setting(*q, [size](quarnel_handle& h) { h.component.BufferSize(size); });
  } catch (...) {
  }
}
int32_t quarnel_buffer_size(const quarnel_t* q) {
  return qc::reading(q, &qc::Seen::buffer_size, [](const TQuarnel& c) { return c.BufferSize(); });
}

void quarnel_set_threads(quarnel_t* q, int32_t threads) {
  if (q == nullptr) return;
  try {
    qc::setting(*q, [threads](quarnel_handle& h) {
      try {
        h.component.ThreadCount(threads);
      } catch (...) {
        // Ending the old workers cannot fail in practice; the count stays as it was.
      }
    });
  } catch (...) {
  }
}
int32_t quarnel_threads(const quarnel_t* q) {
  return qc::reading(q, &qc::Seen::threads, [](const TQuarnel& c) { return c.ThreadCount(); });
}

void quarnel_set_replace_existing(quarnel_t* q, int replace) {
  if (q == nullptr) return;
  try {
    qc::setting(*q, [replace](quarnel_handle& h) { h.component.ReplaceExisting(replace != 0); });
  } catch (...) {
  }
}

void quarnel_set_keep_modification_time(quarnel_t* q, int keep) {
  if (q == nullptr) return;
  try {
    qc::setting(*q, [keep](quarnel_handle& h) { h.component.KeepModificationTime(keep != 0); });
  } catch (...) {
  }
}
int quarnel_keep_modification_time(const quarnel_t* q) {
  return qc::reading(q, &qc::Seen::keep_modification_time,
                     [](const TQuarnel& c) { return c.KeepModificationTime(); })
             ? 1
             : 0;
}

void quarnel_set_defer_placement(quarnel_t* q, int defer) {
  if (q == nullptr) return;
  try {
    qc::setting(*q, [defer](quarnel_handle& h) { h.component.DeferPlacement(defer != 0); });
  } catch (...) {
  }
}

int32_t quarnel_waiting_outputs(const quarnel_t* q) {
  return qc::reading(q, &qc::Seen::waiting_outputs, [](const TQuarnel& c) { return c.WaitingOutputs(); });
}

int32_t quarnel_place_outputs(quarnel_t* q, quarnel_placed_fn placed, void* user) {
  if (q == nullptr) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    return qc::operation(*q, [&]() -> std::int32_t {
      if (q->component.Busy()) return quarnel::Busy;
      std::int32_t first = quarnel::Ok;
      for (const TQuarnel::PlacedOutput& p : q->component.PlaceOutputs()) {
        if (first == quarnel::Ok) first = p.Result;
        if (placed != nullptr) placed(user, p.Name.c_str(), p.Result, p.SystemError);
      }
      return first;
    });
  });
}

void quarnel_set_progress(quarnel_t* q, quarnel_progress_fn progress, void* user) {
  if (q == nullptr) return;
  const std::lock_guard<std::mutex> hold(q->lock);
  // While an operation runs, from its own callback or from another thread,
  // it keeps the callback it started with, which it may call to its end.
  if (q->running())
    q->pending_progress.emplace(progress, user);
  else
    qc::apply_progress(*q, progress, user);
}

void quarnel_set_byte_progress(quarnel_t* q, quarnel_byte_progress_fn progress, void* user) {
  if (q == nullptr) return;
  const std::lock_guard<std::mutex> hold(q->lock);
  // As quarnel_set_progress: a running operation keeps the callback it
  // started with to its end.
  if (q->running())
    q->pending_byte_progress.emplace(progress, user);
  else
    qc::apply_byte_progress(*q, progress, user);
}

void quarnel_stop(quarnel_t* q) {
  // Not under the handle's lock: a stop only raises the component's flag.
  if (q != nullptr) q->component.Stop();
}

int32_t quarnel_encrypt_block(quarnel_t* q, void* data, int32_t length) {
  if (q == nullptr || (data == nullptr && length > 0)) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    return qc::operation(*q, [&]() -> std::int32_t {
      q->component.EncryptBlock(data, length);
      return quarnel::Ok;
    });
  });
}

int32_t quarnel_decrypt_block(quarnel_t* q, void* data, int32_t length) {
  if (q == nullptr || (data == nullptr && length > 0)) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    return qc::operation(*q, [&]() -> std::int32_t {
      q->component.DecryptBlock(data, length);
      return quarnel::Ok;
    });
  });
}

int32_t quarnel_encrypt_file(quarnel_t* q, const char* infile, const char* outfile) {
  if (q == nullptr || infile == nullptr || outfile == nullptr) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    return qc::operation(*q, [&]() -> std::int32_t { return q->component.EncryptFile(infile, outfile); });
  });
}

int32_t quarnel_decrypt_file(quarnel_t* q, const char* infile, const char* outfile) {
  if (q == nullptr || infile == nullptr) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    return qc::operation(
        *q, [&]() -> std::int32_t { return q->component.DecryptFile(infile, qc::text_or_empty(outfile)); });
  });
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

int32_t quarnel_rekey_file(quarnel_t* q, const char* infile, const char* outfile, const void* old_key,
                           size_t old_key_length, int32_t options) {
  if (q == nullptr || infile == nullptr || outfile == nullptr || (old_key == nullptr && old_key_length > 0))
    return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    std::string key =
        old_key_length > 0 ? std::string(static_cast<const char*>(old_key), old_key_length) : std::string();
    const std::int32_t r = q->component.RekeyFile(infile, outfile, key, options);
    quarnel::wipe(key.data(), key.size());
    return r;
  });
}

const char* quarnel_output_file_name(const quarnel_t* q) {
  if (q == nullptr) return "";
  auto& h = const_cast<quarnel_handle&>(*q);
  thread_local std::string copy;
  try {
    const std::lock_guard<std::mutex> hold(h.lock);
    if (h.running_elsewhere()) return qc::thread_copy(copy, h.seen.output_file_name);
    return h.component.OutputFileName().c_str();
  } catch (...) {
    return "";
  }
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
    return qc::operation(*q, [&]() -> std::int32_t {
      qc::MallocSink sink(qc::container_bound(size, q->component.BufferSize()));
      if (sink.failed()) return quarnel::OutOfMemory;
      quarnel::MemorySource source(data, size);
      const std::int32_t r = q->component.EncryptStream(source, sink, qc::text_or_empty(name),
                                                        static_cast<std::int64_t>(size), attributes, date);
      if (sink.failed()) return quarnel::OutOfMemory;
      if (r == quarnel::Ok) sink.hand_over(out, out_size);
      return r;
    });
  });
}

int32_t quarnel_decrypt_bytes(quarnel_t* q, const void* data, size_t size, uint8_t** out, size_t* out_size) {
  if (q == nullptr || (data == nullptr && size > 0) || out == nullptr || out_size == nullptr)
    return QUARNEL_INVALID_ARGUMENT;
  *out = nullptr;
  *out_size = 0;
  return qc::guarded([&]() -> std::int32_t {
    return qc::operation(*q, [&]() -> std::int32_t {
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
  });
}

void quarnel_release(void* bytes) {
  // Has to be free, to match the realloc in MallocSink; null is allowed.
  std::free(bytes);
}

int32_t quarnel_encrypt_stream(quarnel_t* q, quarnel_read_fn read, void* read_user, quarnel_write_fn write,
                               void* write_user, const char* name, int64_t size, int32_t attributes,
                               double date) {
  if (q == nullptr || read == nullptr || write == nullptr) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    return qc::operation(*q, [&]() -> std::int32_t {
      qc::CallbackSource source(read, read_user);
      qc::CallbackSink sink(write, write_user);
      return q->component.EncryptStream(source, sink, qc::text_or_empty(name), size, attributes, date);
    });
  });
}

int32_t quarnel_decrypt_stream(quarnel_t* q, quarnel_read_fn read, void* read_user, quarnel_write_fn write,
                               void* write_user) {
  if (q == nullptr || read == nullptr || write == nullptr) return QUARNEL_INVALID_ARGUMENT;
  return qc::guarded([&]() -> std::int32_t {
    return qc::operation(*q, [&]() -> std::int32_t {
      qc::CallbackSource source(read, read_user);
      qc::CallbackSink sink(write, write_user);
      return q->component.DecryptStream(source, sink);
    });
  });
}

const char* quarnel_original_file_name(quarnel_t* q, const char* infile) {
  if (q == nullptr || infile == nullptr) return "";
  try {
    // Another thread's operation is running: no name, as a busy component gives.
    if (qc::operation(*q, [&]() -> std::int32_t {
          q->original_name = q->component.OriginalFileName(infile);
          return quarnel::Ok;
        }) != quarnel::Ok)
      return "";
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
    // The fields are copied whatever r says, so that system_error and anything read before a
    // failure reach the caller. If the read throws instead, the info stays all zero.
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
  if (length != nullptr) *length = 0;
  if (q == nullptr) return "";
  auto& h = const_cast<quarnel_handle&>(*q);
  thread_local std::string copy;
  try {
    const std::lock_guard<std::mutex> hold(h.lock);
    const std::string& name =
        h.running_elsewhere() ? copy.assign(h.seen.stored_name) : h.component.StoredName();
    if (length != nullptr) *length = name.size();
    return name.c_str();
  } catch (...) {
    return "";
  }
}

const char* quarnel_local_name(quarnel_t* q) {
  if (q == nullptr) return "";
  thread_local std::string copy;
  try {
    const std::lock_guard<std::mutex> hold(q->lock);
    if (q->running_elsewhere()) return qc::thread_copy(copy, quarnel::local_file_name(q->seen.stored_name));
    q->local_name = quarnel::local_file_name(q->component.StoredName());
  } catch (...) {
    q->local_name.clear();
  }
  return q->local_name.c_str();
}

const char* quarnel_local_file_name(quarnel_t* q, const char* stored, size_t length) {
  if (q == nullptr || (stored == nullptr && length > 0)) return "";
  thread_local std::string copy;
  try {
    const std::string bytes = length > 0 ? std::string(stored, length) : std::string();
    const std::lock_guard<std::mutex> hold(q->lock);
    if (q->running_elsewhere()) return qc::thread_copy(copy, quarnel::local_file_name(bytes));
    q->converted_name = quarnel::local_file_name(bytes);
  } catch (...) {
    q->converted_name.clear();
  }
  return q->converted_name.c_str();
}

int32_t quarnel_plain_size(const quarnel_t* q) {
  return qc::reading(q, &qc::Seen::plain_size, [](const TQuarnel& c) { return c.PlainFileSize(); });
}
int32_t quarnel_encrypted_size(const quarnel_t* q) {
  return qc::reading(q, &qc::Seen::encrypted_size, [](const TQuarnel& c) { return c.EncryptedFileSize(); });
}
int32_t quarnel_plain_crc(const quarnel_t* q) {
  return qc::reading(q, &qc::Seen::plain_crc, [](const TQuarnel& c) { return c.PlainCRC(); });
}
int32_t quarnel_encrypted_crc(const quarnel_t* q) {
  return qc::reading(q, &qc::Seen::encrypted_crc, [](const TQuarnel& c) { return c.EncryptedCRC(); });
}
double quarnel_encryption_date(const quarnel_t* q) {
  return qc::reading(q, &qc::Seen::encryption_date, [](const TQuarnel& c) { return c.EncryptionDate(); });
}

double quarnel_now(void) {
  try {
    return quarnel::current_date_time();
  } catch (...) {
    return 0;
  }
}

const char* quarnel_result_message(int32_t code) {
  // This code belongs to the C interface and is not among those matched with the component's own
  // above, so it is answered before asking the component.
  return code == QUARNEL_INVALID_ARGUMENT ? "invalid argument" : quarnel::result_message(code);
}

int32_t quarnel_system_error(const quarnel_t* q) {
  return qc::reading(q, &qc::Seen::system_error, [](const TQuarnel& c) { return c.SystemError(); });
}

size_t quarnel_system_error_message(int32_t code, char* buffer, size_t size) {
  try {
    return qc::copy_text(quarnel::system_error_message(code), buffer, size);
  } catch (...) {
    // Leaves an empty, terminated text in the buffer instead of whatever was there, and returns 0.
    return qc::copy_text({}, buffer, size);
  }
}

int quarnel_spool_failed(const quarnel_t* q) {
  return qc::reading(q, &qc::Seen::spool_failed, [](const TQuarnel& c) { return c.SpoolFailed(); }) ? 1 : 0;
}

size_t quarnel_spool_folder(char* buffer, size_t size) {
  try {
    return qc::copy_text(quarnel::spool_folder(), buffer, size);
  } catch (...) {
    return qc::copy_text({}, buffer, size);
  }
}

}  // extern "C"
