// STUB until the link-card code lands: no card is ever shown; the link panel opens
// over the selection (or the caret) and the overlays draw it. The address rules here are
// the least a click on a link needs.
#include "editor/blocks/link_ui.h"

#include "editor/view/editor.h"

#include <regex>

namespace editor::link {

namespace {

const std::regex& vcs_re() {
  static const std::regex re("^(?:vscode|svn|git)://.", std::regex::icase);
  return re;
}
const std::regex& scheme_re() {
  static const std::regex re("^(?:https?|s?ftp|ftps|nfs|vscode|svn|git|mailto):", std::regex::icase);
  return re;
}
const std::regex& opened_re() {
  static const std::regex re("^(?:https?|ftp|mailto|vscode|svn|git):", std::regex::icase);
  return re;
}
// Any other scheme: letters, then a colon not followed by a port number.
const std::regex& any_scheme_re() {
  static const std::regex re("^[a-z][a-z0-9+.\\-]*:(?![0-9])", std::regex::icase);
  return re;
}
const std::regex& email_re() {
  static const std::regex re("^[^@\\s:/]+@[A-Za-z0-9_.\\-]+\\.[A-Za-z]{2,}$");
  return re;
}

}  // namespace

std::string normalize(std::string_view address) {
  std::string s(address);
  if (std::regex_search(s, vcs_re()) || std::regex_search(s, scheme_re())) return s;
  if (std::regex_search(s, email_re())) return "mailto:" + s;
  return "http://" + s;
}

std::optional<std::string> external_address(std::string_view address) {
  std::string s(address);
  const bool known = std::regex_search(s, scheme_re()) || std::regex_search(s, vcs_re());
  if (!known && std::regex_search(s, any_scheme_re())) return std::nullopt;
  std::string n = normalize(s);
  if (!std::regex_search(n, opened_re())) return std::nullopt;
  return n;
}

std::optional<LinkHit> link_at(const model::RichText& text, size_t offset) {
  std::optional<LinkHit> group;
  size_t pos = 0;
  auto test = [&]() -> std::optional<LinkHit> {
    if (group && group->start <= offset && offset < group->end) return group;
    return std::nullopt;
  };
  for (const model::Run& run : text.runs) {
    const auto& link = run.marks.link();
    if (link && group && group->address == *link && group->end == pos) {
      group->end = pos + run.len;
    } else {
      if (auto hit = test()) return hit;
      group.reset();
      if (link) group = LinkHit{pos, pos + run.len, *link};
    }
    pos += run.len;
  }
  return test();
}


void close_card(view::Editor&, view::EditorCx&) {}

void link_from_selection(view::Editor& editor, gui::Window& window, view::EditorCx& cx) {
  const auto& c = editor.core;
  if (!c.head.block || c.is_code(*c.head.block) || c.block_sel) return;
  auto [start, end] = c.ordered();
  if (start.block != end.block) return;
  open_link_panel(editor, *c.head.block, start.offset, end.offset, start.offset != end.offset, window, cx);
}

void submit_link(view::Editor&, gui::Window&, view::EditorCx&) {}

void open_link_panel(view::Editor& editor, model::BlockId block, size_t start, size_t end, bool on_selection,
                     gui::Window&, view::EditorCx& cx) {
  view::Menu m;
  m.kind = view::Menu::Kind::Link;
  m.sub = on_selection ? 1 : 0;
  m.block = block;
  m.a = start;
  m.b = end;
  editor.overlay = m;
  cx.notify();
}

}  // namespace editor::link
