// Byte sources and sinks over open platform file handles: a file, a pipe or
// a descriptor the process was given (standard input and output).
#pragma once

#include <quarnel/byte_stream.h>
#include <quarnel/file_streams.h>

#include <cstdint>

#include "platform/file_services.h"

namespace quarnel::container {

// The sources and sinks over file handles are public (<quarnel/file_streams.h>)
// and the platform layer's (platform/file_streams.cpp).
using quarnel::FileSink;
using quarnel::FileSource;

}  // namespace quarnel::container
