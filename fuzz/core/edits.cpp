// Applies engine operations and pasted conversions chosen by the input to a
// document, then saves it as native text: the text must read back, write
// back to the very same text, and hold every text the document held.
//   The input is a list of operations: a byte picks one, the bytes after it
//   are its arguments; texts (typed, pasted HTML or Markdown) run to a 0 byte.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "docxml/docxml.h"
#include "docxml/xml_tokenizer.h"
#include "engine/core.h"
#include "markdown/paste_markdown.h"
#include "paste/html.h"

namespace {

using editor::core::Core;
using editor::core::DropPlace;
using editor::core::Pos;
using model::Block;
using K = model::BlockKind;

// Turns one byte string into a run of edits on a fixed starting document, then checks that the
// result survives being saved and read back. The reader is shared by every helper, so each pick of
// an operation, block, position or text moves the same cursor on, and the order of reads decides
// what an input means. Once the bytes run out, numbers come back as 0 and texts as empty, so an
// operation cut short still gets arguments. The entry point builds the editor, applies operations
// one by one, and then compares the document with what its native text reads back as.
class Input {
 public:
  Input(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool done() const { return i_ >= n_; }
  // Takes one byte at most, so a result is below both mod and 256. With mod 0 or no bytes left it
  // returns 0 and the cursor stays where it is.
  std::size_t num(std::size_t mod) { return mod == 0 || done() ? 0 : p_[i_++] % mod; }
  // Bytes up to a 0 byte, as they come (for the converters).
  std::string bytes() {
    std::string s;
    while (!done() && p_[i_] != 0) s.push_back(static_cast<char>(p_[i_++]));
    // Steps over the closing 0 byte, or the next read would take it as an argument. A text cut off
    // by the end of the input has no such byte to skip.
    if (!done()) ++i_;
    return s;
  }
  // The same as text as typing and the clipboard give it: UTF-8, line ends
  // as line feeds.
  std::string text() {
    std::string s;
    // The raw bytes may not be valid UTF-8, so they are repaired before the text reaches an
    // operation.
    docxml::append_utf8_lossy(bytes(), s);
    // Carriage returns are replaced one for one, so "\r\n" becomes two line feeds.
    for (char& c : s)
      if (c == '\r') c = '\n';
    return s;
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t i_ = 0;
};

Block of(K kind, std::string_view s = "", std::vector<Block> kids = {}) {
  Block b(std::move(kind), model::RichText::plain(s));
  b.children = std::move(kids);
  return b;
}

// Fills each cell with a paragraph naming its row and column, such as "c01" for row 0, column 1,
// so cell texts differ and a lost or swapped one shows up in the final comparison. There is one
// width per column.
Block table_of(std::size_t rows, std::size_t cols) {
  model::Table t;
  t.widths.assign(cols, 100.0f);
  for (std::size_t r = 0; r < rows; ++r) {
    std::vector<model::TableCell> row;
    for (std::size_t c = 0; c < cols; ++c) {
      model::TableCell cell;
      cell.blocks.push_back(Block::paragraph("c" + std::to_string(r) + std::to_string(c)));
      row.push_back(std::move(cell));
    }
    t.rows.push_back(std::move(row));
  }
  t.header_rows = 1;
  return of(K{std::move(t)});
}

// Builds the same document for every input, with nested children, a table, a grid, code and an
// image, so even the first operation can land inside a container.
model::Document start() {
  model::Document d;
  d.title = model::RichText::plain("Title");
  K::Callout callout;
  callout.emoji = "!";
  d.blocks.push_back(of(K::Heading{1, false}, "Intro"));
  d.blocks.push_back(Block::paragraph("alpha"));
  d.blocks.push_back(of(K::Bulleted{}, "item", {Block::paragraph("kid")}));
  d.blocks.push_back(of(K::Quote{}, "", {Block::paragraph("quoted")}));
  d.blocks.push_back(of(callout, "", {Block::paragraph("note")}));
  d.blocks.push_back(table_of(2, 2));
  d.blocks.push_back(of(K::Grid{}, "", {of(K::Column{0.5f}, "", {Block::paragraph("left")}),
                                        of(K::Column{0.5f}, "", {Block::paragraph("right")})}));
  d.blocks.push_back(of(K::Code{}, "int x;"));
  d.blocks.push_back(of(K::Image{"src", "a.png", {}, {}, {}, {}}));
  d.blocks.push_back(Block::paragraph("end"));
  return d;
}

// Lists blocks parent first, then children, then table cell contents. The pointers aim into the
// given vectors, so they hold only until the next edit.
void all_blocks(const std::vector<Block>& bs, std::vector<const Block*>& out) {
  for (const Block& b : bs) {
    out.push_back(&b);
    all_blocks(b.children, out);
    if (const auto* t = b.kind.get_if<model::Table>())
      for (const auto& row : t->rows)
        for (const auto& cell : row) all_blocks(cell.blocks, out);
  }
}

// Returns id 0 if the document has no blocks. The pick uses a single byte, so only the first 256
// blocks in the list can be chosen.
model::BlockId any_block(Core& c, Input& in) {
  std::vector<const Block*> bs;
  all_blocks(c.blocks(), bs);
  return bs.empty() ? 0 : bs[in.num(bs.size())]->id;
}

std::vector<model::BlockId> some_blocks(Core& c, Input& in) {
  std::vector<model::BlockId> ids;
  // Gives one to three ids: a byte of 5 leaves 2, so three are picked. The same block may come up
  // more than once, and a parent may come with its own child.
  for (std::size_t n = 1 + in.num(3); n-- > 0;) ids.push_back(any_block(c, in));
  return ids;
}

Pos any_pos(Core& c, Input& in) {
  auto units = c.units();
  const auto& u = units[in.num(units.size())];
  // The offset is 0 to 15 whatever the length of the unit's text, so it can lie past the end;
  // callers run fix_selection after setting it.
  return Pos{u.block, in.num(16)};
}

K any_kind(Input& in) {
  switch (in.num(9)) {
    case 0: return K::Paragraph{};
    // Levels run from 1 to 9: a byte of 13 leaves 4, which gives level 5.
    case 1: return K::Heading{static_cast<uint8_t>(1 + in.num(9)), false};
    case 2: return K::Bulleted{};
    case 3: return K::Numbered{};
    case 4: return K::Checkbox{};
    case 5: return K::Code{};
    case 6: return K::Quote{};
    case 7: {
      K::Callout callout;
      callout.emoji = "*";
      return callout;
    }
    default: return K::Divider{};
  }
}

Block any_new_block(Input& in) {
  switch (in.num(5)) {
    case 0: return table_of(1 + in.num(3), 1 + in.num(3));
    case 1: return of(K::Grid{}, "", {of(K::Column{0.5f}, "", {Block::paragraph("l")}),
                                      of(K::Column{0.5f}, "", {Block::paragraph("r")})});
    case 2: return of(K::Image{"src", "b.png", {}, {}, {}, {}});
    case 3: return of(K::Divider{});
    default: return Block::paragraph("new");
  }
}

void apply(Core& c, Input& in) {
  // The byte is reduced modulo the number of operations: 200 leaves 4, a backspace. Adding an
  // operation means raising 28 as well, which changes what existing inputs do.
  switch (in.num(28)) {
    case 0: c.clear_block_sel(); c.clear_cell_sel(); c.collapse(any_pos(c, in)); c.fix_selection(); break;
    case 1: c.clear_block_sel(); c.clear_cell_sel(); c.set_anchor(any_pos(c, in)); c.set_head(any_pos(c, in)); c.fix_selection(); break;
    case 2: c.insert_text(in.text()); break;
    case 3: c.enter(); break;
    case 4: c.backspace(); break;
    case 5: c.delete_forward(); break;
    case 6: c.indent(); break;
    case 7: c.outdent(); break;
    case 8: c.turn_into(c.selected_blocks(), any_kind(in)); break;
    case 9: c.toggle_turn_into(some_blocks(c, in), any_kind(in)); break;
    case 10: c.unwrap_container(some_blocks(c, in)); break;
    case 11: {
      std::size_t which = in.num(6);
      // The test and the setter both capture the same pick, so they act on the same mark; 5 stands
      // for the link.
      c.toggle_mark([which](const model::Marks& m) { return which == 0 ? m.bold : which == 1 ? m.italic : which == 2 ? m.underline : which == 3 ? m.strike : which == 4 ? m.code : m.link().has_value(); },
                    [which](model::Marks& m, bool on) {
                      switch (which) {
                        case 0: m.bold = on; break;
                        case 1: m.italic = on; break;
                        case 2: m.underline = on; break;
                        case 3: m.strike = on; break;
                        case 4: m.code = on; break;
                        default: m.set_link(on ? std::optional<std::string>("https://x.io/`a") : std::nullopt);
                      }
                    });
      break;
    }
    case 12: c.insert_equation(in.text()); break;
    // HTML goes in as raw bytes, while the Markdown and plain text pastes below get repaired text.
    case 13: c.paste_blocks(paste::html_to_blocks(in.bytes())); break;
    case 14: c.paste_markdown(in.text()); break;
    case 15: c.paste_text(in.text()); break;
    case 16: c.insert_block(any_new_block(in)); break;
    case 17: c.move_blocks(some_blocks(c, in), any_block(c, in), static_cast<DropPlace>(in.num(3))); break;
    case 18: c.undo(); break;
    case 19: c.redo(); break;
    case 20: c.select_block(any_block(c, in)); break;
    case 21: c.select_all(); break;
    case 22: c.delete_selected_blocks(); break;
    case 23: c.paste_blocks(c.selected_blocks_content()); break;
    case 24: {
      std::vector<Block> bs;
      bs.push_back(any_new_block(in));
      c.insert_blocks_at(std::move(bs), any_block(c, in), static_cast<DropPlace>(in.num(3)));
      break;
    }
    case 25: c.add_column(any_block(c, in), in.num(4)); break;
    case 26: {
      static const char* const prefixes[] = {"> ", "- ", "1. ", "# ", "[] ", "```"};
      // The array's own size bounds the pick, so a prefix can be added without touching this line.
      c.insert_text(prefixes[in.num(std::size(prefixes))]);
      c.markdown_block_shortcut();
      c.markdown_enter_shortcut();
      break;
    }
    default: c.move_block(any_block(c, in), any_block(c, in), in.num(2)); break;
  }
}

// The texts of a document's blocks in order, as the native text keeps them
// (carriage returns of inline text are not kept).
void texts(const std::vector<Block>& bs, std::vector<std::string>& out) {
  for (const Block& b : bs) {
    if (b.kind.is_text() && !b.text.empty()) {
      std::string t = b.text.text;
      // Only code blocks keep carriage returns. A text made up of nothing else ends up empty and
      // is left out, hence the second check for emptiness.
      if (b.kind.tag() != K::Tag::Code) std::erase(t, '\r');
      if (!t.empty()) out.push_back(std::move(t));
    }
    texts(b.children, out);
    if (const auto* t = b.kind.get_if<model::Table>())
      for (const auto& row : t->rows)
        for (const auto& cell : row)
          if (!cell.is_covered()) texts(cell.blocks, out);
  }
}

[[noreturn]] void fail(const char* what, const std::string& a, const std::string& b = {}) {
  std::fprintf(stderr, "%s\n--- written\n%s\n--- other\n%s\n", what, a.c_str(), b.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  // A clock that never moves: the same input always edits the same way.
  Core c(start(), [] { return editor::core::Instant{}; });
  // Each round reads at least the operation byte, so the loop ends with the input or after 256
  // operations.
  for (int ops = 0; !in.done() && ops < 256; ++ops) apply(c, in);

  std::string saved = docxml::serialize(c.document());
  auto back = docxml::parse(saved);
  if (!back) fail("saved text does not read", saved, back.error());
  std::string again = docxml::serialize(*back);
  if (again != saved) fail("saved text reads as another document", saved, again);
  // A stable text is not enough: had the first write dropped a block, both written texts would
  // lack it and still agree. Comparing the lists of texts catches that, including changes in order
  // or number.
  std::vector<std::string> before, after;
  texts(c.blocks(), before);
  texts(back->blocks, after);
  if (before != after) {
    std::string a, b;
    for (const auto& t : before) a += t + "\n";
    for (const auto& t : after) b += t + "\n";
    fail("texts lost in saving", a, b);
  }
  return 0;
}
