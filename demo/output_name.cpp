/*
 * Turns file names into names for the output box, in two independent ways. One scans an input path
 * backwards for its last extension and swaps or adds the suffix; the other decodes a name's bytes
 * and spells out in brackets what could not be seen. Both work on text alone and never touch the
 * disk.
 */
#include "demo/output_name.h"

#include <QChar>
#include <QFile>
#include <QStringDecoder>

#include "demo/edit_limits.h"

namespace demo {

namespace {

bool is_separator(QChar c) {
#ifdef _WIN32
  return c == u'\\' || c == u'/';
#else
  return c == u'/';
#endif
}

bool needs_escape(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The cut keeps the full stop: "notes.txt" gives "notes." plus "qrn", while "a.b/c" stops at the
// slash and gives "a.b/c.qrn".
QString ProposeOutputName(const QString& infile) {
  for (qsizetype suba = infile.size(); suba >= 1; --suba) {
    const QChar c = infile.at(suba - 1);
    if (c == u'.') return infile.left(suba) + QStringLiteral("qrn");
    if (is_separator(c)) break;
  }
  return infile + QStringLiteral(".qrn");
}

QString VisibleFileName(const std::string& local, QStringList* escaped) {
  // This system's names are decoded byte by byte where they are no UTF-8
  // (a Windows code page): a byte that decodes to nothing is escaped by
  // its value instead of being replaced.
  QString out;
  // A null `escaped` is allowed: the name is still escaped, but nothing is listed.
  auto note = [&](const QString& what) {
    if (escaped && !escaped->contains(what)) escaped->append(what);
  };
  QStringDecoder decode(QStringDecoder::System, QStringDecoder::Flag::Stateless);
  const QString text = decode(QByteArray::fromStdString(local));
  // One undecodable byte sends the whole name down this path; a byte 0x1B comes out as "[0x1B]".
  if (decode.hasError()) {
    for (const char ch : local) {
      const QString one = QFile::decodeName(QByteArray(1, ch));
      if (one.size() == 1 && one.at(0) != QChar::ReplacementCharacter && !needs_escape(one.at(0).unicode())) {
        out += one;
      } else {
        const QString value =
            QStringLiteral("0x") +
            QStringLiteral("%1").arg(static_cast<unsigned char>(ch), 2, 16, QChar(u'0')).toUpper();
        out += u'[' + value + u']';
        note(value);
      }
    }
    return out;
  }
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text.at(i).unicode();
    qsizetype n = 1;
    // A surrogate pair is judged as one code point; an unpaired half stays alone and is escaped by
    // its category.
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
      n = 2;
    }
    if (needs_escape(c)) {
      out += u'[' + code_point(c) + u']';
      note(code_point(c));
    } else {
      out += text.mid(i, n);
    }
    i += n - 1;
  }
  return out;
}

}  // namespace demo
