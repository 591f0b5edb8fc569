/*
 * Formats the figures of the document-information popover and builds the text its counts are taken
 * from.
 */
#include "export/docinfo.h"

#include <cstdio>

#include "base/localize.h"
#include "model/time.h"

namespace docinfo {

std::string format_size(uint64_t bytes) {
  struct Unit {
    uint64_t below;
    double div;
    const char* suffix;
  };
  static constexpr Unit UNITS[] = {
      {1ull << 20, 1024.0, "KB"},
      {1ull << 30, 1048576.0, "MB"},
  };
  char buf[64];
  if (bytes < 1024) {
    std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(bytes));
    return buf;
  }
  // The unit is chosen from the exact byte count and rounding comes after: 1536 gives "1.50 KB",
  // while 1048575 is still below the first bound and gives "1024.00 KB".
  for (const Unit& u : UNITS) {
    if (bytes < u.below) {
      std::snprintf(buf, sizeof buf, "%.2f %s", static_cast<double>(bytes) / u.div, u.suffix);
      return buf;
    }
  }
  std::snprintf(buf, sizeof buf, "%.2f GB", static_cast<double>(bytes) / 1073741824.0);
  return buf;
}

std::string date_text(int64_t unix_secs, bool english) {
  return settings::dated("file info\004y年M月d日", timeutil::civil(unix_secs), english);
}

std::string counted_text(const model::Document& doc) {
  std::string s = doc.title.text;
  // Keeps the title's last word from running into the first word of the body.
  s += '\n';
  s += doc.plain_text();
  return s;
}

}  // namespace docinfo
