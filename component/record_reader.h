// The chunk records of a container, read many at a time into a window and
// taken from there in the same order and with the same checks as one by
// one; each run of records whole in the window is deciphered in one call
// (which may spread over the worker threads) and written with one gathered
// write. Beside the cipher of one run goes the reading ahead of the window:
// on a thread of its own when there are threads, and from a positioned
// file in parts at their offsets, each part on a thread of its own. With
// threads and more than one window of input, the runs are written behind
// by a writer of its own, in order, while the next ones are read and
// deciphered (see write_behind.h).
#pragma once

#include <quarnel/byte_stream.h>
#include <quarnel/result.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "component/cipher_range.h"
#include "container/file_stream.h"
#include "platform/large_area.h"

namespace quarnel::component {

class RecordReader {
 public:
  // Deciphers the ranges in place as one stream, running the jobs of `beside` alongside.
  using Cipher = std::function<void(CipherRange* ranges, std::size_t count, const Beside* beside)>;
  // Called once for each record written: its padded length and the plain bytes written.
  using Counted = std::function<void(std::int32_t padded, std::int32_t written)>;

  // `threads` is how many parts the reads ahead may be cut into. The
  // window's areas: with threads and more than one window of input, four
  // and a writer of its own (4 x (129 x (B + 4)) bytes, about 32 MiB at
  // B = 65536); otherwise, or when there is no room for four, two; with
  // no room for a batch, two of one record each.
  RecordReader(ByteSource& in, std::int32_t buffer_size, std::int32_t threads = 1);
  bool allocated() const { return capacity_ != 0; }
  // A request to stop, looked at before each record: read_records then
  // returns Stopped.
  void stop_on(const std::atomic<bool>& requested) { stop_ = &requested; }

  // Records as long as the plain bytes fall short of `plain_size`, counted
  // from `bytes_out`; the comparison comes first, so a plain size of 0
  // reads no record at all. Ok when the records end (by size or by the
  // end of the input between records); ChunkLengthOutOfRange,
  // RecordCutShort, or CannotCreateOutput when a write fails, which stops
  // the reading and the cipher after the run they are on. Every record
  // taken is written before it returns, and counted in order once written.
  Result read_records(ByteSink& out, std::int32_t plain_size, std::int32_t bytes_out, const Cipher& cipher,
                      const Counted& counted);

  // One little-endian 32-bit field after the records; false when the input
  // ends inside it.
  bool read_le32(std::int32_t& value);

 private:
  const std::atomic<bool>* stop_ = nullptr;
  std::int32_t available() const { return static_cast<std::int32_t>(end_ - begin_); }
  std::uint8_t* next() { return areas_[current_].get() + begin_; }
  void consume(std::int32_t n) { begin_ += static_cast<std::size_t>(n); }
  // True when at least `need` bytes are available, reading more if the input has them.
  bool fill(std::int32_t need);
  // True when fill(need) reads, and so moves on to the next area.
  bool fills(std::int32_t need) const { return need > 0 && available() < need && !at_end_; }
  // A fill in parts at offsets: what is still unread moves to the front of
  // the next area, the parts are read behind it (on any threads), and the
  // window takes what they read up to the first part that ends short.
  void start_fill_at_offsets();
  void read_fill_part(std::size_t j);  // on any thread
  void finish_fill_at_offsets();
  void move_unread_to_next_area();

  struct Run;
  struct Pass;
  // Takes the next record into the run and counts its plain bytes in
  // `bytes_out`: nothing when it did, otherwise the result the records end
  // with (Ok when the input ends between records).
  std::optional<Result> take_record(Pass& pass, std::int32_t& bytes_out);
  // True when `need` bytes are available, deciphering the run and filling
  // beside it if they are not yet; false only when a write has failed.
  bool make_available(Pass& pass, std::int32_t need);
  // Deciphers the run and hands it to the writer; beside that, with `need`
  // above 0, fills the window to that many bytes, once the next area's
  // last run is written. False when a write has failed.
  bool next_run(Pass& pass, std::int32_t need);
  // The cipher over the run, with the fill to `fill_to` bytes beside it (none
  // at 0): in sequence on one thread, or in parts at offsets, each part on
  // a thread of its own.
  void decipher_run(Pass& pass, std::int32_t fill_to);
  // The run to the writer, as the last run taken from `area`.
  void hand_over_run(Pass& pass, int area);
  // After the last run: while the writer finishes, gives back each area
  // the trailer cannot need as soon as its runs are written, rather than
  // all at the end (freeing a large area's pages takes a while, and the
  // caller would only wait meanwhile). False when a write has failed.
  bool release_areas_written(Pass& pass);

  ByteSource& in_;
  std::int32_t buffer_size_;
  // Bytes handed out stay where they are until the areas come round again:
  // a fill moves what is still unread to the front of the next area and
  // reads behind it, so the records of one area can be deciphered and
  // written while the next fills. An area is filled again only once the
  // runs taken from it are written.
  static constexpr int kMostAreas = 4;
  platform::LargeArea areas_[kMostAreas];
  int area_count_ = 2;
  int current_ = 0;
  bool writer_thread_ = false;
  PositionedSource* file_in_ = nullptr;  // the input, when it is read in parts at offsets
  std::int32_t parts_ = 1;
  struct Part {
    std::size_t at = 0, count = 0;  // where in the area the part goes, and its length
    std::int64_t offset = 0;        // where in the file it comes from
    std::int32_t got = 0;
  };
  std::vector<Part> fill_parts_;
  std::size_t capacity_ = 0, begin_ = 0, end_ = 0;
  bool at_end_ = false;
  bool failed_ = false;  // a read failed: what could not be read counts as cut short
};

}  // namespace quarnel::component
