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
    : show_(show), sizes_known_(sizes_known), files_(files), sizes_(sizes), state_(files.size()) {
  if (!show_) return;
  for (std::size_t i = 0; i < files_.size(); ++i) parts_.push_back(std::make_unique<Part>(*this, i));
}

JsonProgress::~JsonProgress() {
  if (!show_) return;
  const std::lock_guard<std::mutex> hold(lock_);
  std::fputs(whole_line(std::chrono::steady_clock::now()).c_str(), stderr);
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

void JsonProgress::advance(std::size_t i, std::int64_t done, std::int64_t total) {
  const auto now = std::chrono::steady_clock::now();
  const std::lock_guard<std::mutex> hold(lock_);
  FileState& f = state_[i];
  if (!f.started) {
    f.started = true;
    f.start = now;
  }
  f.done = done;
  f.total = total;
  if (now - ticked_at_ < std::chrono::milliseconds(100)) return;
  ticked_at_ = now;
  std::string lines;
  for (std::size_t k = 0; k < state_.size(); ++k)
    if (state_[k].started && !state_[k].ended) lines += file_line(k, now);
  lines += whole_line(now);
  std::fputs(lines.c_str(), stderr);
}

void JsonProgress::file_ended(std::size_t i) {
  if (!show_) return;
  const auto now = std::chrono::steady_clock::now();
  const std::lock_guard<std::mutex> hold(lock_);
  FileState& f = state_[i];
  if (!f.started) f.start = now;  // refused before its first byte
  f.started = f.ended = true;
  std::fputs(file_line(i, now).c_str(), stderr);
}

std::string JsonProgress::file_line(std::size_t i, std::chrono::steady_clock::time_point now) const {
  const FileState& f = state_[i];
  return line(files_[i], f.done, f.total, std::chrono::duration<double>(now - f.start).count()).str() + "\n";
}

std::string JsonProgress::whole_line(std::chrono::steady_clock::time_point now) const {
  // A file not yet begun counts with its input's size: exact for an
  // encryption, a little above the plain size for a container.
  std::int64_t done = 0, total = 0;
  bool known = true;
  for (std::size_t k = 0; k < state_.size(); ++k) {
    // and an ended file with what it came to.
    const FileState& f = state_[k];
    done += f.done;
    total += f.ended ? f.done : f.total ? *f.total : static_cast<std::int64_t>(sizes_[k]);
    known = known && (sizes_known_ || f.ended || f.total);
  }
  return line(std::nullopt, done, known ? std::optional<std::int64_t>(total) : std::nullopt,
              std::chrono::duration<double>(now - start_).count())
             .str() +
         "\n";
}

}  // namespace quarnel::cli
