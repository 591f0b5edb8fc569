#pragma once
// The editing engine of one open document.
//
// `Core` owns the document, the caret, the block and table-cell selections
// and the snapshot undo history. It has no user interface and does no input
// or output; the editor view calls one operation per user action on the main
// thread and reads the document through it.
//
// The operations are spread over the source files of their features:
//   core.cpp       state, caret stops, block paths, accessors, repair, clean-up
//   history.cpp    checkpoints, undo, redo, restore, outside title changes
//   block_sel.cpp  block selection and select-all
//   fold.cpp       folding and visibility
//   blocks.cpp     inserting, deleting and moving whole blocks
//   nesting.cpp    indent, outdent, containers, turning blocks into others
//   table_ops.cpp  the table-cell selection
// A new feature adds its declarations to the marked section of `Core` below
// and its definitions in a source file of its own; shared helpers for those
// files are in engine/detail.h.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/segment.h"
#include "engine/shared_blocks.h"
#include "engine/table_ops.h"
#include "model/model.h"

namespace editor::core {

using model::BlockId;

// One caret end: a block (none = the document title) and a byte offset into
// its text (0 on a caret stop without text).
struct Pos {
  std::optional<BlockId> block;
  std::size_t offset = 0;

  friend bool operator==(const Pos&, const Pos&) = default;
};

// The block selection: every block from `anchor` to `head` in document order,
// reduced to the topmost ones.
struct BlockSel {
  BlockId anchor = 0;
  BlockId head = 0;

  friend bool operator==(const BlockSel&, const BlockSel&) = default;
};

// The kind of an undoable edit; edits of one kind in one block coalesce.
enum class EditKind : uint8_t { Typing = 0, Deleting = 1, ObjectEdit = 2, Structural = 3 };

// One caret stop.
struct Unit {
  std::optional<BlockId> table;  // innermost table whose cell holds the block
  std::optional<BlockId> block;  // none = the title
  bool is_text = false;

  friend bool operator==(const Unit&, const Unit&) = default;
};

// One step of a block path: into a block list (`Child`) or from a table into
// the block list of one of its cells (`Cell`).
struct Seg {
  enum class Kind : uint8_t { Child, Cell };
  Kind kind = Kind::Child;
  std::size_t row = 0;
  std::size_t col = 0;
  std::size_t index = 0;

  static Seg Child(std::size_t index) { return Seg{Kind::Child, 0, 0, index}; }
  static Seg Cell(std::size_t row, std::size_t col, std::size_t index) {
    return Seg{Kind::Cell, row, col, index};
  }
  bool is_child() const { return kind == Kind::Child; }
  bool is_cell() const { return kind == Kind::Cell; }

  friend bool operator==(const Seg&, const Seg&) = default;
};

// A block's position in the tree. Non-empty; the first step is a `Child` step
// into the top-level list. Goes stale after any structural change.
using Path = std::vector<Seg>;
using PathIndex = std::unordered_map<BlockId, Path>;

// Where each block of a document stands, as PathIndex tells it (the first place
// in visiting order for an identity met twice), held small: a top-level block,
// nearly every block of a long document, costs an identity and a place in one
// sorted array, not a map node and a path of its own.
class PathCache {
 public:
  void build(const std::vector<model::Block>& blocks);
  std::optional<Path> find(BlockId id) const;
  bool empty() const { return top_.empty() && nested_.empty(); }
  void clear();

 private:
  struct Top {
    BlockId id;
    uint32_t at;
  };
  std::vector<Top> top_;  // by identity, then place
  PathIndex nested_;      // blocks below the top level
  bool twins_ = false;    // an identity stands both at the top and below it
  mutable std::size_t last_ = SIZE_MAX;  // the top-level entry found last: keys look up one block
};

using Instant = std::chrono::steady_clock::time_point;
// The monotonic clock of typing coalescence; tests inject their own.
using Clock = std::function<Instant()>;

// A long text of an undo entry, held in pieces. The entries after it share
// the pieces their edits left alone, so a step in a long text copies the
// piece it changed, not the text.
struct LongText {
  Path at;         // from the top-level block; empty for its own text
  BlockId block = 0;  // the block whose text it is
  std::size_t size = 0;
  std::vector<std::shared_ptr<const std::string>> pieces;

  std::string joined() const;
};

// A top-level block as an undo entry holds it. Entries share the blocks an
// edit did not change, so a step in a long document costs the changed blocks.
// Most blocks of a long document are a line of unmarked text with no children:
// such an entry keeps its kind, place flags and text alone, not a whole block,
// so that the entries made for a large document cost little beside it.
class SharedBlock {
 public:
  uint64_t bytes = 0;  // its part of doc_bytes

  SharedBlock() = default;
  // The entry of `b`, whose texts in `long_texts` are left empty in it (runs kept).
  SharedBlock(const model::Block& b, std::vector<LongText> long_texts, uint64_t bytes);

  BlockId id() const { return full_ ? full_->block.id : id_; }
  // The block with its long texts.
  model::Block whole() const;
  // Whether the entry holds a block equal to `b`.
  bool holds(const model::Block& b) const;
  // The block with its long texts left empty; null for an entry held plain.
  const model::Block* full() const { return full_ ? &full_->block : nullptr; }
  const std::vector<LongText>& long_texts() const;
  // `b` with the texts of `long_texts` put back in.
  static model::Block joined(model::Block b, const std::vector<LongText>& long_texts);
  // Whether an entry of `b` (without long texts) is held plain.
  static bool plain_fits(const model::Block& b);

 private:
  struct Full {
    Full(const model::Block& b, std::vector<LongText> l) : block(b), long_texts(std::move(l)) {}
    model::Block block;
    std::vector<LongText> long_texts;
  };
  std::shared_ptr<const Full> full_;
  // A plain entry.
  BlockId id_ = 0;
  model::BlockKind kind_;
  model::Align align_ = model::Align::None;
  bool folded_ = false;
  std::string text_;
};

// The entry of a block as an undo step holds it.
BlockEntry entry_of(const model::Block& b);

// One undo or redo entry. Immutable once stored, except through
// `Core::receive_file_title`, which copies an entry that others still hold.
struct Snapshot {
  model::Document doc;  // title, icon and cover; the blocks are in `blocks`
  SharedBlocks blocks;
  Pos anchor;
  Pos head;
  uint64_t bytes = 0;  // doc_bytes(document())

  // The whole document of the entry.
  model::Document document() const;
  // Whether `d` is the entry's document.
  bool holds(const model::Document& d) const;
  // doc_bytes of the entry's document, from the blocks' stored sizes.
  uint64_t measure() const;
};
using SnapshotPtr = std::shared_ptr<Snapshot>;

struct LastCheckpoint {
  Instant at;
  EditKind kind = EditKind::Structural;
  std::optional<BlockId> block;  // the caret head's block at that moment
};

// What one edit did to the top-level block list: the `removed` blocks from
// `at` on gave way to `inserted` blocks; every other top-level block is as it
// was (those after the edit moved by the difference).
struct TopSplice {
  std::size_t at = 0;
  std::size_t removed = 0;
  std::size_t inserted = 0;

  friend bool operator==(const TopSplice&, const TopSplice&) = default;
};

// Where the top-level blocks that a run of splices left alone went: for each
// run of untouched blocks its place before and after, and the places after
// the run that hold blocks some splice put in (or changed).
class SpliceMap {
 public:
  // A run of untouched blocks: [from, to) now, `old` the place of `from` before.
  struct Kept {
    std::size_t from = 0;
    std::size_t to = 0;
    std::size_t old = 0;
  };
  // `count` is the number of top-level blocks after the splices.
  SpliceMap(const std::vector<TopSplice>& splices, std::size_t count);
  // The block's place after the splices; none when a splice took it.
  std::optional<std::size_t> after(std::size_t before) const;
  // Places now held by blocks a splice put in, as sorted, disjoint [from, to).
  const std::vector<std::pair<std::size_t, std::size_t>>& touched() const { return touched_; }
  const std::vector<Kept>& kept() const { return kept_; }

 private:
  std::vector<TopSplice> splices_;
  std::vector<std::pair<std::size_t, std::size_t>> touched_;
  std::vector<Kept> kept_;
};

// Where in a text edits changed it: [from, to) of the text now holds all that
// changed, the rest is as it was (what follows moved by `grown` bytes).
struct TextWindow {
  std::size_t from = 0;
  std::size_t to = 0;
  std::ptrdiff_t grown = 0;  // bytes now less bytes then
};

// Where moved or dropped blocks go relative to a target block.
enum class DropPlace : uint8_t { Before = 0, After = 1, Inside = 2 };

// One scope select-all can widen to.
struct Stop {
  enum class Kind : uint8_t { Cell, Block, Document };
  Kind kind = Kind::Document;
  BlockId id = 0;  // the table (Cell) or the callout or table (Block)
  std::size_t row = 0;
  std::size_t col = 0;

  static Stop Cell(BlockId table, std::size_t row, std::size_t col) {
    return Stop{Kind::Cell, table, row, col};
  }
  static Stop Block(BlockId id) { return Stop{Kind::Block, id, 0, 0}; }
  static Stop Document() { return Stop{}; }

  friend bool operator==(const Stop&, const Stop&) = default;
};

enum class VDir : uint8_t { Up, Down };
enum class HDir : uint8_t { Left, Right };

// Limits of the undo history.
inline constexpr std::size_t MAX_UNDO = 500;
inline constexpr uint64_t MAX_UNDO_BYTES = 268'435'456;
inline constexpr std::size_t MIN_UNDO_KEPT = 20;
// Edits of one kind in one block closer than this join one undo step.
inline constexpr std::chrono::milliseconds COALESCE{700};
// Deepest indentation counted from the enclosing table cell or the top level.
inline constexpr std::size_t MAX_INDENT_DEPTH = 16;

// ---- Free functions over documents and block lists ----

// Caret stops of a document in document order; the title first.
std::vector<Unit> units(const model::Document& doc);
// The caret stops of one top-level block and what it holds, as `units` lists
// them (a folded heading hides its followers there, which one block cannot).
void append_units(const model::Block& b, std::vector<Unit>& out);
// The blocks of one top-level block in document order, as Core::block_order lists them.
void append_order(const model::Block& b, bool visible_only, std::vector<BlockId>& out);
// Depth-first search for a block; the first match wins.
std::optional<Path> find_path(const std::vector<model::Block>& blocks, BlockId id);
// Every block's path (children and cell blocks included); first entry wins.
PathIndex path_index(const std::vector<model::Block>& blocks);
// Every block by identity (all levels); the first in document order wins.
std::unordered_map<BlockId, const model::Block*> block_index(const std::vector<model::Block>& blocks);
// The path without its last step; none for a path of one step.
std::optional<Path> parent_path(const Path& path);
const model::Block* block_at(const std::vector<model::Block>& blocks, const Path& path);
model::Block* block_at_mut(std::vector<model::Block>& blocks, const Path& path);
// The list holding the block at the path and its index there. The index is
// not tested against the list's length; callers test it.
std::optional<std::pair<const std::vector<model::Block>*, std::size_t>> siblings_at(
    const std::vector<model::Block>& blocks, const Path& path);
std::optional<std::pair<std::vector<model::Block>*, std::size_t>> container_mut(
    std::vector<model::Block>& blocks, const Path& path);
// True for the listed blocks and everything nested in them. The predicate
// keeps its own index (pass an rvalue to avoid a copy).
std::function<bool(BlockId)> inside_of(PathIndex index, const std::vector<BlockId>& ids);
// For copying a selection: drops every block positioned after `cut` (child
// lists at every level; cells not visited) and cuts the text of `last` to its
// first `end_offset` bytes.
void prune_after(std::vector<model::Block>& blocks, std::size_t cut, BlockId last,
                 std::size_t end_offset, const std::unordered_map<BlockId, std::size_t>& position);

// Estimated memory size of a document, for trimming the undo history.
uint64_t doc_bytes(const model::Document& doc);

// What the undo history has done on this thread, counted so that tests and
// benchmarks can see what a step costs apart from its time.
struct HistoryWork {
  uint64_t blocks_compared = 0;    // top-level blocks compared with an entry
  uint64_t blocks_copied = 0;      // top-level blocks copied into new entries
  uint64_t text_bytes_copied = 0;  // text bytes those copies and new pieces took
  uint64_t nodes_made = 0;         // nodes of the entries' lists
};
HistoryWork history_work();
// Blocks the visibility checks (is_hidden) looked at on this thread.
uint64_t visibility_work();
// Copies into `restored` what undo and redo never change: the icon and the
// folded flags.
void keep_outside_history(const model::Document& current, model::Document& restored);

// A new empty paragraph with a fresh identity.
model::Block new_paragraph();

// The caret and the block and table-cell selections. The caret runs from
// `anchor` to `head`.
struct Selection {
  Pos anchor;
  Pos head;
  std::optional<BlockSel> block_sel;
  std::optional<table_ops::CellSel> cell_sel;

  friend bool operator==(const Selection&, const Selection&) = default;
};

class Core;

namespace detail {
// Runs an edit and takes its checkpoint only when it changed the document
// (engine/detail.h).
template <class F, class T = std::nullptr_t>
bool edit_if_changed(Core& core, EditKind kind, F&& edit, T&& tell = nullptr);
}  // namespace detail

// ---- The engine ----

class Core {
 public:
  explicit Core(model::Document doc, Clock clock = {});

  // -- Reading the state --
  const model::Document& document() const { return doc_; }
  const std::vector<model::Block>& blocks() const { return doc_.blocks; }
  const Selection& selection() const { return sel_; }
  // Marks the next typed text takes at a collapsed caret.
  const std::optional<model::Marks>& pending_marks() const { return pending_marks_; }
  // Counts every change of the document; caches and the view compare it.
  uint64_t version() const { return version_; }
  // Oldest first.
  const std::deque<SnapshotPtr>& undo_stack() const { return undo_stack_; }
  // Newest last.
  const std::vector<SnapshotPtr>& redo_stack() const { return redo_stack_; }
  const std::optional<LastCheckpoint>& last_checkpoint() const { return last_checkpoint_; }

  // -- What the view takes after each action --
  // Whether an action changed something the view has to pass on.
  bool changed() const { return changed_; }
  void mark_changed() { changed_ = true; }
  // The mark, cleared.
  bool take_changed() { return std::exchange(changed_, false); }
  // A message for the person, set by an edit that was refused or limited.
  const std::optional<std::string>& notice() const { return notice_; }
  std::optional<std::string> take_notice() { return std::exchange(notice_, std::nullopt); }
  void clear_notice() { notice_.reset(); }

  // -- Setting the selection --
  // Each sets what it names and leaves the rest as it is; `fix_selection`
  // brings a selection that no longer fits the document back in.
  void select(Selection sel) { sel_ = std::move(sel); }
  // Both caret ends at one place.
  void collapse(Pos at);
  void set_anchor(Pos at) { sel_.anchor = at; }
  void set_head(Pos at) { sel_.head = at; }
  void set_block_sel(std::optional<BlockSel> sel) { sel_.block_sel = sel; }
  void clear_block_sel() { sel_.block_sel.reset(); }
  // The cell selection as given; `select_cells` also puts the caret in its cell.
  void set_cell_sel(std::optional<table_ops::CellSel> sel) { sel_.cell_sel = sel; }
  void clear_cell_sel() { sel_.cell_sel.reset(); }
  void set_pending_marks(std::optional<model::Marks> marks) { pending_marks_ = std::move(marks); }
  void clear_pending_marks() { pending_marks_.reset(); }

  // -- The document as a whole --
  // The typing clock (tests put in their own).
  void set_clock(Clock clock) { clock_ = std::move(clock); }
  // Takes the document and history of another engine for the same
  // document, keeping this one's caret, clock and count of versions.
  void receive(Core source);
  // A title typed in the title field: an undo step of its own; the caret
  // ends in the title stay inside it. False when the title was already so.
  bool set_title(std::string_view title);
  // The document icon, outside the undo history.
  void set_icon(std::optional<std::string> icon);
  // The cover: an undo step that no later edit joins.
  void set_cover(std::optional<model::Cover> cover);

  // -- State, caret stops and addressing --
  std::vector<Unit> units() const;
  // The caret ends in document order, start first.
  std::pair<Pos, Pos> ordered() const;
  // Every block in document order (columns left out); with `visible_only`
  // the blocks hidden by folds are skipped.
  std::vector<BlockId> block_order(bool visible_only) const;
  std::optional<Path> path(BlockId id) const;
  const model::Block* block(BlockId id) const;
  // Counts as a change of `version`, found or not.
  model::Block* block_mut(BlockId id);
  // The title (none) or a text block's text; none for other kinds.
  const model::RichText* text_of(std::optional<BlockId> target) const;
  model::RichText* text_mut(std::optional<BlockId> target);
  const model::BlockKind* kind_of(BlockId id) const;
  bool is_code(BlockId id) const;
  std::size_t len_of(std::optional<BlockId> target) const;
  const model::Block* parent_of(BlockId id) const;
  // The part of the caret selection inside one caret stop.
  std::optional<std::pair<std::size_t, std::size_t>> range_in(std::optional<BlockId> target,
                                                               const std::vector<Unit>& stops) const;
  void fix_selection();
  void normalize();

  // -- What edits changed --
  // The top-level splices of every edit after `since`, oldest first; none
  // when one of them did not tell its reach (any edit that only raised
  // `version`), so the caller has to look at the whole document.
  std::optional<std::vector<TopSplice>> splices_since(uint64_t since) const;
  // Records that the edits that took `version` from `since` to now did no
  // more than `s`; with `text_only`, no more than change that block's text,
  // and with `bytes` too, only those bytes of it (`removed` bytes from `at`
  // gave way to `inserted`).
  void note_reach(uint64_t since, TopSplice s, std::optional<BlockId> text_only = std::nullopt,
                  std::optional<TopSplice> bytes = std::nullopt);
  // The text blocks whose text alone the edits after `since` changed (oldest
  // first, repeats kept); none when one of them did more or did not tell.
  std::optional<std::vector<BlockId>> text_edits_since(uint64_t since) const;
  // The top-level index of the block's top-level ancestor; none when absent.
  std::optional<std::size_t> top_index(BlockId id) const;
  // Where the top-level blocks of version `since` are now; none when an
  // edit since then did not tell its reach.
  std::optional<SpliceMap> moves_since(uint64_t since) const;
  // Says that no edit is under way (the view, after each action): a path
  // cache older than the document is then rebuilt at once when it misses.
  void settle() { settled_version_ = version_; }
  // Builds the path cache for the document as it is now: an engine made on
  // another thread for a large document brings it along to `receive`.
  void prepare_paths() const;
  // The document, taken out of an engine that is not used after all.
  model::Document take_document() && { return std::move(doc_); }
  // Forgets the record of edits and what was derived from it (for a
  // document that comes from elsewhere with its own versions).
  void forget_reach();
  // How the path cache fares: lookups since its last rebuild that found
  // nothing, the misses that start the next rebuild, hits since then, and
  // the version it was built at.
  struct PathCacheStats {
    uint32_t cache_misses = 0;
    uint32_t rebuild_after = 0;
    uint32_t cache_hits = 0;
    uint64_t built_at = 0;
  };
  PathCacheStats path_cache_stats() const {
    return {cache_misses_, rebuild_after_, cache_hits_, path_cache_version_};
  }

  // -- Undo history --
  void checkpoint(EditKind kind);
  // The same, for an edit already made: `before` holds the document and
  // caret as they were before it (see detail::edit_if_changed).
  void checkpoint_from(EditKind kind, SnapshotPtr before);
  void push_undo(SnapshotPtr snap);
  // An entry of the document and caret as they are now.
  SnapshotPtr snapshot();
  // The same, leaving the history as it is: the copy shares the blocks the
  // newest entry holds where they did not change, so it costs the changed
  // blocks (a save takes it and writes it on another thread).
  SnapshotPtr copy_now() const;
  // Makes ahead, about `budget` bytes of blocks at a time, the entries of the
  // document the first undo step would otherwise copy whole; true once they
  // are made (or no longer needed). A change of the document in between
  // starts them afresh.
  bool prepare_history(uint64_t budget);
  bool undo();
  bool redo();
  // The next edit starts an undo step of its own.
  void stop_coalescing() { last_checkpoint_.reset(); }
  // Puts back stacks read from undo_stack() and redo_stack() (reading mode
  // keeps them with the document it holds still).
  void restore_history(std::deque<SnapshotPtr> undo, std::vector<SnapshotPtr> redo);
  // Forgets every undo and redo step.
  void clear_history() { restore_history({}, {}); }
  void restore(model::Document doc);
  void receive_file_title(std::string_view title);

  // -- Block selection and select-all --
  void select_block(std::optional<BlockId> id);
  std::vector<BlockId> block_sel_ids() const;
  void block_sel_move(VDir dir, bool extend);
  void extend_into_blocks(VDir dir);
  void block_sel_to_edge(bool to_end);
  void block_sel_horizontal(HDir dir);
  std::vector<BlockId> selected_blocks() const;
  bool atomic_selected(BlockId id, const std::vector<Unit>& stops) const;
  static std::vector<BlockId> topmost_in(const PathIndex& index, const std::vector<BlockId>& ids);
  void select_all();
  std::vector<Stop> stop_chain(const Path& path) const;
  void delete_selected_blocks();
  void enter_from_block_sel();

  // -- Folding --
  bool can_fold(BlockId id) const;
  void toggle_fold(BlockId id);
  bool is_hidden(BlockId id) const;
  BlockId fold_end(BlockId id) const;
  void unfold_to(BlockId id);
  void reveal_caret();

  // -- Inserting, deleting and moving blocks --
  void insert_after(std::optional<BlockId> target, model::Block block);
  void insert_before(BlockId target, model::Block block);
  BlockId insert_block(model::Block block);
  std::optional<BlockId> insert_blocks(std::vector<model::Block> blocks);
  void insert_blocks_at(std::vector<model::Block> blocks, BlockId target, DropPlace place);
  std::optional<model::Block> remove_subtree(BlockId id);
  void remove_lift(BlockId id);
  Pos delete_atomic(BlockId id);
  void delete_block(BlockId id);
  BlockId trailing_line();
  BlockId ensure_paragraph_after(BlockId id);
  BlockId insert_paragraph_after(BlockId id);
  void move_block(BlockId id, BlockId target, bool after);
  bool move_blocks(const std::vector<BlockId>& ids, BlockId target, DropPlace place);

  // -- Nesting, containers and turning blocks into others --
  bool can_indent(BlockId id) const;
  void indent();
  bool can_outdent(BlockId id) const;
  void outdent();
  void outdent_one(BlockId id);
  void wrap_blocks(const std::vector<BlockId>& ids, const model::BlockKind& container);
  void turn_into(const std::vector<BlockId>& ids, const model::BlockKind& kind);
  void turn_one(std::optional<BlockId> id, const model::BlockKind& kind);
  void toggle_turn_into(const std::vector<BlockId>& ids, const model::BlockKind& kind);
  void lift_out_of_container(BlockId id);
  void unwrap_container(const std::vector<BlockId>& ids);
  void set_block_bg(const std::vector<BlockId>& ids, const std::optional<model::ColorName>& bg);
  void set_align(const std::vector<BlockId>& ids, model::Align align);
  void toggle_todo(BlockId id);

  // -- Table-cell selection (queries the selection needs) --
  std::optional<std::pair<BlockId, model::CellRange>> cell_range() const;
  std::vector<model::CellPos> selected_cells() const;
  std::vector<BlockId> cell_blocks() const;

  // -- Operations of further features are declared here --

  // -- Typing, Enter and deleting (typing.cpp) --
  void insert_text(std::string_view text);
  // Replaces start..end of the target's text (none = the title); the
  // selection is not deleted first.
  void replace_in_block(std::optional<BlockId> block, std::size_t start, std::size_t end, std::string_view text);
  void enter();
  void backspace();
  void delete_forward();
  void delete_to_start();
  void delete_word_back();
  void delete_selection();
  // Deletes the caret selection without a checkpoint of its own; gives the
  // place where the edit goes on.
  Pos delete_selection_inner();
  // Backspace at the start of the block, also Delete at the end of the one
  // before it, given the caret stops of the document as it is. No checkpoint
  // of its own.
  void merge_into_previous(BlockId id, const std::vector<Unit>& stops);

  // -- Marks and inline objects (marks.cpp) --
  using MarkReader = std::function<bool(const model::Marks&)>;
  using MarkWriter = std::function<void(model::Marks&, bool)>;
  // Over the selection, or into `pending_marks` for a collapsed caret.
  void toggle_mark(const MarkReader& read, const MarkWriter& write);
  void apply_marks(const std::function<void(model::Marks&)>& edit);
  // (block, offset) of the inserted object; none when nothing was inserted.
  std::optional<std::pair<BlockId, std::size_t>> insert_object(model::InlineKind kind);
  std::optional<std::pair<BlockId, std::size_t>> insert_equation(std::string_view source);
  std::optional<std::pair<BlockId, std::size_t>> insert_doc_link(const model::InlineDocLink& link);
  std::optional<std::pair<BlockId, std::size_t>> insert_button(const model::InlineButton& button);
  std::optional<std::pair<BlockId, std::size_t>> insert_reminder(const model::InlineReminder& reminder);
  std::optional<std::string> equation_source(std::optional<BlockId> block, std::size_t offset) const;
  std::optional<model::InlineDocLink> doc_link_at(std::optional<BlockId> block, std::size_t offset) const;
  std::optional<model::InlineButton> button_at(std::optional<BlockId> block, std::size_t offset) const;
  std::optional<model::InlineReminder> reminder_at(std::optional<BlockId> block, std::size_t offset) const;
  std::optional<model::FileBlock> file_at(std::optional<BlockId> block, std::size_t offset) const;
  void set_object(std::optional<BlockId> block, std::size_t offset, model::InlineKind kind);
  void set_equation_source(std::optional<BlockId> block, std::size_t offset, std::string_view source);
  void set_button(std::optional<BlockId> block, std::size_t offset, const model::InlineButton& button);
  void set_reminder(std::optional<BlockId> block, std::size_t offset, const model::InlineReminder& reminder);
  void file_to_inline(BlockId id);
  // The file block made from the object; none when nothing was converted.
  std::optional<BlockId> inline_to_file(std::optional<BlockId> block, std::size_t offset, model::FileView view);
  void set_file_view(BlockId id, model::FileView view);

  // -- Markdown typing shortcuts and autolink (shortcuts.cpp) --
  // Each gives true when it changed the document.
  bool markdown_block_shortcut();
  bool markdown_enter_shortcut();
  bool markdown_block_trigger(bool enter);
  bool markdown_divider();
  bool markdown_inline_shortcut();
  bool autolink();

  // -- Copying and pasting (clipboard.cpp) --
  std::string selected_text() const;
  std::vector<model::Block> selected_blocks_content() const;
  void paste_text(std::string_view text);
  void paste_blocks(std::vector<model::Block> blocks);
  void paste_markdown(std::string_view text);
  void caret_to_end_of(BlockId id);
  // A copied table into the cells from the selected or the caret's cell on.
  void paste_table_matrix(const model::Table& pasted);

  // -- Column grids (grid.cpp) --
  // Adds a column at `index` (clamped); false when the block is no grid or
  // already has 10 columns. Gives the new column's paragraph.
  std::pair<bool, BlockId> add_column(BlockId grid, std::size_t index);
  // One ratio per child; 0 for a child that is no column.
  std::vector<float> column_ratios(BlockId grid) const;
  // Stores the values as given (extra values ignored, no normalisation).
  void set_column_ratios(BlockId grid, const std::vector<float>& ratios);
  void focus_column_end(BlockId column);

  // -- List and heading numbering (numbering.cpp) --
  struct OrderedNumberOptions {
    uint32_t number = 0;
    bool has_previous = false;     // a numbered item comes earlier in the same list
    uint32_t continue_number = 0;  // that item's number + 1
  };
  std::optional<OrderedNumberOptions> ordered_number_options(BlockId id) const;
  // Sets the item's explicit number, or with `continue_list` lets it follow
  // the item right before it.
  void set_ordered_number(BlockId id, uint32_t number, bool continue_list);

  // -- Table editing and cell selection (table_ops.cpp) --
  void select_cells(const table_ops::CellSel& sel);
  const model::TableCell* first_selected_cell() const;
  // The one selected cell when it spans more than one slot.
  std::optional<table_ops::CellAt> merged_selected() const;
  std::vector<BlockId> cell_text_blocks() const;
  bool caret_in_cell(BlockId table, std::size_t row, std::size_t col);
  const model::Table* table(BlockId id) const;
  // Does not count as a change of `version`; editing callers take their
  // checkpoint first.
  model::Table* table_mut(BlockId id);
  // The innermost cell holding the block.
  std::optional<table_ops::CellAt> cell_of(BlockId id) const;
  std::optional<BlockId> table_scope_at(const Path& path) const;
  // With `inner`: the table around the block that lies directly in a cell of
  // `within`; otherwise the outermost table around the block.
  std::optional<BlockId> enclosing_table_in(BlockId id, bool inner, BlockId within) const;
  // Tab (forward) and Shift-Tab between cells; Tab in the last cell adds a row.
  bool cell_step(bool forward);
  void table_insert(BlockId table, bool column, std::size_t index);
  void table_delete_selected();
  bool table_move_selected(std::size_t target);
  void table_merge();
  void table_unmerge();
  void table_set_bg(const std::optional<model::ColorName>& bg);
  void table_set_valign(const std::optional<std::string>& valign);
  void table_clear_cells();
  bool table_set_width(BlockId table, std::size_t col, float width);
  void table_distribute(BlockId table);
  void table_toggle_header_row(BlockId table);
  void table_toggle_header_col(BlockId table);
  // The selected range as a new table block with fresh identities.
  std::vector<model::Block> selected_cells_content() const;

 private:
  // Engine tests that set up a document behind the engine's back.
  friend struct TestAccess;
  template <class F, class T>
  friend bool detail::edit_if_changed(Core& core, EditKind kind, F&& edit, T&& tell);

  model::Document doc_;
  Selection sel_;
  std::optional<model::Marks> pending_marks_;
  std::deque<SnapshotPtr> undo_stack_;  // oldest first
  std::vector<SnapshotPtr> redo_stack_;  // newest last
  std::optional<LastCheckpoint> last_checkpoint_;
  // The blocks of the newest entry made; the next one shares what is unchanged.
  SharedBlocks shared_blocks_;
  // The sum of `bytes` over `undo_stack_`.
  uint64_t undo_bytes_ = 0;
  // The version whose document `shared_blocks_` hold, when known: the edits
  // told since then say which blocks the next entry has to compare.
  std::optional<uint64_t> shared_version_;
  // Entries of the first top-level blocks made ahead at `early_version_`,
  // while `shared_blocks_` is empty (prepare_history).
  std::vector<BlockEntry> early_;
  uint64_t early_version_ = 0;
  // Nesting of edits under way (edit_if_changed); an entry made inside one
  // holds a document no version names.
  uint32_t editing_ = 0;
  uint64_t version_ = 0;
  // The edits that told their reach: each took `version_` from `from` to `to`
  // and did `splice` (newest last, a few kept).
  struct Reach {
    uint64_t from = 0;
    uint64_t to = 0;
    TopSplice splice;
    // Set when the edit changed the text (and marks) of this one text block
    // and nothing else: no block came or went, no kind, fold or id changed.
    std::optional<BlockId> text_only;
    // With `text_only`: the bytes of its text the edit replaced, when told.
    std::optional<TopSplice> bytes;
  };
  std::vector<Reach> reaches_;
  // Calls `each` with the record of every edit after `since`, newest first;
  // false when one of them told no reach or `each` refused its record.
  template <class F>
  bool each_reach_since(uint64_t since, F&& each) const {
    if (since > version_) return false;
    uint64_t at = version_;
    // Back from now: each record has to take up exactly where the one after it began.
    for (auto it = reaches_.rbegin(); at != since; ++it) {
      if (it == reaches_.rend() || it->to != at || it->from >= it->to || it->from < since || !each(*it)) return false;
      at = it->from;
    }
    return true;
  }
  mutable PathCache path_cache_;
  // The version the cache was built at; the told edits since then move its paths.
  // (UINT64_MAX: built half-way through an edit, at no version.)
  mutable uint64_t path_cache_version_ = 0;
  // The version at which the caller last said no edit is under way.
  uint64_t settled_version_ = UINT64_MAX;
  mutable std::optional<SpliceMap> path_moves_;
  mutable uint64_t path_moves_version_ = UINT64_MAX;
  mutable uint32_t cache_misses_ = 0;
  mutable uint32_t rebuild_after_ = 1;
  mutable uint32_t cache_hits_ = UINT32_MAX;
  // What is_hidden found, with the version it was found at: whether any block
  // is folded, and a few blocks that are shown.
  struct Visibility {
    std::optional<uint64_t> any_folded_at;
    bool any_folded = false;
    std::vector<std::pair<BlockId, uint64_t>> shown;
  };
  mutable Visibility visibility_;
  std::optional<std::string> notice_;
  bool changed_ = false;
  Clock clock_;
  // What the clean-ups (normalize) changed since an edit began to count:
  // how many changed anything, and the top-level places they changed, as
  // they stand in the list each left.
  struct Cleaned {
    uint32_t count = 0;
    std::optional<std::pair<std::size_t, std::size_t>> span;
  };
  Cleaned cleaned_;
  // Around an edit that tells its reach: the count of clean-ups starts
  // afresh, and at the end is added to the outer one's; false when a
  // clean-up changed what lies outside the reach (which then is not told).
  Cleaned begin_tell() { return std::exchange(cleaned_, Cleaned{}); }
  bool end_tell(const Cleaned& outer, const std::optional<TopSplice>& reach);
  // Ends an edit made outside edit_if_changed that began at `since` (its
  // clean-ups counted from `outer`): records that it reached `reach`, unless a
  // clean-up went beyond it.
  void tell_reach(uint64_t since, const Cleaned& outer, const std::optional<TopSplice>& reach) {
    if (end_tell(outer, reach) && reach) note_reach(since, *reach);
  }
  // Ends a clean-up (its count begun at `outer`) made after an edit that began
  // at `since` and told its reach: that edit is told to have reached `reach`,
  // or no longer told when the clean-up went beyond it.
  void retell_reach(uint64_t since, const Cleaned& outer, const std::optional<TopSplice>& reach);

  Instant now() const;
  // Undo and redo alike: puts the entry's document and caret in place and
  // gives an entry of what was there, for the opposite list.
  SnapshotPtr swap_in(SnapshotPtr& s);
  // Deletes the caret selection as an undo step of the kind, telling what
  // the edit reached.
  void delete_selection_told(EditKind kind);
  // Deletes the bytes [from, to) of the target's text as a deleting step that
  // tells what it reached, the caret left where they were.
  void delete_text_told(std::optional<BlockId> target, std::size_t from, std::size_t to);
  // The entries of the blocks as they are now, sharing those of
  // `shared_blocks_` that no edit since changed.
  SharedBlocks entries_now(bool within_edit) const;
  // For each block whose text alone the edits after `since` changed, where
  // in it they did; none when one of those edits did more or did not tell.
  std::optional<std::unordered_map<BlockId, TextWindow>> text_windows_since(uint64_t since) const;
  void recount_undo_bytes();
  // Whether every edit since `since` changed the text of one block alone.
  bool only_text_since(uint64_t since) const;
  // The caret stop's position in `stops`, or none.
  static std::optional<std::size_t> stop_index(const std::vector<Unit>& stops, std::optional<BlockId> block);
};

}  // namespace editor::core
