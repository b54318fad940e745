#include "cli/json_progress.h"

#include <cstdio>

namespace quarnel::cli {

// One file's sink: what its component reports, passed to the owner.
class JsonProgress::Part final : public TByteProgress {
 public:
  Part(JsonProgress& owner, std::size_t i) : owner_(owner), i_(i) {}
  void PlainBytes(std::int64_t done, std::int64_t total) override { owner_.advance(i_, done, total); }

 private:
  JsonProgress& owner_;
  std::size_t i_;
};

JsonProgress::JsonProgress(const std::vector<std::string>& files, const std::vector<std::uintmax_t>& sizes,
                           bool show, bool sizes_known)
    : show_(show),
      sizes_known_(sizes_known),
      files_(files),
      sizes_(sizes),
      state_(std::make_unique<FileState[]>(files.size())),
      count_(files.size()) {
  if (!show_) return;
  for (std::size_t i = 0; i < count_; ++i) parts_.push_back(std::make_unique<Part>(*this, i));
}

JsonProgress::~JsonProgress() {
  if (!show_) return;
  std::unique_lock<std::mutex> hold(lock_);
  pending_ += whole_line(Clock::now());
  send(hold);
}

TByteProgress* JsonProgress::part(std::size_t i) {
  return show_ ? parts_[i].get() : nullptr;
}

JsonObject JsonProgress::line(const std::optional<std::string>& file, std::int64_t done,
                              std::optional<std::int64_t> total, double seconds) {
  JsonObject p;
  p.name_or_null("file", file).number("done_bytes", done).number_or_null("total_bytes", total);
  // No rate before there is a time to measure it over.
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  p.real("bytes_per_second", rate);
  if (total && rate > 0) {
    p.real("eta_seconds", static_cast<double>(*total > done ? *total - done : 0) / rate);
  } else if (total && done >= *total) {
    p.real("eta_seconds", 0);
  } else {
    p.null("eta_seconds");
  }
  return JsonObject().object("progress", p);
}

void JsonProgress::begin(FileState& f, Clock::time_point now) {
  if (f.started.load(std::memory_order_relaxed)) return;
  f.start = now;
  f.started.store(true, std::memory_order_release);
}

void JsonProgress::advance(std::size_t i, std::int64_t done, std::int64_t total) {
  const auto now = Clock::now();
  FileState& f = state_[i];
  begin(f, now);
  f.total.store(total, std::memory_order_relaxed);
  f.done.store(done, std::memory_order_relaxed);
  // Most chunks end here. Of the threads that find a tick due, the one
  // that moves the tick's time writes it.
  const std::int64_t at = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count();
  std::int64_t last = ticked_at_.load(std::memory_order_relaxed);
  constexpr std::int64_t kTick = std::chrono::nanoseconds(std::chrono::milliseconds(100)).count();
  if (at - last < kTick || !ticked_at_.compare_exchange_strong(last, at, std::memory_order_relaxed)) return;
  std::unique_lock<std::mutex> hold(lock_);
  for (std::size_t k = 0; k < count_; ++k)
    if (!state_[k].ended && state_[k].started.load(std::memory_order_acquire)) pending_ += file_line(k, now);
  pending_ += whole_line(now);
  send(hold);
}

void JsonProgress::file_ended(std::size_t i) {
  if (!show_) return;
  const auto now = Clock::now();
  FileState& f = state_[i];
  begin(f, now);  // refused before its first byte
  // Built before the lock: only this file's own thread changes its figures.
  const std::string last = file_line(i, now);
  std::unique_lock<std::mutex> hold(lock_);
  // A tick from now on leaves the file out, so this stays its last line.
  f.ended = true;
  pending_ += last;
  send(hold);
}

std::string JsonProgress::file_line(std::size_t i, Clock::time_point now) const {
  const FileState& f = state_[i];
  const std::int64_t total = f.total.load(std::memory_order_relaxed);
  return line(files_[i], f.done.load(std::memory_order_relaxed),
              total == kNoTotal ? std::nullopt : std::optional<std::int64_t>(total),
              std::chrono::duration<double>(now - f.start).count())
             .str() +
         "\n";
}

std::string JsonProgress::whole_line(Clock::time_point now) const {
  // A file not yet begun counts with its input's size: exact for an
  // encryption, a little above the plain size for a container; an ended
  // file with what it came to.
  std::int64_t done = 0, total = 0;
  bool known = true;
  for (std::size_t k = 0; k < count_; ++k) {
    const FileState& f = state_[k];
    const std::int64_t d = f.done.load(std::memory_order_relaxed);
    const std::int64_t t = f.total.load(std::memory_order_relaxed);
    done += d;
    total += f.ended ? d : t != kNoTotal ? t : static_cast<std::int64_t>(sizes_[k]);
    known = known && (sizes_known_ || f.ended || t != kNoTotal);
  }
  return line(std::nullopt, done, known ? std::optional<std::int64_t>(total) : std::nullopt,
              std::chrono::duration<double>(now - start_).count())
             .str() +
         "\n";
}

void JsonProgress::send(std::unique_lock<std::mutex>& hold) {
  if (writing_) return;  // the thread writing takes these along
  writing_ = true;
  while (!pending_.empty()) {
    std::string lines;
    lines.swap(pending_);
    hold.unlock();
    // Standard error is unbuffered: whole lines go out in one write.
    std::fputs(lines.c_str(), stderr);
    hold.lock();
  }
  writing_ = false;
}

}  // namespace quarnel::cli
