#pragma once
// The editor of one open document in one window: the engine, the caret's
// blink, the menus and panels, one slot per feature for that feature's own
// state, and the geometry the page recorded in its last frame.
//
// Every handler changes the engine and then runs the change step `changed`,
// which reports document changes to the workspace as EditorEvent::Changed.
// The operations are spread over the files of their features (editor/view/):
//   editor.cpp        construction, the change step, Escape, taking over state
//   actions.cpp       running the key table's actions
//   editor_keys.cpp   the key table, its default bindings, the listeners and their guard
//   caret.cpp         caret movement and page moves
//   input.cpp         the bridge to the input method
//   commands.cpp      editing commands
//   clipboard.cpp     copy, cut and paste
//   marks.cpp         marks, colours and callout styles
//   blink.cpp         caret blink and image picking
//   pointer.cpp       pointer selection and hover
//   gap.cpp           clicks in the gaps between blocks
//   block_drag.cpp    dragging blocks by their handles; drag_overlay.cpp draws it
//   captions.cpp      the caption fields of pictures and tables
// Feature states live in the editor's slots, each reached through its feature's header.
// The editor calls its features only through the hooks of feature.h, in the order of its list.
// The editor's own state is private: other code reads it through the accessors below and the
// small objects that group them (`menus()`, `settings()`, `interaction()`, `geometry()`),
// changes the engine through `edit()` and the rest through named calls and `run`; the page's
// renderer writes the page geometry through `page_writer()`; tests that need a state no
// command makes set it through `testing()`.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "editor/view/action.h"
#include "editor/view/feature.h"
#include "editor/view/menu.h"
#include "editor/view/slots.h"
#include "editor/view/types.h"
#include "engine/core.h"
#include "gui.h"
#include "list.h"
#include "richtext/text_layout.h"
#include "scroll.h"
#include "store/records.h"
#include "ui/toast.h"

namespace input {
class TextField;
enum class TextFieldEvent : uint8_t;
}

// Features the editor's commands name; their state lives in their slots, not here.
namespace editor::drag {
enum class Place : uint8_t;
struct DropTarget;
}  // namespace editor::drag
namespace editor::caption {
struct Entry;
}

namespace editor::view {

using model::BlockId;

// What the editor tells its workspace.
struct EditorEvent {
  // The document changed: its title now and the engine that holds it, so that the owner
  // need not ask the editor again. The engine is the editor's own, read while the event is
  // delivered.
  struct Changed {
    std::string title;
    const core::Core* engine = nullptr;
  };
  struct Save {};
  struct Search {
    std::string text;
  };
  struct Outline {
    bool shown = false;
  };
  struct Open {
    std::string id;
  };
  // The block is its depth-first position in the document, as document links
  // keep it (identities are not stable across loads).
  struct OpenAt {
    std::string id;
    size_t block = 0;
  };
  struct HideRefs {};
  struct Mode {
    bool read = false;
  };
  struct InfoRow {
    store::InfoRow flags;
  };
  struct Toast {};
  struct Duplicate {};

  std::variant<Changed, Save, Search, Outline, Open, OpenAt, HideRefs, Mode, InfoRow, Toast, Duplicate> v;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v);
  }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&v);
  }
};

// The slash menu and the mention menu.
struct TriggerMenu {
  BlockId block = 0;    // the block whose text holds the trigger
  size_t trigger = 0;   // byte offset of the trigger character
  size_t query = 0;     // just after the trigger; the query runs to the caret
  uint64_t highlight = 0;

  bool operator==(const TriggerMenu&) const = default;
};

// The menus and floating panels the editor has open (at most one of each kind) and the
// scroll handles their lists track. Features open, change and close them; Escape and the
// editor's commands close them.
class Menus {
 public:
  // The block menu or a floating panel.
  const std::optional<Menu>& menu() const { return overlay_; }
  // Opens a menu or panel in place of the open one.
  void open_menu(const Menu& m) { overlay_ = m; }
  void close_menu() { overlay_.reset(); }
  // The open menu's highlighted row or emoji (its `a`).
  void highlight_menu_row(uint64_t row) {
    if (overlay_) overlay_->a = row;
  }
  // Opens a submenu of the open block menu; 0 closes it.
  void open_submenu(uint8_t sub) {
    if (overlay_) overlay_->sub = sub;
  }
  const std::optional<TriggerMenu>& slash() const { return slash_; }
  void open_slash(const TriggerMenu& m) { slash_ = m; }
  void close_slash() { slash_.reset(); }
  void highlight_slash_row(uint64_t row) {
    if (slash_) slash_->highlight = row;
  }
  const std::optional<TriggerMenu>& mention() const { return mention_; }
  void open_mention(const TriggerMenu& m) { mention_ = m; }
  void close_mention() { mention_.reset(); }
  void highlight_mention_row(uint64_t row) {
    if (mention_) mention_->highlight = row;
  }
  // The scroll handles the lists track: a menu's list, a panel's list (also the mention
  // list) and the emoji grid.
  const gui::ScrollHandle& menu_scroll() const { return menu_scroll_; }
  const gui::ScrollHandle& panel_scroll() const { return panel_scroll_; }
  const gui::ScrollHandle& emoji_scroll() const { return emoji_scroll_; }
  void scroll_menu_to_top() { menu_scroll_.scroll_to_top(); }
  void scroll_menu_to_item(size_t element) { menu_scroll_.scroll_to_item(element); }
  void scroll_panel_to_item(size_t element) { panel_scroll_.scroll_to_item(element); }
  void scroll_emoji_to(float distance) { emoji_scroll_.set_offset({0, -distance}); }

 private:
  friend class Editor;
  std::optional<TriggerMenu> slash_;
  std::optional<TriggerMenu> mention_;
  std::optional<Menu> overlay_;
  gui::ScrollHandle menu_scroll_;
  gui::ScrollHandle panel_scroll_;  // a panel list; also the mention list
  gui::ScrollHandle emoji_scroll_;
};

// The input method's marked (composition) text. It is shown in place of start..end of its
// caret stop's text but is not part of the document: saving, undo, search and everything that
// reads the document see the text without it, until the input method commits.
struct Marked {
  std::optional<BlockId> block;  // none = the title
  size_t start = 0;
  size_t end = 0;  // the text it stands in for (the selection the commit replaces)
  std::string text = {};
  // The input method's caret or selection, byte offsets into `text`.
  size_t sel_start = 0, sel_end = 0;
  // The caret and document version it was composed at: any other ends it.
  core::Pos anchor = {}, head = {};
  uint64_t version = 0;

  bool operator==(const Marked&) const = default;
  // A byte offset of the stop's text in the text as shown, and back; offsets in start..end
  // fall on the input method's caret.
  size_t shown(size_t offset) const {
    if (offset < start) return offset;
    if (offset > end) return offset - (end - start) + text.size();
    return start + sel_end;
  }
  size_t unshown(size_t offset) const {
    if (offset <= start) return offset;
    if (offset >= start + text.size()) return offset - text.size() + (end - start);
    return start;
  }
};

// Another document of the same folder, shown by sub-page list blocks.
struct SubPage {
  std::string id;
  std::string title;
  std::optional<std::string> icon;

  bool operator==(const SubPage&) const = default;
};

// The editor's own toast.
struct Toast {
  ui::ToastKind kind = ui::ToastKind::Success;
  std::string message;
  gui::Instant shown_at{};
};

// A colour request for one of the two colour marks of a run.
struct ColorRequest {
  enum class Op : uint8_t { Leave, Clear, Set };
  Op op = Op::Leave;
  std::string name;

  static ColorRequest leave() { return {}; }
  static ColorRequest clear() { return {Op::Clear, {}}; }
  static ColorRequest set(std::string n) { return {Op::Set, std::move(n)}; }
};

// One choice of the callout panel.
struct CalloutChange {
  enum class Kind : uint8_t { TextColor, Border, Background, Theme, Reset };
  Kind kind = Kind::Reset;
  std::optional<model::ColorName> value;  // the colour; for Theme the base name

  static CalloutChange text_color(std::optional<model::ColorName> v) { return {Kind::TextColor, std::move(v)}; }
  static CalloutChange border(std::optional<model::ColorName> v) { return {Kind::Border, std::move(v)}; }
  static CalloutChange background(std::optional<model::ColorName> v) { return {Kind::Background, std::move(v)}; }
  static CalloutChange theme(model::ColorName n) { return {Kind::Theme, std::move(n)}; }
  static CalloutChange reset() { return {Kind::Reset, std::nullopt}; }
};

// The keys an open list menu may take first.
enum class ListKey : uint8_t { Up, Down, Left, Right, Enter, Other };

// Inline marks by index: bold, italic, underline, strikethrough, inline code.
inline constexpr uint8_t MARK_BOLD = 0, MARK_ITALIC = 1, MARK_UNDERLINE = 2, MARK_STRIKE = 3, MARK_CODE = 4;
bool mark_of(const model::Marks& m, uint8_t index);
void set_mark(model::Marks& m, uint8_t index, bool on);

// True for a text that looks like a web or mail address.
bool looks_like_url(std::string_view s);

using BoundsMap = std::unordered_map<BlockId, gui::Bounds>;

class Editor {
 public:
  using Event = EditorEvent;
  using Cx = gui::EntityCx<Editor>;

  // ---- the engine and the document's settings ----
  // The document, the caret and the selection, for reading.
  const core::Core& engine() const { return core_; }
  // The one way code outside the editor's commands changes the engine; it runs the change
  // step after, which reading mode's check follows as for every edit.
  core::Core& edit() { return core_; }
  // Reading mode; set_read_only switches it.
  bool reading() const { return read_only_; }
  // What reading mode keeps (editor/render/reading.cpp): the switch, the copy of the document
  // and the history as the mode found them.
  struct ReadingState {
    bool& on;
    std::optional<model::Document>& doc;
    std::deque<core::SnapshotPtr>& undo;
    std::vector<core::SnapshotPtr>& redo;
  };
  ReadingState reading_state() { return {read_only_, read_only_doc_, read_only_undo_, read_only_redo_}; }
  const std::vector<SubPage>& sub_pages() const { return sub_pages_; }
  struct DocTimes {
    uint64_t created = 0, modified = 0;
    bool operator==(const DocTimes&) const = default;
  };
  // How the workspace shows this document; it sets them, the page follows them.
  struct DocSettings {
    store::PageWidth page_width = store::PageWidth::Standard;
    // A Markdown document offers no rich styles.
    bool markdown = false;
    bool outline_shown = false;
    store::InfoRow info_row;
    // When the document was created and last written (seconds since the epoch), as the
    // library's index holds them; the information row shows them.
    DocTimes doc_times;
  };
  const DocSettings& settings() const { return settings_; }
  DocSettings& settings() { return settings_; }

  // ---- focus, caret and pointer ----
  const gui::FocusHandle& focus_handle() const { return focus_; }
  // What the caret and the pointer are doing, as the page shows it.
  struct Interaction {
    bool caret_visible;
    // The input method's composition.
    const std::optional<Marked>& marked;
    // A pointer selection is being dragged.
    bool selecting;
    const std::optional<BlockId>& hovered;
    // Typing hides the hover handles until the pointer moves.
    bool typing;
    bool toolbar_hidden;
    bool handles_hidden;
  };
  Interaction interaction() const {
    return {caret_visible_, marked_, selecting_, hovered_, typing_, toolbar_hidden_, handles_hidden_};
  }
  // What features change of it: the caret shown at once (a blink restarts from visible), the
  // composition dropped, the pointer selection ended, the hover cleared, typing ended, the
  // toolbar hidden.
  struct InteractionWriter {
    bool& caret_visible;
    std::optional<Marked>& marked;
    bool& selecting;
    std::optional<BlockId>& hovered;
    bool& typing;
    bool& toolbar_hidden;
  };
  InteractionWriter interaction_writer() {
    return {caret_visible_, marked_, selecting_, hovered_, typing_, toolbar_hidden_};
  }
  // A byte offset of a caret stop's text as shown, with a composition in place.
  size_t shown_offset(std::optional<BlockId> stop, size_t offset) const {
    return marked_ && marked_->block == stop ? marked_->shown(offset) : offset;
  }
  // A caret stop's text as shown: the composition in place of the text it stands in for.
  model::RichText shown_text(std::optional<BlockId> stop, const model::RichText& text) const;

  // ---- menus and floating panels (features open, change and close them) ----
  const Menus& menus() const { return menus_; }
  Menus& menus() { return menus_; }

  // ---- page geometry: the page's renderer writes it each frame (`page_writer()`), features
  // read it (`geometry()`) ----
  struct PageGeometry {
    const gui::ListState& list;
    const std::vector<render::Item>& items;
    const std::unordered_map<BlockId, std::string>& heading_numbers;
    const text::SharedLayouts& layouts;
    const std::shared_ptr<BoundsMap>& block_bounds;
    const std::shared_ptr<gui::Point>& origin;
    // A block, a find hit or the caret to scroll into view at the next frame.
    const std::optional<render::Reveal>& reveal;
    const std::unordered_set<BlockId>& folded_code;
    // The last fold toggle, which the triangle's turn follows.
    const std::optional<std::pair<BlockId, gui::Instant>>& fold_anim;
    const std::optional<std::pair<std::vector<BlockId>, gui::Instant>>& drop_flash;
    const render::Frame& frame;
    const render::PageLayout& page_layout;
    const render::PageState& page;
  };
  PageGeometry geometry() const {
    return {list_,       items_,     heading_numbers_, layouts_, block_bounds_, origin_, reveal_,
            folded_code_, fold_anim_, drop_flash_,      frame_,   page_layout_,  page_};
  }
  // What the page's renderer (editor/render/) writes as it draws a frame: the list and its
  // rows, the frame key, the heading numbers, the frame data, the reveal it consumes, the folds
  // of code blocks.
  struct PageWriter {
    gui::ListState& list;
    std::vector<render::Item>& items;
    std::optional<uint64_t>& frame_key;
    std::unordered_map<BlockId, std::string>& heading_numbers;
    render::Frame& frame;
    render::PageState& page;
    render::PageLayout& page_layout;
    // The change step's request to reveal the caret after the next frame, and the reveal due.
    bool& reveal_pending;
    std::optional<render::Reveal>& reveal;
    std::unordered_set<BlockId>& folded_code;
    std::optional<std::pair<BlockId, gui::Instant>>& fold_anim;

    void fold_code(BlockId block, bool folded) {
      if (folded) folded_code.insert(block);
      else folded_code.erase(block);
    }
  };
  PageWriter page_writer() {
    return {list_,        items_,          frame_key_, heading_numbers_, frame_,   page_,
            page_layout_, reveal_pending_, reveal_,    folded_code_,     fold_anim_};
  }
  // What features ask of the next frame: to bring a block, a find hit or the caret into view
  // (replacing a reveal still pending), or to stand a row at the top of the page.
  void request_reveal(const render::Reveal& reveal) { reveal_ = reveal; }
  void scroll_page_to(gui::ListOffset top) { list_.scroll_to(top); }

  // ---- remembered choices ----
  const std::string& last_lang() const { return last_lang_; }
  const std::pair<std::optional<model::ColorName>, std::optional<model::ColorName>>& last_colors() const {
    return last_colors_;
  }

  // ---- the toast and what the workspace asks ----
  const std::optional<Toast>& toast() const { return toast_; }
  // The workspace shows its own toast; one at a time.
  void hide_toast() {
    toast_.reset();
    toast_task_ = gui::Task();
  }
  // The interface language or the theme changed: text is laid out again, the open menu closes.
  void refresh_interface() {
    layouts_->clear();
    frame_key_.reset();
    menus_.overlay_.reset();
  }

  // ---- subscriptions ----
  // Subscriptions that live as long as the editor.
  void keep(gui::Subscription subscription) { subscriptions_.push_back(std::move(subscription)); }
  gui::WindowId window_id() const { return window_id_; }

  // ---- state tests look at, and set up where the program takes many steps to reach it ----
  struct Seen {
    const std::optional<float>& goal_x;
    const std::optional<std::string>& pressed_link;
    const std::optional<gui::Point>& gap_press;
    bool blinking;
    // The copy of the document reading mode restores; none while editing.
    const std::optional<model::Document>& reading_copy;
  };
  Seen testing() const { return {goal_x_, pressed_link_, gap_press_, blink_.has_value(), read_only_doc_}; }
  struct State {
    std::optional<float>& goal_x;
    std::optional<Marked>& marked;
    std::optional<BlockId>& hovered;
    bool& typing;
    bool& selecting;
    bool& toolbar_hidden;
    bool& handles_hidden;
    std::optional<model::Document>& read_only_doc;
    // The renderer's caches and counters of the last frames.
    render::PageState& page;
  };
  State testing() {
    return {goal_x_, marked_, hovered_, typing_, selecting_, toolbar_hidden_, handles_hidden_, read_only_doc_, page_};
  }

  // Builds the editor of a loaded document with its features and starts the caret blink.
  // Nothing is emitted during construction.
  Editor(model::Document doc, store::PageWidth width, Features features, gui::Window& window, Cx& cx);
  Editor(Editor&&) = default;
  Editor& operator=(Editor&&) = default;

  // The entity's render: the page, which the feature that draws it builds.
  gui::AnyElement render(gui::Window& window, Cx& cx);
  // Puts the caret of a page move where it stood on the screen, once the page scrolled by
  // it was painted.
  void apply_page_move(gui::Window& window, Cx& cx);

  // ---- the entity (editor.cpp) ----
  // The change step that ends every edit, caret move and panel action. `reveal`: scroll the
  // caret into view at the next frame (false where the caret did not move).
  void changed(gui::Window& window, Cx& cx, bool reveal = true);
  // Clears the engine's mark and reports the change as EditorEvent::Changed: the one way out
  // of every change, where reading mode refuses it instead.
  void report_change(Cx& cx);
  // Takes over the engine of the same document from another window, or one made for it (the
  // whole of a document whose start was shown).
  void receive_document(core::Core source, Cx& cx);
  // A title changed in the library (rename, its undo or redo).
  void receive_file_title(std::string_view title, Cx& cx);
  // The workspace renames the document.
  void set_title(std::string_view title, Cx& cx);
  void set_sub_pages(std::vector<SubPage> pages, Cx& cx);
  // The editor itself holds the window's focus.
  bool focused(const gui::Window& window) const { return focus_.is_focused(window); }
  // The key guard: no countdown drop-down open and the editor focused.
  bool guard(const gui::Window& window) const;
  // Shows the editor's own toast for a while and tells the workspace.
  void toast_kind(ui::ToastKind kind, std::string message, Cx& cx);

  // ---- pointer selection and hover (pointer.cpp) ----
  // The gutter left of a block where its handle is drawn.
  static constexpr float HANDLE_GUTTER = 60;
  // The farthest left of its block a handle sits: beside a fold triangle inside a quote.
  static constexpr float HANDLE_REACH = 76;
  // Page listeners: a left press, a pointer move, a press below the last block.
  void on_mouse_down(const gui::MouseDownEvent& event, gui::Window& window, Cx& cx);
  void on_hover_move(const gui::MouseMoveEvent& event, gui::Window& window, Cx& cx);
  void on_click_below(const gui::MouseDownEvent& event, gui::Window& window, Cx& cx);
  // Extends and ends the pointer selection; a release without a point opens no link.
  void drag_to(Cx& cx, gui::Point point);
  void end_drag(std::optional<gui::Point> point, Cx& cx);

  // ---- gap clicks (gap.cpp) ----
  std::optional<std::pair<BlockId, drag::Place>> gap_at(gui::Point point) const;
  // The page's release: inserts a paragraph in the gap pressed by the last press.
  void gap_release(gui::Window& window, Cx& cx, gui::Point release);

  // ---- block drag and drop (block_drag.cpp, drag_overlay.cpp) ----
  std::optional<drag::DropTarget> find_drop(const std::vector<BlockId>& ids, gui::Point point) const;
  // A left press on a block handle's grip.
  void press_handle(BlockId id, gui::Point point);
  void block_drag_move(bool held, gui::Point point, gui::Window& window, Cx& cx);
  // A release (its point), or none when the button was found up during a move.
  void end_block_drag(std::optional<gui::Point> release, gui::Window& window, Cx& cx);
  // The page runs it every frame: activation, the target, auto-scroll and the flash's end.
  void block_drag_frame(gui::Window& window, Cx& cx);
  // The drop line, level marks, container tint and ghost while a drag moves ("block-drag-overlay");
  // the ghost holds the dragged blocks as the block renderer drew them.
  std::optional<gui::Div> block_drag_overlay(std::vector<gui::AnyElement> ghost_blocks = {}) const;
  // The flash over a just-dropped block, which the block renderer lays over it.
  std::optional<gui::Div> drop_flash_el(BlockId id, gui::Instant now) const;

  // ---- captions (captions.cpp) ----
  // The row renderer's upkeep of the caption fields of one drawn row.
  void ensure_captions(const std::vector<caption::Entry>& entries, gui::Window& window, Cx& cx);
  // At the start of each frame: an image caption left empty when its field lost the focus goes.
  void caption_focus_frame(gui::Window& window, Cx& cx);

  // ---- caret blink and image picking (blink.cpp) ----
  void restart_blink(gui::Window& window, Cx& cx);
  void pick_image(gui::Window& window, Cx& cx);

  // ---- caret movement (caret.cpp) ----

  // ---- the bridge to the input method (input.cpp); UTF-16 ranges ----
  std::optional<gui::Utf16Selection> selected_text_range(gui::Window& window, Cx& cx);
  std::optional<gui::Range16> marked_text_range(gui::Window& window, Cx& cx);
  std::optional<std::string> text_for_range(gui::Range16 range, gui::Range16& adjusted, gui::Window& window, Cx& cx);
  void replace_text_in_range(std::optional<gui::Range16> range, std::string_view text, gui::Window& window, Cx& cx);
  void replace_and_mark_text_in_range(std::optional<gui::Range16> range, std::string_view text,
                                      std::optional<gui::Range16> selected_in_new, gui::Window& window, Cx& cx);
  void unmark_text(gui::Window& window, Cx& cx);
  std::optional<gui::Bounds> bounds_for_range(gui::Range16 range, gui::Bounds element_bounds, gui::Window& window,
                                              Cx& cx);
  std::optional<size_t> character_index_for_point(gui::Point point, gui::Window& window, Cx& cx);

  // ---- editing commands (commands.cpp) ----
  void turn(const model::BlockKind& kind, bool toggle, gui::Window& window, Cx& cx);
  uint8_t current_align() const;
  void set_lang(BlockId block, std::string name, gui::Window& window, Cx& cx);
  void insert_table(size_t rows, size_t cols, gui::Window& window, Cx& cx);

  // ---- clipboard (clipboard.cpp) ----

  // ---- marks, colours and callout styles (marks.cpp) ----
  bool mark_active(uint8_t index) const;
  void apply_color(const ColorRequest& text, const ColorRequest& background, gui::Window& window, Cx& cx);
  void set_block_bg(BlockId block, std::optional<model::ColorName> color, gui::Window& window, Cx& cx);
  model::BlockKind new_callout_kind() const;
  void set_callout(BlockId block, const CalloutChange& change, gui::Window& window, Cx& cx);

  // ---- key actions (actions.cpp; editor_keys.cpp binds keys to them and runs them behind
  // the guard) ----
  void run(const Action& action, gui::Window& window, Cx& cx);

 private:
  // The caret position under a window point, from the last frame's geometry.
  std::optional<core::Pos> pos_at(gui::Point point) const;
  // The top-level blocks the last frame drew, in document order, and the caret stops they hold
  // (the title's first): what a point can hit.
  std::vector<size_t> drawn_tops() const;
  std::vector<core::Unit> drawn_units() const;
  // Puts the caret (or, extending, its head) at a position, with the caret reset.
  void place_caret(core::Pos at, bool extend);
  void on_caption_event(BlockId block, input::TextFieldEvent event, gui::Window& window, Cx& cx);
  // Inserts a picked picture's bytes as an image block at the caret.
  void insert_picked_image(const std::string& bytes, const std::string& extension, gui::Window& window, Cx& cx);
  void move_h(bool forward, bool by_word, bool extend);
  void move_v(bool down, bool extend);
  void line_edge(bool to_end, bool extend);
  // 0 none (left), 1 centre, 2 right.
  void align(uint8_t alignment, gui::Window& window, Cx& cx);
  // False when there was nothing to copy.
  bool copy_selection(Cx& cx);
  void paste(bool plain, gui::Window& window, Cx& cx);
  // The block the caret stands on when that block has no text (a picture, a file): selected
  // whole, for copy and cut.
  std::optional<BlockId> selected_object() const;
  void toggle_mark(uint8_t index, gui::Window& window, Cx& cx);
  void move_block_by(bool down, gui::Window& window, Cx& cx);
  // The key actions' own steps (caret.cpp, commands.cpp, marks.cpp, editor.cpp).
  void arrow(bool vertical, bool forward, bool extend, gui::Window& window, Cx& cx);
  // A horizontal or row-edge caret action with the text-only rule.
  void text_move(bool by_word, bool forward, bool line, bool extend, gui::Window& window, Cx& cx);
  void doc_edge(bool to_end, bool extend, gui::Window& window, Cx& cx);
  // Scrolls the page by a screen; the caret follows at the next paint (apply_page_move).
  void page_move(bool down, bool extend, gui::Window& window, Cx& cx);
  void select_all(gui::Window& window, Cx& cx);
  void escape(gui::Window& window, Cx& cx);
  void save(Cx& cx);
  void delete_keys(Erase which, gui::Window& window, Cx& cx);
  void enter(gui::Window& window, Cx& cx);
  void soft_break(gui::Window& window, Cx& cx);
  void toggle_todo(gui::Window& window, Cx& cx);
  void tab(gui::Window& window, Cx& cx);
  void shift_tab(gui::Window& window, Cx& cx);
  void cut(gui::Window& window, Cx& cx);
  void history(bool redo, gui::Window& window, Cx& cx);
  void apply_last_color(gui::Window& window, Cx& cx);
  // Offers a key or command to the features; true when one took it.
  bool feature_key(FeatureKey key, gui::Window& window, Cx& cx);
  // Offers a navigation key to the open list menus; true when one took it.
  bool menu_key(ListKey key, gui::Window& window, Cx& cx);
  // Pictures through the feature that stores them: the largest it takes (0: none stored) and the
  // image block of a picture's bytes or the message why not (none: no feature stores pictures).
  size_t picture_limit() const;
  std::optional<gui::Result<model::Block>> picture_block(std::string_view bytes, std::string_view extension);

 public:
  // The state a feature keeps on this editor; its header names the one accessor that asks.
  template <class T>
  T& slot() {
    return slots_.get<T>();
  }
  template <class T>
  const T& slot() const {
    return slots_.get<T>();
  }
  // The features handed over at construction, in call order.
  Features features() const { return features_; }

 private:
  // A large document's first undo step would copy all of it on the first key: its entries are
  // made ahead instead, a part at a time between the frames after it opens.
  void prepare_history(Cx& cx);
  // One part, and the next after it.
  void prepare_history_part(Cx& cx);
  // ---- engine and document ----
  core::Core core_;
  bool read_only_ = false;
  std::optional<model::Document> read_only_doc_;
  // The undo history as reading mode found it: a refused change gives it back too, so an undo
  // tried in reading mode, or the step a refused edit opened, leaves no trace in it.
  std::deque<core::SnapshotPtr> read_only_undo_;
  std::vector<core::SnapshotPtr> read_only_redo_;
  DocSettings settings_;
  std::vector<SubPage> sub_pages_;

  // ---- focus, caret and pointer ----
  gui::FocusHandle focus_;
  bool caret_visible_ = true;
  std::optional<gui::Task> blink_;
  std::optional<float> goal_x_;
  bool selecting_ = false;
  std::optional<Marked> marked_;
  std::optional<BlockId> hovered_;
  bool typing_ = false;
  bool toolbar_hidden_ = false;
  bool handles_hidden_ = false;
  std::optional<std::string> pressed_link_;

  // ---- menus and floating panels ----
  Menus menus_;

  // ---- page rendering state (filled by the renderer and the overlays) ----
  gui::ListState list_{0, gui::ListAlignment::Top, 600};
  std::vector<render::Item> items_;
  std::optional<uint64_t> frame_key_;
  std::unordered_map<BlockId, std::string> heading_numbers_;
  text::SharedLayouts layouts_ = std::make_shared<text::LayoutMap>();
  std::shared_ptr<BoundsMap> block_bounds_ = std::make_shared<BoundsMap>();
  std::shared_ptr<std::vector<gui::Bounds>> zones_ = std::make_shared<std::vector<gui::Bounds>>();
  std::shared_ptr<gui::Point> origin_ = std::make_shared<gui::Point>();
  bool reveal_pending_ = false;
  std::optional<render::Reveal> reveal_;
  // A page move waiting for the scrolled page: the caret's place in the viewport and the
  // scroll offset before the move.
  struct PageMove {
    bool down = true, extend = false;
    gui::Point at;  // relative to the viewport's top-left corner
    float offset = 0;
  };
  std::optional<PageMove> page_move_;
  std::unordered_set<BlockId> folded_code_;
  std::optional<std::pair<BlockId, gui::Instant>> fold_anim_;  // the last fold toggle
  std::optional<std::pair<std::vector<BlockId>, gui::Instant>> drop_flash_;
  render::Frame frame_;
  render::PageLayout page_layout_;
  std::optional<gui::Point> gap_press_;
  render::PageState page_;

  // ---- remembered choices ----
  std::string last_lang_ = "Plain Text";
  std::pair<std::optional<model::ColorName>, std::optional<model::ColorName>> last_colors_{std::nullopt,
                                                                                          "light-yellow"};

  std::optional<Toast> toast_;
  gui::Task toast_task_;
  gui::Task history_task_;  // the next part of prepare_history

  // ---- subscriptions ----
  std::vector<gui::Subscription> subscriptions_;
  // The window the editor is shown in; field events reach the editor without one.
  gui::WindowId window_id_{};

  Slots slots_;
  Features features_;
};

// The pointer left the blocks for the margin beside them or left the page: no block handle
// shows, unless its menu is open (pointer.cpp).
void leave_blocks(Editor& e, EditorCx& cx);

}  // namespace editor::view
