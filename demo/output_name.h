// The output names the file page proposes.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace demo {

// For a file that is not a container: the input name with its last
// extension replaced by "qrn", or with ".qrn" added when its last path
// component has no full stop. Only the last component counts: the scan
// from the end stops at a path separator.
QString ProposeOutputName(const QString& infile);

// For a container: the file name `local` (this system's bytes, as
// quarnel::restored_file_name gives it) as the box shows it. A character
// that cannot be seen or typed there (a control or format character, a
// line or paragraph separator, an unassigned one) is written as "[U+XXXX]"
// and named in `*escaped`, each once; so is each byte that is no character
// of this system's names. Nothing is ever replaced by a replacement
// character.
QString VisibleFileName(const std::string& local, QStringList* escaped);

}  // namespace demo
