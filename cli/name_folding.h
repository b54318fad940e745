// How a file system that ignores case, or Unicode normalisation, or both
// (FAT and NTFS ignore case; a casefolded ext4 folder and APFS both) sees
// a file name: two names it takes for one have the same folded form.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::cli {

// What a folder's file system ignores in its names.
struct NameFolding {
  bool case_folded = false;
  bool normalised = false;
  bool operator==(const NameFolding&) const = default;
};

inline constexpr NameFolding kFoldsNothing{false, false};
inline constexpr NameFolding kFoldsEverything{true, true};

// The name as a file system that ignores what `folding` says compares it:
// its full case folding, its canonical decomposition (NFD), or with both
// Unicode's canonical caseless form, NFD(casefold(NFD(name))). A name that
// is not UTF-8 stands for itself: such a file system compares its bytes.
std::string folded_name(std::string_view name, NameFolding folding);

}  // namespace quarnel::cli
