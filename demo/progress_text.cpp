#include "demo/progress_text.h"

#include <algorithm>
#include <cmath>

namespace demo {

QString time_left_text(double seconds) {
  if (seconds < 5) return QStringLiteral("a few seconds");
  // Below a minute and a half in steps of 5 s, rounded up: an estimate
  // that promises too little annoys more than one that promises too much.
  if (seconds < 90) return QStringLiteral("about %1 s").arg(static_cast<int>(std::ceil(seconds / 5) * 5));
  if (seconds < 3600) return QStringLiteral("about %1 min").arg(static_cast<int>(std::lround(seconds / 60)));
  const auto minutes = static_cast<long long>(std::lround(seconds / 60));
  return QStringLiteral("about %1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

QString progress_text(std::int64_t done, std::int64_t total, double seconds) {
  // A damaged container may pass its recorded size: it shows as all done.
  if (total <= 0 || done >= total) return QStringLiteral("100% done, finishing the output file");
  const std::int64_t clamped = std::max<std::int64_t>(done, 0);
  // Rounded down, so that 100% means every byte.
  const auto percent = static_cast<int>(clamped * 100 / total);
  QString text = QStringLiteral("%1% done").arg(percent);
  if (seconds >= 1.0 && clamped > 0 && clamped >= total / 50) {
    const double left = seconds * static_cast<double>(total - clamped) / static_cast<double>(clamped);
    text += QStringLiteral(", ") + time_left_text(left) + QStringLiteral(" left");
  }
  return text;
}

}  // namespace demo
