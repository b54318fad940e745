// What a salvage of a damaged container gave back (TQuarnel::SalvageFile).
#pragma once

#include <cstdint>
#include <vector>

namespace quarnel {

// One stretch of the plain file that a damaged container could not give
// back as it was written: a record whose chunk length is out of range or
// whose bytes cannot be read. In chained mode a record that follows an
// unreadable stretch loses its first 8 bytes too (their chain is gone),
// which count into the hole.
struct SalvageHole {
  std::int64_t PlainOffset = 0;      // where the hole starts in the plain file
  std::int32_t PlainLength = 0;      // how many plain bytes it covers
  std::int64_t ContainerOffset = 0;  // where its record starts in the container
  // Only the chunk length was bad: the record's data was there and was
  // deciphered with the length the layout gives it.
  bool Repaired = false;
};

struct SalvageOutcome {
  // Every hole, in plain order; none when the damage is only in the
  // checksums (6, 7) or the container is whole.
  std::vector<SalvageHole> Holes;
  // The records after the first bad one were taken: their layout is the one
  // a writer gives (full chunks, then one shorter, ending 8 bytes before the
  // end with lengths that add up to the plain size), and the output is a
  // file that can be written at offsets. False keeps nothing past the first
  // bad record, as Salvage does.
  bool PastDamage = false;
  // False when a bad record was found but the records around it do not fit
  // a writer's layout (a container cut short, a second bad length after a
  // hole, lengths that do not add up).
  bool WriterLayout = true;
  // The plain bytes of the output that came from the container: the
  // output's length less the zeros that stand for holes (for a FIFO or a
  // device, what was written to it).
  std::int64_t Salvaged = 0;
  // Where in the container the first bad record starts: the one the
  // records before it end at. -1 when no record was bad (6, 7).
  std::int64_t DamageAt = -1;
};

}  // namespace quarnel
