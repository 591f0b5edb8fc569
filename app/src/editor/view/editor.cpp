#include "editor/view/editor.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "editor/view/slash.h"
#include "base/utf16.h"

namespace editor::view {

namespace {

// The menu's trigger text: "/" or "、" for the slash menu, "@" or "＠" for mentions.
bool trigger_is(std::string_view t, bool slash) {
  return slash ? (t == "/" || t == "、") : (t == "@" || t == "＠");
}

// The common conditions of both trigger menus; the query text when the menu may stay.
std::optional<std::string_view> trigger_query(const core::Core& c, const TriggerMenu& m, bool slash) {
  if (c.selection().block_sel || !(c.selection().anchor == c.selection().head) || c.selection().head.block != std::optional<BlockId>(m.block)) return std::nullopt;
  const model::RichText* rt = c.text_of(m.block);
  std::string_view t = rt ? std::string_view(rt->text) : std::string_view();
  size_t caret = c.selection().head.offset;
  if (!(m.query <= caret && caret <= t.size() && m.trigger <= m.query)) return std::nullopt;
  if (!is_boundary(t, m.trigger) || !is_boundary(t, m.query) || !is_boundary(t, caret)) return std::nullopt;
  if (!trigger_is(t.substr(m.trigger, m.query - m.trigger), slash)) return std::nullopt;
  return t.substr(m.query, caret - m.query);
}

void clamp_highlight(TriggerMenu& m, size_t matches) {
  m.highlight = matches == 0 ? 0 : std::min<uint64_t>(m.highlight, matches - 1);
}

}  // namespace

size_t Slots::next_id() {
  static std::atomic<size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

bool mark_of(const model::Marks& m, uint8_t index) {
  switch (index) {
    case MARK_BOLD: return m.bold;
    case MARK_ITALIC: return m.italic;
    case MARK_UNDERLINE: return m.underline;
    case MARK_STRIKE: return m.strike;
    case MARK_CODE: return m.code;
    default: return false;
  }
}

void set_mark(model::Marks& m, uint8_t index, bool on) {
  switch (index) {
    case MARK_BOLD: m.bold = on; break;
    case MARK_ITALIC: m.italic = on; break;
    case MARK_UNDERLINE: m.underline = on; break;
    case MARK_STRIKE: m.strike = on; break;
    case MARK_CODE: m.code = on; break;
    default: break;
  }
}

Editor::Editor(model::Document doc, store::PageWidth width, Features features, gui::Window& window, Cx& cx)
    : core_(std::move(doc)), window_id_(window.id()), features_(features) {
  settings_.page_width = width;
  focus_ = cx.app().focus_handle();
  restart_blink(window, cx);
  for (Feature* f : features_) f->start(*this, window, cx);
  prepare_history(cx);
}

namespace {

// Below this many top-level blocks the first key's copy takes a few milliseconds at most.
constexpr size_t kPrepareFrom = 5000;
// About a millisecond of copying a part, on memory touched for the first time.
constexpr uint64_t kPreparePart = 1 << 20;
// The document's own frames come first.
constexpr std::chrono::milliseconds kPrepareAfter{100};

}  // namespace

void Editor::prepare_history(Cx& cx) {
  history_task_ = gui::Task();
  if (core_.blocks().size() < kPrepareFrom) return;
  history_task_ = cx.spawn_after(kPrepareAfter, [](Editor& ed, Cx& c) { ed.prepare_history_part(c); });
}

void Editor::prepare_history_part(Cx& cx) {
  // Reading mode makes no undo steps.
  if (read_only_ || core_.prepare_history(kPreparePart)) return;
  // Input waiting to be handled goes first.
  history_task_ = cx.spawn_after(std::chrono::milliseconds(0), [](Editor& ed, Cx& c) { ed.prepare_history_part(c); });
}

gui::AnyElement Editor::render(gui::Window& window, Cx& cx) {
  for (Feature* f : features_)
    if (auto page = f->render(*this, window, cx)) return std::move(*page);
  return gui::AnyElement(gui::div());
}

bool Editor::guard(const gui::Window& window) const {
  for (const Feature* f : features_)
    if (f->holds_keys(*this)) return false;
  return focused(window);
}

bool Editor::feature_key(FeatureKey key, gui::Window& window, Cx& cx) {
  for (Feature* f : features_)
    if (f->key(*this, key, window, cx)) return true;
  return false;
}

bool Editor::menu_key(ListKey key, gui::Window& window, Cx& cx) {
  for (Feature* f : features_)
    if (f->list_key(*this, key, window, cx)) return true;
  return false;
}

void Editor::changed(gui::Window& window, Cx& cx, bool reveal) {
  // A composition stands in for text at the caret it was composed at: an edit of the document
  // or a caret move since then ends it (the window then resets the input method).
  if (marked_ && (marked_->version != core_.version() || !(marked_->anchor == core_.selection().anchor) ||
                  !(marked_->head == core_.selection().head) || core_.selection().block_sel))
    marked_.reset();
  core_.settle();
  core_.reveal_caret();
  if (core_.changed()) {
    handles_hidden_ = true;
    report_change(cx);
    for (Feature* f : features_) f->changed(*this, cx);
  }
  if (!core_.selection().block_sel && core_.selection().head.block) folded_code_.erase(*core_.selection().head.block);

  if (menus_.slash_) {
    auto q = trigger_query(core_, *menus_.slash_, true);
    bool keep = q && !q->ends_with("  ") && !looks_like_url(*q);
    if (!keep) menus_.slash_.reset();
    else clamp_highlight(*menus_.slash_, menus::slash_results(*this).size());
  }
  if (menus_.mention_) {
    auto q = trigger_query(core_, *menus_.mention_, false);
    bool keep = q && q->find('\n') == std::string_view::npos && char_count(*q) <= 40;
    // The number of matching documents, from the feature that lists them.
    auto count = [this] {
      for (const Feature* f : features_)
        if (auto n = f->mention_matches(*this)) return *n;
      return size_t{0};
    };
    std::optional<size_t> matches;
    if (keep && !q->empty() && q->back() == ' ') {
      matches = count();
      keep = *matches > 0;
    }
    if (!keep) {
      menus_.mention_.reset();
    } else {
      if (!matches) matches = count();
      clamp_highlight(*menus_.mention_, *matches);
    }
  }

  if (reveal) reveal_pending_ = true;
  restart_blink(window, cx);
  cx.notify();
}

void Editor::report_change(Cx& cx) {
  core_.take_changed();
  // Reading mode refuses a change here, where every change passes on its way out.
  for (Feature* f : features_)
    if (f->refuse_change(*this, cx)) return;
  cx.emit(EditorEvent{EditorEvent::Changed{core_.document().title.plain_text(), &core_}});
}

void Editor::escape(gui::Window& window, Cx& cx) {
  if (!focused(window)) {
    window.propagate();
    return;
  }
  // Closing a menu or a panel leaves the caret as it was: the page keeps its place (a cover
  // added from its panel stays in view).
  const bool menu = menus_.mention_ || menus_.slash_ || menus_.overlay_;
  for (Feature* f : features_)
    if (f->escape(*this, menu, window, cx)) return;
  if (menus_.mention_) {
    menus_.mention_.reset();
  } else if (menus_.slash_ || menus_.overlay_) {
    menus_.slash_.reset();
    menus_.overlay_.reset();
  } else if (read_only_) {
    core_.set_anchor(core_.selection().head);
  } else if (core_.selection().cell_sel) {
    core_.clear_cell_sel();
  } else if (core_.selection().block_sel) {
    core_.clear_block_sel();
  } else {
    core_.select_block(core_.selection().head.block);
  }
  toolbar_hidden_ = true;
  changed(window, cx, !menu);
}

void Editor::receive_document(core::Core source, Cx& cx) {
  core_.receive(std::move(source));
  marked_.reset();
  menus_.overlay_.reset();
  menus_.slash_.reset();
  prepare_history(cx);
  for (Feature* f : features_) f->received(*this, cx);
  cx.notify();
}

void Editor::receive_file_title(std::string_view title, Cx& cx) {
  core_.receive_file_title(title);
  for (Feature* f : features_) f->retitled(*this);
  cx.notify();
}

void Editor::set_title(std::string_view title, Cx& cx) {
  if (!core_.set_title(title)) return;
  for (Feature* f : features_) f->retitled(*this);
  report_change(cx);
  cx.notify();
}

void Editor::set_sub_pages(std::vector<SubPage> pages, Cx& cx) {
  if (pages == sub_pages_) return;
  sub_pages_ = std::move(pages);
  cx.notify();
}

void Editor::toast_kind(ui::ToastKind kind, std::string message, Cx& cx) {
  toast_ = Toast{kind, std::move(message), cx.app().now()};
  cx.emit(EditorEvent{EditorEvent::Toast{}});
  // The fade starts then; the page removes the toast once it has run out.
  toast_task_ = cx.spawn_after(std::chrono::milliseconds(2700), [](Editor&, Cx& c) { c.notify(); });
  cx.notify();
}

}  // namespace editor::view
