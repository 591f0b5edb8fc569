// Copy, cut and paste. Copy writes plain text with the copied blocks in the native
// markup as metadata; paste takes the first source that applies: that markup, HTML,
// the text read as Markdown, pictures.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <nlohmann/json.hpp>

#include "base/clipboard.h"
#include "base/localize.h"
#include "docxml/docxml.h"
#include "editor/view/editor.h"
#include "paste/html.h"
#include "store/json_read.h"

namespace editor::view {

namespace {

std::string_view trim(std::string_view s) {
  auto space_at_front = [&](std::string_view v) -> size_t {
    if (v.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(v[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (v.starts_with("\xC2\xA0")) return 2;       // U+00A0
    if (v.starts_with("\xE3\x80\x80")) return 3;   // U+3000
    return 0;
  };
  auto space_at_back = [&](std::string_view v) -> size_t {
    if (v.empty()) return 0;
    unsigned char c = static_cast<unsigned char>(v.back());
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (v.ends_with("\xC2\xA0")) return 2;
    if (v.ends_with("\xE3\x80\x80")) return 3;
    return 0;
  };
  while (size_t n = space_at_front(s)) s.remove_prefix(n);
  while (size_t n = space_at_back(s)) s.remove_suffix(n);
  return s;
}

// HTML that is only the plain text again (a word or a bare link from a web page): the
// text path reads it better.
bool html_is_plain_text(const std::vector<model::Block>& blocks, std::string_view text) {
  if (blocks.size() != 1) return false;
  const model::Block& b = blocks.front();
  if (b.kind.tag() != model::BlockKind::Tag::Paragraph || !b.children.empty()) return false;
  std::string_view trimmed = trim(text);
  if (b.text.text != trimmed) return false;
  for (const model::Span& s : b.text.spans()) {
    const model::Marks& m = s.marks;
    if (m.bold || m.italic || m.underline || m.strike || m.code || m.color() || m.bg() || m.object()) return false;
    if (m.link() && *m.link() != trimmed) return false;
  }
  return true;
}

std::optional<std::string> metadata_string(const std::optional<std::string>& metadata) {
  if (!metadata) return std::nullopt;
  nlohmann::json j = store::parse_json(*metadata);
  if (j.is_discarded() || !j.is_string()) return std::nullopt;
  return j.get<std::string>();
}

std::string_view extension_of(gui::ImageFormat f) {
  switch (f) {
    case gui::ImageFormat::Png: return "png";
    case gui::ImageFormat::Jpeg: return "jpg";
    case gui::ImageFormat::Gif: return "gif";
    case gui::ImageFormat::Webp: return "webp";
    case gui::ImageFormat::Bmp: return "bmp";
    case gui::ImageFormat::Tiff: return "tiff";
    case gui::ImageFormat::Svg: return "svg";
  }
  return "png";
}

// The pictures to store: TIFF becomes PNG (the library keeps no TIFF); SVG is left
// out when the clipboard offers another format.
std::vector<std::pair<std::string, std::string>> pictures_of(const std::vector<gui::ClipboardImage>& images,
                                                             size_t limit) {
  bool other_than_svg = false;
  for (const auto& img : images)
    if (img.format != gui::ImageFormat::Svg) other_than_svg = true;
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& img : images) {
    std::string bytes(reinterpret_cast<const char*>(img.bytes.data()), img.bytes.size());
    if (img.format == gui::ImageFormat::Svg && other_than_svg) continue;
    if (img.format == gui::ImageFormat::Tiff) {
      QImage q;
      if (bytes.size() <= limit * 4 &&
          q.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), "TIFF")) {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        q.save(&buf, "PNG");
        out.emplace_back(std::string(png.constData(), size_t(png.size())), "png");
        continue;
      }
    }
    out.emplace_back(std::move(bytes), std::string(extension_of(img.format)));
  }
  return out;
}

// Pictures of pasted blocks are stored by the features first; a block one refuses is left
// out. The message of the first refusal, if any.
std::string localize(std::vector<model::Block>& blocks, Features features) {
  std::vector<model::Block> kept;
  kept.reserve(blocks.size());
  std::string why;
  for (model::Block& b : blocks)
    if (std::all_of(features.begin(), features.end(), [&](Feature* f) { return f->keep_pasted(b, why); }))
      kept.push_back(std::move(b));
  blocks = std::move(kept);
  return why;
}

}  // namespace

bool looks_like_url(std::string_view s) {
  return s.find("://") != std::string_view::npos || s.starts_with("www.") ||
         (s.find('@') != std::string_view::npos && s.find('.') != std::string_view::npos);
}

std::optional<BlockId> Editor::selected_object() const {
  if (core_.selection().block_sel || core_.selection().cell_sel || !(core_.selection().anchor == core_.selection().head) || !core_.selection().head.block) return std::nullopt;
  if (core_.text_of(core_.selection().head.block) || !core_.block(*core_.selection().head.block)) return std::nullopt;
  return core_.selection().head.block;
}

bool Editor::copy_selection(Cx& cx) {
  model::Document copied;
  std::string text;
  if (core_.selection().cell_sel) {
    copied.blocks = core_.selected_cells_content();
    text = copied.plain_text();
  } else {
    // A caret on a picture (or another block without text) selects that block: it is copied
    // whole, as the block menu's copy does.
    const bool on_object = selected_object().has_value();
    if (!core_.selection().block_sel && core_.selection().anchor == core_.selection().head && !on_object) return false;
    copied.blocks = core_.selected_blocks_content();
    text = core_.selection().block_sel || on_object ? copied.plain_text() : core_.selected_text();
  }
  std::string markup = docxml::serialize(copied);
  gui::ClipboardItem item;
  item.entries.push_back(gui::ClipboardString{std::move(text), nlohmann::json(markup).dump()});
  cx.app().write_to_clipboard(std::move(item));
  return true;
}

void Editor::paste(bool plain, gui::Window& w, Cx& cx) {
  if (!focused(w)) {
    w.propagate();
    return;
  }
  std::optional<gui::ClipboardItem> item = cx.app().read_from_clipboard();
  // Some programs offer HTML alone, with no plain text beside it.
  std::optional<std::string> html_alone;
  if (!item || item->entries.empty()) {
    html_alone = ::clipboard::clipboard_html(cx.app());
    if (!html_alone) return;
    item.emplace();
  }
  std::optional<std::string> text = item->text();
  std::optional<std::string> meta = metadata_string(item->metadata());
  std::vector<gui::ClipboardImage> images = item->images();

  if (core_.selection().block_sel) {
    std::vector<BlockId> ids = core_.block_sel_ids();
    core_.clear_block_sel();
    if (!ids.empty()) core_.caret_to_end_of(ids.back());
  }
  bool rich = core_.selection().head.block && !core_.is_code(*core_.selection().head.block);

  std::vector<model::Block> own;
  if (meta) {
    auto doc = docxml::parse(*meta);
    // The reader fills a document without blocks with one empty paragraph.
    bool filler = doc && doc->blocks.size() == 1 && doc->blocks[0].kind.tag() == model::BlockKind::Tag::Paragraph &&
                  doc->blocks[0].text.empty() && doc->blocks[0].children.empty();
    if (doc && !doc->blocks.empty() && !filler) own = std::move(doc->blocks);
  }
  std::vector<model::Block> html;
  if (rich && !plain && own.empty()) {
    if (auto h = html_alone ? html_alone : ::clipboard::clipboard_html(cx.app())) html = paste::html_to_blocks(*h);
  } else if (html_alone) {
    // Where no blocks may go (the title, a code block, a plain paste) the HTML gives its text.
    text = paste::html_plain_text(*html_alone);
  }

  bool has_text = text && !text->empty();
  auto paste_pictures = [&] {
    std::optional<BlockId> previous;
    for (auto& [bytes, ext] : pictures_of(images, picture_limit())) {
      auto block = picture_block(bytes, ext);
      if (!block) continue;
      if (!*block) {
        toast_kind(ui::ToastKind::Error, settings::label(block->error()), cx);
        continue;
      }
      BlockId id = core_.insert_block(std::move(**block));
      BlockId after = core_.ensure_paragraph_after(id);
      // The next picture takes the place of the empty paragraph at the caret; the one
      // before it gets a paragraph of its own again, so each picture has one after it.
      if (previous) core_.ensure_paragraph_after(*previous);
      previous = id;
      core_.collapse({after, 0});
      changed(w, cx);
    }
  };

  if (plain) {
    if (has_text) core_.paste_markdown(*text);
  } else if (!own.empty()) {
    core_.paste_blocks(std::move(own));
  } else {
    bool use_html = false;
    if (!html.empty() && !(text && html_is_plain_text(html, *text))) {
      bool all_images = std::all_of(html.begin(), html.end(), [](const model::Block& b) {
        return b.kind.tag() == model::BlockKind::Tag::Image;
      });
      use_html = images.empty() || !all_images;
    }
    if (use_html) {
      // Pictures of the HTML are stored only now that its blocks are the ones pasted.
      const std::string refused = localize(html, features_);
      if (!refused.empty()) toast_kind(ui::ToastKind::Error, settings::label(refused), cx);
      core_.paste_blocks(std::move(html));
    } else if (has_text) {
      core_.paste_markdown(*text);
    } else {
      paste_pictures();
    }
  }

  if (core_.notice()) {
    toast_kind(ui::ToastKind::Error, settings::label(*core_.notice()), cx);
    core_.clear_notice();
  }
  menus_.slash_.reset();
  changed(w, cx);
}

}  // namespace editor::view
