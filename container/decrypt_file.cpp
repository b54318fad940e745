// DecryptFile: a container back into its plain file; OriginalFileName: the
// name a container records, without the key.
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "cipher/bytes.h"
#include <quarnel/quarnel.h>
#include "container/layout.h"
#include "container/operation_support.h"
#include "container/output_file.h"
#include "container/reader.h"
#include "container/restored_name.h"
#include <quarnel/result.h>

namespace pf = quarnel::platform;
using namespace quarnel::container;

namespace {

// The unread part of a container, read ahead in large pieces into one of
// two areas. Bytes handed out stay where they are until the fill() after
// next: a fill moves what is still unread to the front of the other area
// and reads behind it, so the records of one area can be written while the
// other fills.
class RecordWindow {
 public:
  RecordWindow(pf::FileHandle in, std::int32_t buffer_size) : in_(in) {
    // Room for a batch and one more record of the largest kind; with no
    // room for that, room for one record.
    for (std::size_t room : {static_cast<std::size_t>(kChunksPerBatch + 1) * (buffer_size + 4),
                             static_cast<std::size_t>(buffer_size) + 4}) {
      for (auto& a : areas_) a.reset(new (std::nothrow) std::uint8_t[room]);
      if (areas_[0] && areas_[1]) {
        capacity_ = room;
        break;
      }
    }
  }
  bool allocated() const { return capacity_ != 0; }
  // A read failed: what could not be read counts as cut short.
  bool failed() const { return failed_; }
  std::int32_t available() const { return static_cast<std::int32_t>(end_ - begin_); }
  std::uint8_t* next() { return areas_[current_].get() + begin_; }
  void consume(std::int32_t n) { begin_ += static_cast<std::size_t>(n); }

  // True when at least `need` bytes are available, reading more if the file has them.
  bool fill(std::int32_t need) {
    if (available() >= need) return true;
    if (at_end_) return false;
    std::uint8_t* to = areas_[1 - current_].get();
    std::memcpy(to, next(), end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    current_ = 1 - current_;
    while (!at_end_ && available() < need) {
      const std::size_t room = capacity_ - end_;
      const std::int32_t got = pf::read(in_, to + end_, static_cast<std::int32_t>(room));
      if (got < 0) {
        failed_ = true;
        at_end_ = true;
        break;
      }
      end_ += static_cast<std::size_t>(got);
      if (static_cast<std::size_t>(got) < room) at_end_ = true;
    }
    return available() >= need;
  }

  bool read_le32(std::int32_t& value) {
    if (!fill(4)) return false;
    value = static_cast<std::int32_t>(quarnel::load32_le(next()));
    consume(4);
    return true;
  }

 private:
  pf::FileHandle in_;
  std::unique_ptr<std::uint8_t[]> areas_[2];
  int current_ = 0;
  std::size_t capacity_ = 0, begin_ = 0, end_ = 0;
  bool at_end_ = false, failed_ = false;
};

}  // namespace

std::int32_t TQuarnel::DecryptFile(const std::string& infile, const std::string& outfile) {
  FOutputFileName.clear();
  FinHandle = pf::open_for_reading(infile);
  if (FinHandle == pf::kInvalidHandle) return quarnel::CannotOpenInput;
  ScopeExit end([this] { EndFileOperation(); });

  // The size as a 32-bit field holds it: its low 32 bits.
  FEncryptedFileSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(pf::size(FinHandle)));
  FBytesIn = 0;

  if (!read_signature(FinHandle)) return quarnel::NotAContainer;

  // The key check decrypts in memory mode, so it is the same in either mode;
  // a key check cut short is a mismatch and decrypts nothing.
  std::array<std::uint8_t, 8> check{};
  if (!read_exact(FinHandle, check.data(), 8)) return quarnel::WrongKey;
  DecryptBlock(check.data(), 8);
  if (check != kSignature) return quarnel::WrongKey;

  HeaderFields h;
  if (const auto r = read_header_fields(FinHandle, h); r != quarnel::Ok) return r;
  FCBCMode = h.chained;
  FEncryptionDate = h.encryption_date;
  FBytesIn = kCountedHeaderLength + h.name.length;
  FPlainFileSize = h.plain_size;
  FFileAttrs = h.attributes;
  if (!buffer_size_acceptable(h.buffer_size)) return quarnel::BadBufferSize;
  FBufferSize = h.buffer_size;

  const std::string target = outfile.empty() ? restored_name_beside(infile, h.name.text()) : outfile;
  OutputFile out(FoutHandle);
  if (const auto r = out.create(target, FinHandle); r != quarnel::Ok) return r;

  FFileMode = true;
  InitialiseCBCValue();
  FBytesOut = 0;

  // Records as long as the plain bytes fall short of the stored size; the
  // comparison comes first, so a plain size of 0 reads no record at all.
  //
  // The records are read many at a time into a window and taken from there
  // in the same order and with the same checks as one by one; each run of
  // records whole in the window is deciphered in one call (which may spread
  // over the worker threads) and written with one gathered write. Beside
  // the cipher of one run go the write of the run before and the reading
  // ahead of the window: on their own thread when there are threads.
  RecordWindow window(FinHandle, FBufferSize);
  if (!window.allocated()) return quarnel::OutOfMemory;
  std::vector<quarnel::CipherRange> run;
  std::vector<pf::ByteSpan> plain, written_before;
  std::vector<std::int32_t> padded_before;
  // The plain bytes of the run deciphered last, still to be written.
  auto count_before = [&] {
    for (std::size_t i = 0; i < written_before.size(); ++i) {
      FBytesIn = wrap_add(FBytesIn, 4 + std::int64_t{padded_before[i]});
      FBytesOut = wrap_add(FBytesOut, static_cast<std::int64_t>(written_before[i].count));
      ProgressStep();
    }
    written_before.clear();
    padded_before.clear();
  };
  // Deciphers the records gathered so far; beside that, writes the run
  // before them and, with `need` above 0, fills the window to that many bytes.
  auto next_run = [&](std::int32_t need) {
    bool written = true;
    const std::function<void()> beside = [&] {
      if (!written_before.empty())
        written = pf::write_gathered(FoutHandle, written_before.data(), written_before.size());
      if (written && need > 0) window.fill(need);
    };
    CipherRanges(false, run, &beside);
    if (!written) return false;
    count_before();
    written_before.swap(plain);
    for (const quarnel::CipherRange& r : run) padded_before.push_back(static_cast<std::int32_t>(r.length));
    run.clear();
    plain.clear();
    return true;
  };
  auto finish_runs = [&] {
    if (!next_run(0)) return false;
    if (!written_before.empty() && !pf::write_gathered(FoutHandle, written_before.data(), written_before.size()))
      return false;
    count_before();
    return true;
  };
  std::int32_t failure = quarnel::Ok;
  std::int32_t bytes_out = FBytesOut;  // with the records gathered but not yet written
  while (bytes_out != FPlainFileSize) {
    if (window.available() < 4 && !next_run(4)) return quarnel::CannotCreateOutput;
    if (window.available() < 4) {
      if (window.available() != 0 || window.failed()) failure = quarnel::RecordCutShort;
      break;  // not one byte of a length left: the records have ended
    }
    const std::int32_t len = static_cast<std::int32_t>(quarnel::load32_le(window.next()));
    if (len < 0 || len > FBufferSize) {
      failure = quarnel::ChunkLengthOutOfRange;
      break;
    }
    const std::int32_t padded = padded_length(len);
    if (window.available() < 4 + padded && !next_run(4 + padded)) return quarnel::CannotCreateOutput;
    if (window.available() < 4 + padded) {
      failure = quarnel::RecordCutShort;
      break;
    }
    std::uint8_t* data = window.next() + 4;
    window.consume(4 + padded);
    quarnel::CipherRange record;
    record.data = data;
    record.length = static_cast<std::size_t>(padded);
    run.push_back(record);
    plain.push_back({data, static_cast<std::size_t>(len)});
    bytes_out = wrap_add(bytes_out, len);
  }
  if (!finish_runs()) return quarnel::CannotCreateOutput;
  if (failure != quarnel::Ok) return failure;

  // Both checksum rules run; a field that cannot be read in full differs.
  std::int32_t result = quarnel::Ok;
  std::int32_t stored;
  if (!window.read_le32(stored) || static_cast<std::uint32_t>(stored) != FCRCPlain)
    result = quarnel::PlainChecksumMismatch;
  if (!window.read_le32(stored) || static_cast<std::uint32_t>(stored) != FCRCEncrypted)
    result = quarnel::CipherChecksumMismatch;
  if (FProgressBar != nullptr) FProgressBar->Position(100);

  FFileMode = false;
  if (!out.finish() || !out.apply_attributes(FFileAttrs)) return quarnel::CannotCreateOutput;
  if (result == quarnel::Ok) {
    if (!out.replace_target()) return quarnel::CannotCreateOutput;
    FOutputFileName = target;
  } else {
    // Damaged data stays for the caller to judge, but never in place of a
    // file that already had the output name.
    FOutputFileName = out.keep_without_replacing();
  }
  return result;
}

std::string TQuarnel::OriginalFileName(const std::string& infile) {
  const pf::FileHandle in = pf::open_for_reading(infile);
  if (in == pf::kInvalidHandle) return {};
  ScopeExit close_input([in] { pf::close(in); });
  if (!read_signature(in)) return {};
  std::uint8_t skipped[11];  // key check and mode tag; no key is needed
  std::uint8_t date[8];
  if (!read_exact(in, skipped, 11) || !read_exact(in, date, 8)) return {};
  FEncryptionDate = quarnel::load_double_le(date);
  NameArea name;
  if (read_name(in, name) != quarnel::Ok) return {};
  return name.text();
}
