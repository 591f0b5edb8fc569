// Markdown as files: reading a file's text into a document, the front matter
// at the top of a file, and image sources relative to the file's folder.

#include <system_error>

#include "markdown/markdown.h"
#include "markdown/text.h"

namespace markdown {

namespace fs = std::filesystem;

namespace {

// Returns -1 for anything but a hex digit, which percent_decode takes as a sign to keep the "%" as
// text.
int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void resolve_in(std::vector<model::Block>& blocks, const fs::path* base, int depth);

// Rewrites image sources in place, then descends into child blocks and table cells. Run it once
// per document: a second pass would decode "%2520" past "%20" to a space and join a relative base
// twice.
void resolve_block(model::Block& b, const fs::path* base, int depth) {
  if (auto* img = b.kind.get_if<model::BlockKind::Image>()) {
    const std::string& src = img->src;
    if (src.find("://") != std::string::npos) {
      if (src.starts_with("file://")) img->src = text::to_valid_utf8(percent_decode(src.substr(7)));
    } else if (!src.starts_with("data:")) {
      std::string decoded = percent_decode(src);
      // Joining with "/" lets an absolute path replace the base. With a null base the source is
      // only decoded.
      img->src = text::to_valid_utf8(base ? (*base / fs::path(decoded)).string() : decoded);
    }
  }
  resolve_in(b.children, base, depth + 1);
  if (auto* t = b.kind.get_if<model::Table>())
    for (auto& row : t->rows)
      for (auto& cell : row) resolve_in(cell.blocks, base, depth + 1);
}

void resolve_in(std::vector<model::Block>& blocks, const fs::path* base, int depth) {
  if (depth > 256) return;  // documents from outside are bounded far below this
  for (auto& b : blocks) resolve_block(b, base, depth);
}

}  // namespace

// Both views point into the caller's text and together cover it. The first is empty when there is
// no opening "---" line or no closing one, so an unclosed block stays in the body.
std::pair<std::string_view, std::string_view> front_matter(std::string_view text) {
  std::size_t pos;
  if (text.starts_with("---\n"))
    pos = 4;
  else if (text.starts_with("---\r\n"))
    pos = 5;
  else
    return {text.substr(0, 0), text};
  while (pos < text.size()) {
    std::size_t e = text.find('\n', pos);
    std::size_t line_end = e == std::string_view::npos ? text.size() : e + 1;
    std::string_view line = text.substr(pos, line_end - pos);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
      line.remove_suffix(1);
    pos = line_end;
    // Trailing blanks are already stripped, so "--- \r\n" closes too, but an indented "---" does
    // not. Empty lines after it go with the front matter.
    if (line == "---") {
      while (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n')) ++pos;
      return {text.substr(0, pos), text.substr(pos)};
    }
  }
  return {text.substr(0, 0), text};
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must exist, so a trailing "%4" is copied unchanged.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  // One bad sequence undoes all decoding: "a%20%FF" comes back exactly as given.
  if (!text::valid_utf8(out)) return std::string(s);
  return out;
}

void resolve_images(std::vector<model::Block>& blocks, const fs::path& base) { resolve_in(blocks, &base, 0); }

void resolve_sources(std::vector<model::Block>& blocks, const std::optional<fs::path>& base) {
  resolve_in(blocks, base ? &*base : nullptr, 0);
}

model::Document parse_file(std::string_view text, std::string_view title, const std::optional<fs::path>& base) {
  // Byte order marks go first, because front_matter looks for "---" at the very first byte.
  std::string_view body = front_matter(text::skip_boms(text)).second;
  paste::MdOptions o;
  o.file_mode = true;
  o.image_captions = true;
  model::Document doc;
  doc.blocks = paste::markdown_to_blocks(body, o);
  resolve_sources(doc.blocks, base);
  // An empty file still yields one empty paragraph.
  if (doc.blocks.empty()) doc.blocks.push_back(model::Block::paragraph(""));
  doc.title = model::RichText::plain(text::to_valid_utf8(title));
  return doc;
}

}  // namespace markdown
