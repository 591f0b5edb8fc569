/*
 * Implements the operations on the document tree: comparing and renumbering blocks, and gathering
 * text, links, reminders and asset sources. The gathering methods all go through for_each_block,
 * so their results come in its visiting order and include blocks nested in children and table
 * cells. Inline objects are found through the marks on a block's runs, and link_context turns the
 * text around links into pieces for doc_links. The trimming of titles for display stands apart and
 * works on plain UTF-8 text.
 */
#include "model/model.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace model {

bool operator==(const BlockKind& a, const BlockKind& b) {
  return a.variant() == b.variant();
}

bool operator==(const Block& a, const Block& b) {
  return a.id == b.id && a.kind == b.kind && a.text == b.text && a.align == b.align &&
         a.bg() == b.bg() && a.children == b.children && a.folded == b.folded;
}

const std::optional<ColorName>& Block::bg() const {
  // One shared empty value lets the method return a reference even when nothing is stored. A
  // reference to a stored colour can dangle once set_bg replaces or drops it.
  static const std::optional<ColorName> none;
  return bg_ ? *bg_ : none;
}

void Block::set_bg(std::optional<ColorName> bg) {
  // An empty optional is not stored, so a null bg_ is the one form of "no colour".
  if (bg)
    bg_ = Cow<std::optional<ColorName>>(std::move(bg));
  else
    bg_.reset();
}

Block Block::paragraph(std::string_view s) {
  Block b;
  b.text = RichText::plain(s);
  return b;
}

Block Block::with_children(Block b, std::vector<Block> children) {
  b.children = std::move(children);
  return b;
}

namespace {
// Follows the order of for_each_block: the block, its children, then table cells.
void renumber(Block& b) {
  b.id = next_id();
  for (Block& c : b.children) renumber(c);
  if (Table* t = b.kind.get_if<Table>())
    for (auto& row : t->rows)
      for (TableCell& cell : row)
        for (Block& c : cell.blocks) renumber(c);
}
}  // namespace

Block Block::fresh_ids() const {
  // The plain copy still has the old identities, so all of them must be replaced, nested ones
  // included; the source block stays unchanged.
  Block copy = *this;
  renumber(copy);
  return copy;
}

Document Document::make_default() {
  Document d;
  d.blocks.emplace_back();
  return d;
}

std::string Document::plain_text() const {
  std::string out;
  for_each_block([&](const Block& b) {
    // Blocks without text add no empty line: "a", "" and "b" give "a\nb".
    if (b.text.empty()) return;
    if (!out.empty()) out += '\n';
    out += b.text.plain_text();
  });
  return out;
}

namespace {
void append_plain(std::vector<LinkPiece>& ctx, std::string_view s) {
  // Joins neighbouring plain text into one piece; a new one starts only at the beginning or after
  // a link.
  if (ctx.empty() || ctx.back().doc_id) ctx.push_back(LinkPiece{});
  ctx.back().text.append(s);
}

std::vector<LinkPiece> link_context(const RichText& t) {
  std::vector<LinkPiece> ctx;
  for (const Span& s : t.spans()) {
    const Inline* obj = s.marks.object();
    if (obj) {
      if (const auto* link = obj->kind.get_if<InlineKind::DocLink>()) {
        ctx.push_back(LinkPiece{link->title, link->doc_id});
        continue;
      }
      if (const auto* math = obj->kind.get_if<InlineKind::Math>()) {
        append_plain(ctx, math->latex);
        continue;
      }
    }
    // substr throws when its start lies past the end of the text.
    if (s.start >= t.text.size()) break;
    std::string piece;
    std::string_view raw = std::string_view(t.text).substr(s.start, s.end - s.start);
    for (size_t i = 0; i < raw.size();) {
      // Objects other than links and formulas leave their placeholder in the text; its whole byte
      // sequence becomes one space, as does a line feed.
      if (raw.compare(i, OBJECT_CHAR.size(), OBJECT_CHAR) == 0) {
        piece += ' ';
        i += OBJECT_CHAR.size();
      } else {
        piece += raw[i] == '\n' ? ' ' : raw[i];
        ++i;
      }
    }
    append_plain(ctx, piece);
  }
  return ctx;
}
}  // namespace

std::vector<DocLink> Document::doc_links() const {
  std::vector<DocLink> out;
  size_t number = 0;
  for_each_block([&](const Block& b) {
    // Counted before any return, so blocks without links also take a number and it stays equal to
    // the visiting position.
    size_t here = number++;
    if (b.text.text.find(OBJECT_CHAR) == std::string::npos) return;
    std::optional<std::vector<LinkPiece>> ctx;
    // Duplicates are looked for only among this block's links: links to A, B and A give two
    // entries, but another block linking to A adds its own.
    size_t first = out.size();
    for (const Run& r : b.text.runs) {
      if (!r.marks.object()) continue;
      const auto* link = r.marks.object()->kind.get_if<InlineKind::DocLink>();
      if (!link) continue;
      bool seen = false;
      for (size_t i = first; i < out.size(); ++i)
        if (out[i].doc_id == link->doc_id) seen = true;
      if (seen) continue;
      // Built at the first link and copied for the block's later ones.
      if (!ctx) ctx = link_context(b.text);
      out.push_back(DocLink{link->doc_id, *ctx, here});
    }
  });
  return out;
}

std::vector<InlineReminder> Document::reminders() const {
  std::vector<InlineReminder> out;
  for_each_block([&](const Block& b) {
    for (const Run& r : b.text.runs)
      if (r.marks.object())
        if (const auto* rem = r.marks.object()->kind.get_if<InlineKind::Reminder>())
          out.push_back(*rem);
  });
  return out;
}

std::vector<std::string> Document::asset_sources() const {
  std::vector<std::string> out;
  for_each_block([&](const Block& b) {
    // An image's source is listed whatever its src_key, while files count only with "path".
    // Repeated sources stay in the list.
    if (const auto* img = b.kind.get_if<BlockKind::Image>()) out.push_back(img->src);
    if (const auto* file = b.kind.get_if<BlockKind::File>())
      if (file->src_key == "path") out.push_back(file->src);
    for (const Run& r : b.text.runs)
      if (r.marks.object())
        if (const auto* file = r.marks.object()->kind.get_if<InlineKind::File>())
          if (file->src_key == "path") out.push_back(file->src);
  });
  return out;
}

namespace {
// Decodes the code point at i (advancing i); invalid bytes count as one
// non-space character.
UChar32 next_cp(std::string_view s, size_t& i) {
  UChar32 c;
  int32_t pos = static_cast<int32_t>(i);
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, static_cast<int32_t>(s.size()), c);
  i = static_cast<size_t>(pos);
  return c;
}
}  // namespace

std::string display_title(std::string_view title) {
  // Until a visible character is found, start is the title's size and end is 0, so blank and empty
  // titles both meet start >= end. For " a b " start becomes 1 and end 4, which keeps the inner
  // space.
  size_t start = title.size(), end = 0;
  for (size_t i = 0; i < title.size();) {
    size_t at = i;
    UChar32 c = next_cp(title, i);
    if (c < 0 || !u_isUWhiteSpace(c)) {
      if (start == title.size()) start = at;
      end = i;
    }
  }
  if (start >= end) return "未命名文档";
  return std::string(title.substr(start, end - start));
}

}  // namespace model
