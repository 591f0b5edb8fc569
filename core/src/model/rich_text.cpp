/*
 * Edits formatted text kept as one byte string plus a list of runs whose lengths add up to it.
 * Slicing, appending and mark changes build their result through push, which skips empty pieces
 * and joins equal neighbours and so keeps the run list minimal. The editing operations first move
 * offsets to character boundaries, then walk the runs with a running byte position. replace has a
 * faster path that edits the runs directly and has to keep the same rules. Marks holds its rare
 * parts behind a pointer that the setters return to null once nothing is set.
 */
#include "model/rich_text.h"

#include <algorithm>
#include <tuple>

namespace model {

std::string_view button_action_name(ButtonAction a) {
  switch (a) {
    case ButtonAction::OpenLink:
      return "OpenLink";
    case ButtonAction::DuplicatePage:
      return "DuplicatePage";
    case ButtonAction::FollowPage:
      return "FollowPage";
  }
  return "OpenLink";
}

// Compares against button_action_name, so the two directions can't disagree. The match is exact,
// an unknown name gives nullopt, and a new action has to be added to this list as well.
std::optional<ButtonAction> button_action_from_name(std::string_view name) {
  for (ButtonAction a :
       {ButtonAction::OpenLink, ButtonAction::DuplicatePage, ButtonAction::FollowPage})
    if (button_action_name(a) == name) return a;
  return std::nullopt;
}

std::string_view button_default_label(ButtonAction a) {
  switch (a) {
    case ButtonAction::OpenLink:
      return "打开超链接";
    case ButtonAction::DuplicatePage:
      return "创建副本";
    case ButtonAction::FollowPage:
      return "关注文档更新";
  }
  return "打开超链接";
}

InlineButton InlineButton::make(ButtonAction action) {
  InlineButton b;
  b.label = std::string(button_default_label(action));
  b.bg = "light-blue";
  b.action = action;
  return b;
}

bool operator==(const Marks& a, const Marks& b) {
  if (a.bold != b.bold || a.italic != b.italic || a.underline != b.underline || a.strike != b.strike ||
      a.code != b.code)
    return false;
  if (a.rare_.same(b.rare_)) return true;
  return a.rare() == b.rare();
}

// One shared empty value stands in for a null pointer, so the accessors can return references even
// when nothing is set.
const Marks::Rare& Marks::rare() const {
  static const Rare none;
  return rare_ ? *rare_ : none;
}

// Creates the rare parts on first use and drops them when f leaves them empty. Clearing the last
// link, colour or object therefore brings the marks back to the plain state.
template <class F>
void Marks::edit(F&& f) {
  Rare& r = rare_ ? rare_.mut() : (rare_ = Cow<Rare>(Rare{})).mut();
  f(r);
  if (r.empty()) rare_.reset();
}

void Marks::set_link(std::optional<std::string> link) {
  if (link == this->link()) return;
  edit([&](Rare& r) { r.link = std::move(link); });
}

void Marks::set_color(std::optional<ColorName> color) {
  if (color == this->color()) return;
  edit([&](Rare& r) { r.color = std::move(color); });
}

void Marks::set_bg(std::optional<ColorName> bg) {
  if (bg == this->bg()) return;
  edit([&](Rare& r) { r.bg = std::move(bg); });
}

// Equal markup is not treated as unchanged: object equality ignores the kind, so a new object is
// stored even when its xml matches the old one.
void Marks::set_object(std::optional<Inline> object) {
  if (!object && !this->object()) return;
  edit([&](Rare& r) { r.object = object ? Cow<Inline>(std::move(*object)) : Cow<Inline>(); });
}

// An offset at or past the end returns before s[offset] is read. In "é" (bytes C3 A9), offset 1
// points at A9 and moves back to 0.
size_t clamp_offset(std::string_view s, size_t offset) {
  if (offset >= s.size()) return s.size();
  // Step back over UTF-8 continuation bytes (10xxxxxx).
  while (offset > 0 && (static_cast<unsigned char>(s[offset]) & 0xC0) == 0x80) --offset;
  return offset;
}

RichText RichText::plain(std::string_view s) {
  RichText r;
  r.push(s, Marks{});
  return r;
}

// Neighbouring equal objects merge too, so one run may cover several U+FFFC characters.
void RichText::push(std::string_view piece, const Marks& marks) {
  if (piece.empty()) return;
  text.append(piece);
  if (!runs.empty() && runs.back().marks == marks)
    runs.back().len += piece.size();
  else
    runs.push_back(Run{marks, piece.size()});
}

std::pair<size_t, size_t> RichText::clamp(size_t start, size_t end) const {
  size_t s = clamp_offset(text, start);
  size_t e = clamp_offset(text, end);
  if (s > e) s = e;
  return {s, e};
}

RichText RichText::slice(size_t start, size_t end) const {
  auto [s, e] = clamp(start, end);
  RichText out;
  size_t pos = 0;
  for (const Run& r : runs) {
    size_t a = pos, b = pos + r.len;
    pos = b;
    if (b <= s) continue;
    if (a >= e) break;
    size_t from = std::max(a, s), to = std::min(b, e);
    out.push(std::string_view(text).substr(from, to - from), r.marks);
  }
  return out;
}

void RichText::append(const RichText& other) {
  size_t pos = 0;
  for (const Run& r : other.runs) {
    if (pos >= other.text.size()) break;
    push(std::string_view(other.text).substr(pos, r.len), r.marks);
    pos += r.len;
  }
}

namespace {
// The runs cover the text exactly, none empty and no two neighbours alike, as
// every operation here leaves them.
bool runs_fit(const RichText& t) {
  size_t sum = 0;
  for (size_t i = 0; i < t.runs.size(); ++i) {
    if (t.runs[i].len == 0 || (i > 0 && t.runs[i].marks == t.runs[i - 1].marks)) return false;
    sum += t.runs[i].len;
  }
  return sum == t.text.size();
}
}  // namespace

void RichText::replace(size_t start, size_t end, const RichText& with) {
  // A reversed range would repeat the text between the two ends.
  std::tie(start, end) = clamp(start, end);
  // The direct path works from run lengths alone, so they must match the text; otherwise the path
  // at the end rebuilds the value through push.
  if (runs_fit(*this) && runs_fit(with)) {
    // In place: a letter typed into a long text moves the bytes after it
    // instead of copying the whole text.
    std::vector<Run> out;
    out.reserve(runs.size() + with.runs.size() + 1);
    auto add = [&](const Marks& m, size_t len) {
      if (len == 0) return;
      if (!out.empty() && out.back().marks == m) out.back().len += len;
      else out.push_back(Run{m, len});
    };
    size_t pos = 0;
    size_t i = 0;
    for (; i < runs.size() && pos + runs[i].len <= start; pos += runs[i++].len) out.push_back(runs[i]);
    if (i < runs.size() && pos < start) add(runs[i].marks, start - pos);
    for (const Run& r : with.runs) add(r.marks, r.len);
    // i still points at the run holding start, so a run that reaches past end adds its remainder
    // here. Replacing [3, 5) in a run of 10 bytes by one byte with other marks gives runs of 3, 1
    // and 5.
    for (; i < runs.size(); pos += runs[i++].len)
      if (pos + runs[i].len > end) add(runs[i].marks, pos + runs[i].len - std::max(pos, end));
    text.replace(start, end - start, with.text);
    runs = std::move(out);
    return;
  }
  RichText out = slice(0, start);
  out.append(with);
  out.append(slice(end, text.size()));
  *this = std::move(out);
}

// Both halves are cut before this object is overwritten, and both clamp the offset to the same
// boundary, so a split inside a character neither loses nor doubles it.
RichText RichText::split_off(size_t at) {
  RichText tail = slice(at, text.size());
  RichText head = slice(0, at);
  *this = std::move(head);
  return tail;
}

namespace {
Marks without_edges(Marks m) {
  m.set_link(std::nullopt);
  m.code = false;
  m.set_object(std::nullopt);
  return m;
}
}  // namespace

// At a boundary the run on the left decides. If the first run is a link of 3 bytes, offset 2 keeps
// the link, while offset 3 takes that run's marks without it. Offset 0 has no run on its left and
// uses the first one.
Marks RichText::marks_at(size_t offset) const {
  if (runs.empty()) return Marks{};
  if (offset < text.size()) offset = clamp_offset(text, offset);
  if (offset == 0) return without_edges(runs.front().marks);
  size_t pos = 0;
  for (const Run& r : runs) {
    size_t a = pos, b = pos + r.len;
    pos = b;
    if (offset > a && offset < b) {
      Marks m = r.marks;
      m.set_object(std::nullopt);
      return m;
    }
    if (offset == b) return without_edges(r.marks);
  }
  return without_edges(runs.back().marks);
}

void RichText::update_marks(size_t start, size_t end, const std::function<void(Marks&)>& f) {
  auto [s, e] = clamp(start, end);
  if (s >= e) return;
  RichText out;
  std::string_view t(text);
  size_t pos = 0;
  for (const Run& r : runs) {
    size_t a = std::min(pos, t.size()), b = std::min(pos + r.len, t.size());
    pos += r.len;
    Marks changed = r.marks;
    f(changed);
    // For a run outside the range both clamps give the same point, so the changed piece is empty
    // and push ignores it. A run [2, 8) with the range [4, 6) is cut into three pieces of 2 bytes.
    size_t in_a = std::clamp(s, a, b), in_b = std::clamp(e, a, b);
    out.push(t.substr(a, in_a - a), r.marks);
    out.push(t.substr(in_a, in_b - in_a), changed);
    out.push(t.substr(in_b, b - in_b), r.marks);
  }
  *this = std::move(out);
}

// An empty or reversed range tests the marks that text typed at start would get. A nonempty range
// that overlaps no run passes.
bool RichText::all_marks(size_t start, size_t end,
                         const std::function<bool(const Marks&)>& test) const {
  if (start < end) {
    size_t pos = 0;
    for (const Run& r : runs) {
      size_t a = pos, b = pos + r.len;
      pos = b;
      if (a < end && start < b && !test(r.marks)) return false;
    }
    return true;
  }
  return test(marks_at(start));
}

std::vector<Span> RichText::spans() const {
  std::vector<Span> out;
  out.reserve(runs.size());
  size_t pos = 0;
  for (const Run& r : runs) {
    out.push_back(Span{pos, pos + r.len, r.marks});
    pos += r.len;
  }
  return out;
}

namespace {
size_t count_chars(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}
}  // namespace

std::string RichText::plain_text() const {
  if (text.find(OBJECT_CHAR) == std::string::npos) return text;
  std::string out;
  std::string_view t(text);
  size_t pos = 0;
  for (const Run& r : runs) {
    if (pos >= t.size()) break;
    std::string_view piece = t.substr(pos, r.len);
    pos += r.len;
    // Only formulas leave something behind: a run of two U+FFFC with the source "x" gives "xx".
    const Inline* obj = r.marks.object();
    const InlineKind::Math* math = obj ? obj->kind.get_if<InlineKind::Math>() : nullptr;
    if (math) {
      // One copy of the source per character the run covers.
      for (size_t i = 0, n = count_chars(piece); i < n; ++i) out += math->latex;
      continue;
    }
    for (size_t p = 0; p < piece.size();) {
      size_t q = piece.find(OBJECT_CHAR, p);
      if (q == std::string_view::npos) {
        out.append(piece.substr(p));
        break;
      }
      out.append(piece.substr(p, q - p));
      p = q + OBJECT_CHAR.size();
    }
  }
  return out;
}

}  // namespace model
