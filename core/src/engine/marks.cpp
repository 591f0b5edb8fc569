// Marks over the selection and inline objects in block text.

#include <utility>

#include "docxml/docxml.h"
#include "engine/core.h"
#include "engine/detail.h"

namespace editor::core {

using detail::edit_if_changed;
using detail::Tag;
using model::Block;
using model::InlineKind;
using model::Marks;
using model::RichText;

namespace {

// Puts marks on the selection and keeps inline objects such as equations, buttons and files inside
// block text. An object is one OBJECT_CHAR in the text whose marks carry the object itself, so
// inserting, reading and replacing one all go through marks. Mark commands first collect ranges
// with marked_ranges and then write to each. The typed setters confirm the object's type and hand
// over to set_object, which replaces it in place. Edits that must stand alone in the undo history
// also clear last_checkpoint_.
struct Range {
  BlockId block;
  std::size_t start;
  std::size_t end;
};

// Text of every selected caret stop that takes marks: neither the title nor
// code, and a non-empty part of the selection.
std::vector<Range> marked_ranges(const Core& c) {
  std::vector<Range> out;
  std::vector<Unit> stops = c.units();
  for (const Unit& u : stops) {
    if (!u.is_text || !u.block || c.is_code(*u.block)) continue;
    auto r = c.range_in(u.block, stops);
    if (!r) continue;
    const RichText* t = c.text_of(u.block);
    if (!t) continue;
    auto [s, e] = t->clamp(r->first, r->second);
    if (s < e) out.push_back(Range{*u.block, s, e});
  }
  return out;
}

// The run holding the offset: start not above it and end above it.
const model::Inline* object_at(const RichText* t, std::size_t offset) {
  // Callers pass the result of text_of unchecked, so a missing text counts as having no object.
  if (!t) return nullptr;
  for (const model::Span& s : t->spans()) {
    // The end is exclusive: with runs 0..3 and 3..6, offset 3 belongs to the second. The returned
    // pointer leads into the text, so use it before that text is changed.
    if (s.start <= offset && offset < s.end) return s.marks.object();
  }
  return nullptr;
}

template <class T>
std::optional<T> object_of(const RichText* t, std::size_t offset) {
  const model::Inline* o = object_at(t, offset);
  if (!o) return std::nullopt;
  // A copy is returned, so the value outlives later changes to the text; inline_to_file depends on
  // this when it removes the object's character.
  if (const T* v = o->kind.get_if<T>()) return *v;
  return std::nullopt;
}

bool same_object(const model::Inline& a, const model::Inline& b) {
  if (a.kind.tag() != b.kind.tag()) return false;
  // A kept raw element is its markup.
  if (a.kind.tag() == InlineKind::Tag::Raw) return a.xml == b.xml;
  return a.kind == b.kind;
}

}  // namespace

// ---- Marks ----

void Core::toggle_mark(const MarkReader& read, const MarkWriter& write) {
  // A bare caret changes no text. The toggled marks wait in pending_marks_, and a second toggle
  // starts from them, so bold followed by italic ends with both.
  if (sel_.anchor == sel_.head) {
    Marks m;
    if (pending_marks_) m = *pending_marks_;
    else if (const RichText* t = text_of(sel_.head.block)) m = t->marks_at(sel_.head.offset);
    write(m, !read(m));
    pending_marks_ = std::move(m);
    return;
  }
  std::vector<Range> ranges = marked_ranges(*this);
  if (ranges.empty()) return;
  // The choice is made over all ranges before any is written. If one range is bold and another
  // plain, both become bold; only when every range has the mark is it taken away.
  bool everywhere = true;
  for (const Range& r : ranges) {
    if (!text_of(r.block)->all_marks(r.start, r.end, read)) {
      everywhere = false;
      break;
    }
  }
  edit_if_changed(*this, EditKind::Structural, [&] {
    for (const Range& r : ranges)
      text_mut(r.block)->update_marks(r.start, r.end, [&](Marks& m) { write(m, !everywhere); });
  });
}

void Core::apply_marks(const std::function<void(Marks&)>& edit) {
  std::vector<Range> ranges = marked_ranges(*this);
  // Unlike toggle_mark, this has no caret case: without ranges, pending_marks_ stays as it was.
  if (ranges.empty()) return;
  edit_if_changed(*this, EditKind::Structural, [&] {
    for (const Range& r : ranges) text_mut(r.block)->update_marks(r.start, r.end, edit);
  });
}

// ---- Inserting objects ----

std::optional<std::pair<BlockId, std::size_t>> Core::insert_object(InlineKind kind) {
  // Stays empty unless the edit runs to its end, so a position in the title, in code or in a block
  // without text returns nothing.
  std::optional<std::pair<BlockId, std::size_t>> result;
  edit_if_changed(*this, EditKind::Structural, [&] {
    // The selection goes first, and the checks below use the position it leaves, since the old
    // selection ends may no longer exist.
    Pos at = delete_selection_inner();
    if (!at.block || is_code(*at.block)) return;
    RichText* t = text_mut(at.block);
    if (!t) return;
    std::size_t o = model::clamp_offset(t->text, at.offset);
    // The object starts from the marks at the insertion point, so it takes on the surrounding
    // formatting.
    Marks m = t->marks_at(o);
    m.set_object(docxml::to_inline(std::move(kind)));
    RichText obj;
    obj.push(model::OBJECT_CHAR, m);
    t->replace(o, o, obj);
    // The caret lands behind the object while the result names its start: inserting at 5 returns 5
    // and puts the caret at 5 plus the size of OBJECT_CHAR.
    collapse(Pos{at.block, o + model::OBJECT_CHAR.size()});
    result = std::make_pair(*at.block, o);
  });
  last_checkpoint_.reset();
  return result;
}

std::optional<std::pair<BlockId, std::size_t>> Core::insert_equation(std::string_view source) {
  return insert_object(InlineKind::Math{std::string(source)});
}

std::optional<std::pair<BlockId, std::size_t>> Core::insert_doc_link(const model::InlineDocLink& link) {
  return insert_object(InlineKind{link});
}

std::optional<std::pair<BlockId, std::size_t>> Core::insert_button(const model::InlineButton& button) {
  return insert_object(InlineKind{button});
}

std::optional<std::pair<BlockId, std::size_t>> Core::insert_reminder(const model::InlineReminder& reminder) {
  return insert_object(InlineKind{reminder});
}

// ---- Reading objects ----

std::optional<std::string> Core::equation_source(std::optional<BlockId> b, std::size_t offset) const {
  auto m = object_of<InlineKind::Math>(text_of(b), offset);
  if (!m) return std::nullopt;
  return m->latex;
}

std::optional<model::InlineDocLink> Core::doc_link_at(std::optional<BlockId> b, std::size_t offset) const {
  return object_of<model::InlineDocLink>(text_of(b), offset);
}

std::optional<model::InlineButton> Core::button_at(std::optional<BlockId> b, std::size_t offset) const {
  return object_of<model::InlineButton>(text_of(b), offset);
}

std::optional<model::InlineReminder> Core::reminder_at(std::optional<BlockId> b, std::size_t offset) const {
  return object_of<model::InlineReminder>(text_of(b), offset);
}

std::optional<model::FileBlock> Core::file_at(std::optional<BlockId> b, std::size_t offset) const {
  // Finds attachments inside text only. A block whose own kind is FileBlock is read through its
  // kind, as file_to_inline and set_file_view do.
  return object_of<model::FileBlock>(text_of(b), offset);
}

// ---- Changing objects ----

void Core::set_object(std::optional<BlockId> b, std::size_t offset, InlineKind kind) {
  const RichText* t = text_of(b);
  const model::Inline* old = object_at(t, offset);
  // Also covers a missing text, so t can be dereferenced from here on.
  if (!old) return;
  // The object stands on the character that holds the offset.
  std::size_t o = model::clamp_offset(t->text, offset);
  // Marks can cover ordinary characters too; without this check the object would be attached to
  // plain text.
  if (t->text.compare(o, model::OBJECT_CHAR.size(), model::OBJECT_CHAR) != 0) return;
  const bool math = kind.tag() == InlineKind::Tag::Math;
  model::Inline made = docxml::to_inline(std::move(kind));
  // Compared before the checkpoint, so setting an equal object adds no undo step. It is also the
  // last use of old, which points into the text changed below.
  if (same_object(*old, made)) return;

  // The undo step keeps the caret on the object.
  const Pos a = sel_.anchor, h = sel_.head;
  collapse(Pos{b, o});
  checkpoint(math ? EditKind::ObjectEdit : EditKind::Structural);
  // The collapse was only for the checkpoint; the caller's selection comes back unchanged.
  sel_.anchor = a;
  sel_.head = h;
  // Equation edits keep the last checkpoint, so the next ObjectEdit can still be matched with it.
  // Other objects clear it.
  if (!math) last_checkpoint_.reset();
  text_mut(b)->update_marks(o, o + model::OBJECT_CHAR.size(), [&](Marks& m) { m.set_object(made); });
}

void Core::set_equation_source(std::optional<BlockId> b, std::size_t offset, std::string_view source) {
  // Without this check, set_object would turn a button or reminder at the offset into an equation.
  if (!equation_source(b, offset)) return;
  set_object(b, offset, InlineKind::Math{std::string(source)});
}

void Core::set_button(std::optional<BlockId> b, std::size_t offset, const model::InlineButton& button) {
  if (!button_at(b, offset)) return;
  set_object(b, offset, InlineKind{button});
}

void Core::set_reminder(std::optional<BlockId> b, std::size_t offset, const model::InlineReminder& reminder) {
  if (!reminder_at(b, offset)) return;
  set_object(b, offset, InlineKind{reminder});
}

// ---- Attachments between block and text ----

void Core::file_to_inline(BlockId id) {
  const Block* b = block(id);
  if (!b || !b->kind.is<model::FileBlock>()) return;
  // A paragraph needs room for formatting that the file block did not.
  bool done = edit_if_changed(*this, EditKind::Structural, [&] {
    Block* m = block_mut(id);
    Marks marks;
    // The file must be copied into the marks before the kind is assigned on the next line, which
    // destroys the file block.
    marks.set_object(docxml::to_inline(InlineKind{*m->kind.get_if<model::FileBlock>()}));
    m->kind = model::BlockKind::Paragraph{};
    m->text = RichText{};
    m->text.push(model::OBJECT_CHAR, marks);
    collapse(Pos{id, model::OBJECT_CHAR.size()});
  });
  if (!done) return;
  last_checkpoint_.reset();
  sel_.block_sel.reset();
}

std::optional<BlockId> Core::inline_to_file(std::optional<BlockId> b, std::size_t offset, model::FileView view) {
  // The title never holds attachments of its own.
  if (!b) return std::nullopt;
  const RichText* t = text_of(b);
  std::optional<model::FileBlock> file = object_of<model::FileBlock>(t, offset);
  if (!file) return std::nullopt;
  std::size_t o = model::clamp_offset(t->text, offset);
  if (t->text.compare(o, model::OBJECT_CHAR.size(), model::OBJECT_CHAR) != 0) return std::nullopt;
  // Every refusal has returned by now, so a failed call leaves no undo step.
  checkpoint(EditKind::Structural);
  last_checkpoint_.reset();
  file->view = view;
  Block* m = block_mut(*b);
  m->text.replace(o, o + model::OBJECT_CHAR.size(), RichText{});
  BlockId target = *b;
  // A paragraph that held nothing but the object becomes the file block and keeps its id. If text
  // or children remain, they stay where they are and the file goes into a new block after them.
  if (m->kind.tag() == Tag::Paragraph && m->text.empty() && m->children.empty()) {
    m->kind = std::move(*file);
  } else {
    Block fb(model::BlockKind{std::move(*file)});
    // The id is read before fb is moved away.
    target = fb.id;
    insert_after(b, std::move(fb));
  }
  sel_.block_sel.reset();
  collapse(Pos{target, 0});
  return target;
}

void Core::set_file_view(BlockId id, model::FileView view) {
  const Block* b = block(id);
  const auto* f = b ? b->kind.get_if<model::FileBlock>() : nullptr;
  // Covers a missing block, a block of another kind and an unchanged view, none of which should
  // create an undo step.
  if (!f || f->view == view) return;
  checkpoint(EditKind::Structural);
  last_checkpoint_.reset();
  block_mut(id)->kind.get_if<model::FileBlock>()->view = view;
}

}  // namespace editor::core
