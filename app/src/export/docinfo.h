#pragma once
// Word and character counts, byte sizes and dates of the document-information popover.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/counts.h"
#include "model/model.h"

namespace docinfo {

// The counts live in base/, where the editor's selection badge reaches them too.
using counts::blocks_word_count;
using counts::char_count;
using counts::word_count;

// "512 B", "1.50 KB", "1024.00 KB", "1.00 MB", "2.00 GB" (powers of 1,024).
std::string format_size(uint64_t bytes);

// The local calendar date of Unix seconds: "2026年3月5日", or "2026-03-05" in English.
std::string date_text(int64_t unix_secs, bool english);

// The counted text of a document: its title, a line break, its plain text.
std::string counted_text(const model::Document& doc);

// The five figures of the popover, taken once when it opens.
struct Info {
  int64_t created = 0;   // Unix seconds
  int64_t modified = 0;  // Unix seconds
  int64_t words = 0;
  int64_t chars = 0;
  int64_t size = 0;  // bytes
  friend bool operator==(const Info&, const Info&) = default;
};

}  // namespace docinfo
