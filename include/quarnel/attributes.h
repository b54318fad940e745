// The attribute bits that containers record: the values of the Windows
// attribute query, on every system. On POSIX a file's metadata maps onto
// them as follows (links followed):
//   AttrReadOnly   the owner has no write permission
//   AttrDirectory  a directory
//   AttrDevice     neither a regular file nor a directory: a device, a FIFO
//                  or a socket
//   AttrNormal     a regular file the owner may write, and nothing else
// Hidden, system and archive come only from containers made on Windows.
// A restored file takes over read-only everywhere, and on Windows also
// hidden, system and archive; no other bit has an effect.
#pragma once

#include <cstdint>

namespace quarnel {

enum Attribute : std::int32_t {
  AttrReadOnly = 0x01,
  AttrHidden = 0x02,
  AttrSystem = 0x04,
  AttrDirectory = 0x10,
  AttrArchive = 0x20,
  AttrDevice = 0x40,
  AttrNormal = 0x80,
};

}  // namespace quarnel
