#include "workspace/native_header.h"

#include <map>
#include <vector>

#include "base/utf8.h"

namespace native_header {

namespace {

// One backdrop record per window that has drawn; main thread only.
std::map<gui::WindowId, NativeSidebar>& sidebars() {
  static std::map<gui::WindowId, NativeSidebar> all;
  return all;
}

}  // namespace

void NativeSidebar::sync(float window_height, float sidebar_width) {
  const bool shown = sidebar_width > 0;
  const Frame frame{0, 0, shown ? sidebar_width + 12 : 0, window_height};
  if (!view_) {
    if (!shown) return;
    view_ = SidebarView{frame, false};
  }
  view_->frame = frame;
  view_->hidden = !shown;
}

void sync(gui::Window& window, float sidebar_width) {
  sidebars()[window.id()].sync(window.viewport_size().h, sidebar_width);
}

namespace {

constexpr std::string_view kEllipsis = "…";
// The shortest last part a path is cut down to, in characters, so that it still says which.
constexpr size_t kShortestPart = 8;

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> any) {
  for (std::string_view a : any)
    if (s.starts_with(a)) return true;
  return false;
}

// A path begins at a slash that starts the message or follows a space, a Chinese colon or
// an opening bracket or quote (not "//" in an address).
bool path_may_start(std::string_view before) {
  if (before.empty()) return true;
  const char c = before.back();
  if (c == ' ' || c == '\t' || c == '\n' || c == '(' || c == '"' || c == '\'') return true;
  for (std::string_view w : {"：", "（", "“", "‘", "「"})
    if (before.ends_with(w)) return true;
  return false;
}

// The end of the path starting at `from`: white space, a closing bracket or quote, a
// Chinese colon or comma, or an ASCII colon, comma or semicolon followed by a space or
// ending the text. A path with spaces in it is cut at the first one: what follows stays.
size_t path_end(std::string_view s, size_t from) {
  size_t i = from;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == ')') break;
    if ((c == ':' || c == ',' || c == ';') && (i + 1 == s.size() || s[i + 1] == ' ')) break;
    if (starts_with_any(s.substr(i), {"：", "，", "；", "）", "”", "’", "」", "、", "。"})) break;
    i += ui::utf8::decode(s, i).len;
  }
  return i;
}

// The width of a character in 12 px interface text, estimated: Chinese, Japanese and Korean
// characters and full-width forms take the full 12, the ellipsis 10, the rest a little under half.
float width_of(char32_t c) {
  if (c == 0x2026) return 10;
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                    (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
  return wide ? 12 : 5.5f;
}

float width_of(std::string_view s) {
  float w = 0;
  for (size_t i = 0; i < s.size();) {
    const auto d = ui::utf8::decode(s, i);
    w += width_of(d.cp);
    i += d.len;
  }
  return w;
}

// A piece of the message: text kept as it is, or a long path shown by its last part, whose
// start may be cut as well.
struct Piece {
  std::string text;      // the text, or the path's last part
  bool path = false;
  bool slash = false;    // the path ended in "/"
  size_t dropped = 0;    // characters cut from the start of the last part
  std::string shown() const {
    if (!path) return text;
    std::string out(kEllipsis);
    out += '/';
    if (dropped) out += kEllipsis;
    out += std::string_view(text).substr(ui::utf8::advance(text, dropped));
    if (slash) out += '/';
    return out;
  }
};

Piece path_piece(std::string_view path) {
  std::string_view rest = path;
  while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
  const size_t slash = rest.rfind('/');
  // "/name" and "/dir/name" are short enough as they are.
  if (slash == 0 || rest.find('/', 1) == slash) return Piece{std::string(path)};
  return Piece{std::string(rest.substr(slash + 1)), true, rest.size() < path.size()};
}

}  // namespace

std::string header_message(std::string_view message, float room) {
  std::vector<Piece> pieces;
  auto text = [&](std::string_view t) {
    if (pieces.empty() || pieces.back().path) pieces.emplace_back();
    pieces.back().text += t;
  };
  size_t i = 0;
  while (i < message.size()) {
    if (message[i] == '/' && path_may_start(message.substr(0, i))) {
      const size_t end = path_end(message, i);
      Piece p = path_piece(message.substr(i, end - i));
      if (p.path) pieces.push_back(std::move(p));
      else text(p.text);
      i = end;
      continue;
    }
    const size_t len = ui::utf8::decode(message, i).len;
    text(message.substr(i, len));
    i += len;
  }
  // Too wide still: the longest last parts lose their start, the reason around them none.
  float width = 0;
  for (const Piece& p : pieces) width += width_of(p.shown());
  while (width > room) {
    Piece* longest = nullptr;
    size_t most = kShortestPart;
    for (Piece& p : pieces) {
      if (!p.path) continue;
      const size_t left = ui::utf8::count(p.text) - p.dropped;
      if (left > most) {
        most = left;
        longest = &p;
      }
    }
    if (!longest) break;
    width -= width_of(longest->shown());
    ++longest->dropped;
    width += width_of(longest->shown());
  }
  std::string out;
  for (const Piece& p : pieces) out += p.shown();
  return out;
}

std::optional<SidebarView> view_of(gui::WindowId window) {
  auto it = sidebars().find(window);
  if (it == sidebars().end()) return std::nullopt;
  return it->second.view();
}

}  // namespace native_header
