// The output name proposed for a file that is not a container.
#pragma once

#include <QString>

namespace demo {

// The input name with its last extension replaced by "qrn", or with ".qrn"
// added when its last path component has no full stop. Only the last
// component counts: the scan from the end stops at a path separator.
QString ProposeOutputName(const QString& infile);

}  // namespace demo
