// SalvageFile past the first bad record: the walk over the chunk length
// fields that tells whether the records fit the layout a writer gives them,
// then each later record deciphered at its own offset of the output, and
// zeros where nothing can be read.
#include <quarnel/quarnel.h>
#include <quarnel/result.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "component/operation_support.h"
#include "component/operations.h"
#include "container/layout.h"
#include "platform/file_services.h"

namespace pf = quarnel::platform;
using quarnel::container::padded_length;

namespace {

// One record as the layout takes it: where it starts, its plain length and
// offset, and whether its chunk length field was out of range or could not
// be read (then the length is the one the layout gives it).
struct LaidRecord {
  std::int64_t at = 0;
  std::int64_t plain_at = 0;
  std::int32_t length = 0;
  bool bad_length = false;
};

// The records from `at` to the trailer, as long as they fit a writer's
// layout: a bad record spans 4 + B bytes (the last one what the plain size
// leaves), every record after the first bad one has a length in range, and
// the records end 8 bytes before the end of the container with lengths that
// add up to the plain size. Empty when they do not fit.
std::vector<LaidRecord> lay_out(pf::FileHandle in, std::int64_t at, std::int64_t end, std::int32_t plain_size,
                                std::int32_t buffer_size) {
  std::vector<LaidRecord> records;
  std::int64_t produced = 0;
  bool after_bad = false;
  while (produced < plain_size) {
    const auto expected =
        static_cast<std::int32_t>(std::min<std::int64_t>(buffer_size, plain_size - produced));
    LaidRecord r{at, produced, expected, false};
    std::uint8_t field[4];
    const std::int32_t got = pf::read_at(in, field, 4, at);
    if (got >= 0 && got < 4) return {};  // the container ends inside the records
    if (got == 4) {
      const auto length = static_cast<std::int32_t>(quarnel::base::load32_le(field));
      if (length >= 0 && length <= buffer_size) {
        r.length = length;
      } else if (after_bad) {
        return {};
      } else {
        r.bad_length = true;
      }
    } else {
      r.bad_length = true;  // a field that cannot be read is a bad record too
    }
    after_bad = after_bad || r.bad_length;
    records.push_back(r);
    produced += r.length;
    at += 4 + padded_length(r.length);
    if (at > end) return {};
  }
  if (at != end - quarnel::container::kTrailerLength || produced != plain_size) return {};
  return records;
}

// The cipher block that the first record to salvage is chained to: zeros
// before the first record, else the last block of the record before it.
// False when that block cannot be read.
bool read_chain_before(pf::FileHandle in, const std::vector<LaidRecord>& records,
                       std::vector<LaidRecord>::const_iterator first, std::array<std::uint8_t, 8>& before) {
  before = {};
  if (first == records.begin()) return true;
  const LaidRecord& p = *(first - 1);
  const std::int64_t last_block = p.at + 4 + padded_length(p.length) - 8;
  return p.length == 0 || pf::read_at(in, before.data(), 8, last_block) == 8;
}

// What the salvage carries from one record to the next: the cipher block
// the next one is chained to (unknown after a record that cannot be read),
// and the plain bytes given as zeros so far.
struct SalvageChain {
  std::array<std::uint8_t, 8> before{};
  bool before_known = true;
  std::int64_t zeros = 0;
};

// Deciphers the record `r`, read whole into `data` (`padded` bytes), in
// place. In chained mode its first block needs the block before it: when
// that is unknown, the record's first 8 plain bytes are zeros and extend
// the hole before it. A bad chunk length is listed as a hole of its own.
void decipher_record(TQuarnel& q, bool chained, const LaidRecord& r, std::uint8_t* data, std::int32_t padded,
                     SalvageChain& chain, quarnel::SalvageOutcome& outcome) {
  std::array<std::uint8_t, 8> last{};
  if (padded >= 8) std::memcpy(last.data(), data + padded - 8, 8);
  quarnel::component::Operations::BlockInPlace(q, false, data, padded);
  const std::int32_t lost = chained && !chain.before_known ? std::min(8, r.length) : 0;
  if (chained && chain.before_known)
    for (std::size_t i = 0; i < std::min<std::size_t>(8, static_cast<std::size_t>(padded)); ++i)
      data[i] ^= chain.before[i];
  if (lost > 0) {
    // Its chain is gone with the stretch before it: the hole goes on.
    std::memset(data, 0, static_cast<std::size_t>(lost));
    if (!outcome.Holes.empty()) outcome.Holes.back().PlainLength += lost;
    chain.zeros += lost;
  }
  if (r.bad_length) outcome.Holes.push_back({r.plain_at + lost, r.length - lost, r.at, true});
  if (padded >= 8) {
    chain.before = last;
    chain.before_known = true;
  }
}

// A record that cannot be read: zeros in `data`, listed as a hole.
void zero_record(const LaidRecord& r, std::uint8_t* data, std::int32_t padded, SalvageChain& chain,
                 quarnel::SalvageOutcome& outcome) {
  std::memset(data, 0, static_cast<std::size_t>(padded));
  outcome.Holes.push_back({r.plain_at, r.length, r.at, false});
  chain.zeros += r.length;
  chain.before_known = false;
}

}  // namespace

namespace quarnel::component {

void Operations::SalvagePast(TQuarnel& q, SalvageOutcome& outcome, std::int64_t records_at) {
  q.FFileMode = false;  // each record below is deciphered on its own
  const std::int64_t end = pf::size(q.FinHandle);
  const std::vector<LaidRecord> records =
      pf::positioned(q.FinHandle) ? lay_out(q.FinHandle, records_at, end, q.FPlainFileSize, q.FBufferSize)
                                  : std::vector<LaidRecord>{};
  // The record the decryption stopped at: the first one not written.
  const auto first = std::find_if(records.begin(), records.end(),
                                  [&q](const LaidRecord& r) { return r.plain_at == q.FBytesOut; });
  if (records.empty() || first == records.end()) {
    outcome.WriterLayout = false;
    return;
  }
  // Only a file can take the later records at their offsets.
  if (!pf::positioned(q.FoutHandle)) return;

  const bool chained = q.FCBCMode;
  std::vector<std::uint8_t> data(static_cast<std::size_t>(q.FBufferSize));
  SalvageChain chain;
  chain.before_known = read_chain_before(q.FinHandle, records, first, chain.before);
  for (auto r = first; r != records.end(); ++r) {
    const std::int32_t padded = padded_length(r->length);
    if (pf::read_at(q.FinHandle, data.data(), padded, r->at + 4) == padded) {
      decipher_record(q, chained, *r, data.data(), padded, chain, outcome);
    } else {
      zero_record(*r, data.data(), padded, chain, outcome);
    }
    const quarnel::ByteSpan span{data.data(), static_cast<std::size_t>(r->length)};
    if (!pf::write_gathered_at(q.FoutHandle, &span, 1, r->plain_at)) {
      outcome.Holes.clear();  // the system's reason is recorded for SystemError
      return;
    }
  }
  outcome.PastDamage = true;
  outcome.Salvaged = std::int64_t{q.FPlainFileSize} - chain.zeros;
}

}  // namespace quarnel::component
