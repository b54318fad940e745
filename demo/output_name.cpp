#include "demo/output_name.h"

namespace demo {

namespace {

bool is_separator(QChar c) {
#ifdef _WIN32
  return c == u'\\' || c == u'/';
#else
  return c == u'/';
#endif
}

}  // namespace

QString ProposeOutputName(const QString& infile) {
  for (qsizetype suba = infile.size(); suba >= 1; --suba) {
    const QChar c = infile.at(suba - 1);
    if (c == u'.') return infile.left(suba) + QStringLiteral("qrn");
    if (is_separator(c)) break;
  }
  return infile + QStringLiteral(".qrn");
}

}  // namespace demo
