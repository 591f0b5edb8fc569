/*
 * Decides which texts count as link addresses and carries out the edits that set, change and
 * remove links in a block. The patterns are put together from string pieces and compiled on first
 * use; addresses then pass through normalization before they are stored or opened. For editing, a
 * range is chosen from the selection, the panel's fields and menu are filled from it, and
 * submitting reads both back and compares them with the text. Edits take their checkpoint before
 * touching the text and report the change last, an order that undo relies on.
 */
#include "editor/blocks/link_ui.h"

#include "editor/blocks/link_rules.h"

#include <re2/re2.h>

#include "base/localize.h"
#include "editor/view/editor.h"
#include "dialogs.h"
#include "ui/text_field.h"

namespace editor::link {

namespace {

// The pieces are initialised from top to bottom, so one that uses another has to stand below it.
// Some spell their letters in upper case and some in lower case, which works because the patterns
// using them are compiled with (?i).
const std::string PERCENT = "%[0-9a-f]{2}";
const std::string SCHEME = "(?:https?|s?ftp|ftps|nfs|vscode|svn|git)";
const std::string PORT = "(?::[0-9]{2,5})?";
// Four numbers from 0 to 255 without leading zeros: 255 is accepted as a part, 256 and 01 are not.
const std::string IPV4 =
    "(?:(?:[0-9]|[1-9][0-9]|1[0-9]{2}|2[0-4][0-9]|25[0-5])\\.){3}"
    "(?:2[0-4][0-9]|25[0-5]|1[0-9]{2}|[1-9][0-9]|[0-9])";
const std::string LABELS = "(?:[\\-A-Z0-9_+~#@]+\\.)+";
const std::string TOP = "[a-z\\-]{2,15}";
const std::string BARE = "[\\-A-Z0-9_+#@]+";
const std::string PATH = "(?:[/#?](?:[\\-A-Z0-9@:_+.~#?&'/=;$,!*\\[\\](){}^|<>]|" + PERCENT +
                         ")*(?:[\\-A-Z0-9&@#/=~()_|]|" + PERCENT + ")?)?";
// RE2's \b is the ASCII word boundary.
const std::string BOUNDED = "\\b" + PATH;
// Ends with the dot before the top-level label, so a pattern using it must add that label.
const std::string MAILBOX = "[0-9A-Za-z_.!#$%&'*+,\\-./=?^`{|}~]+@[A-Za-z0-9_.\\-]+\\.";
const std::string KNOWN_TOP =
    "com|org|net|int|edu|gov|mil|ac|ad|ae|af|ag|ai|al|am|an|ao|aq|ar|as|at|au|aw|ax|az|ba|bb|bd|be|bf|bg|bh|bi|bj|"
    "bm|bn|bo|br|bs|bt|bv|bw|by|bz|ca|cc|cf|cg|ch|ci|ck|cl|cm|cn|co|cr|cu|cv|cw|cx|cy|cz|de|dj|dk|dm|do|dz|ec|ee|eg|"
    "eh|er|es|et|eu|fi|fj|fk|fm|fo|fr|ga|gb|gd|ge|gf|gh|gi|gl|gm|gn|gp|gr|gs|gt|gu|gw|gy|hk|hm|hn|hr|ht|hu|id|ie|il|"
    "im|in|io|iq|ir|is|it|jm|jo|jp|ke|kg|kh|ki|km|kn|kp|kr|kw|ky|kz|la|lb|lc|li|lk|lr|ls|lt|lu|lv|ly|ma|mc|md|me|mf|"
    "mg|mh|mk|ml|mm|mn|mo|mp|mq|mr|ms|mt|mu|mv|mw|mx|my|mz|na|nc|ne|nf|ng|ni|nl|no|np|nr|nu|nz|om|pa|pe|pf|pg|ph|pk|"
    "pl|pm|pn|pr|ps|pt|pw|py|qa|re|ro|rs|ru|rw|sa|sb|sc|sd|se|sg|sh|si|sj|sk|sl|sm|sn|so|sr|ss|st|su|sv|sx|sy|sz|tc|"
    "td|tf|tg|th|tj|tk|tl|tm|tn|to|tp|tr|tt|tv|tw|tz|ua|ug|uk|um|us|uy|uz|va|vc|ve|vg|vi|vn|vu|wf|ws|ye|yt|za|zm|zw|"
    "site|top|wtf|xxx|xyz|cloud|engineering|help|one";
// After "mailto:" a top-level part of 2 to 15 letters or hyphens will do; without it the ending
// must be in the list. An address ending in ".museum" thus counts with the prefix but not without
// it. The pattern has no end anchor, which is_email relies on and EMAIL_FULL adds.
const std::string EMAIL_BODY = "(?i)^(?:mailto:" + MAILBOX + TOP + "|" + MAILBOX + "(?:" + KNOWN_TOP + "))\\b";

// Compiled once; the pieces are constants, so a failure is a programming error.
const re2::RE2& compiled(const std::string& pattern) {
  auto* re = new re2::RE2(pattern);  // lives for the whole process
  if (!re->ok()) std::abort();
  return *re;
}

// Searches anywhere in the text; a pattern that must match from the start or to the end carries
// its own anchors.
bool partial(const re2::RE2& re, std::string_view s) {
  return re2::RE2::PartialMatch(re2::StringPiece(s.data(), s.size()), re);
}

// "data:" addresses are never taken for e-mail (their text may hold an "@").
bool data_url(std::string_view s) {
  if (s.size() < 5) return false;
  // A byte from 0x80 to 0xBF continues a UTF-8 character and cannot follow a colon in valid text,
  // so such input is not counted as a "data:" address.
  if (s.size() > 5 && (uint8_t(s[5]) & 0xC0) == 0x80) return false;
  static constexpr std::string_view DATA = "data:";
  for (size_t i = 0; i < 5; ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != DATA[i]) return false;
  }
  return true;
}

// Schemes the system opener is given; every other one is refused.
const re2::RE2& OPENED_RE() {
  // Narrower than SCHEME: sftp, ftps and nfs addresses can be entered and stored, but
  // external_address refuses to open them.
  static const re2::RE2& re = compiled("(?i)^(?:https?|ftp|mailto|vscode|svn|git):");
  return re;
}

const char* const SEARCH_ENDPOINT = "https://www.baidu.com/s?wd=";

}  // namespace

// Returns a bare alternation, so a caller that adds anchors must wrap it in a group first. With
// `input` set, "example.shop" matches as it stands; the search form wants a scheme before it, as
// "shop" is not among its listed endings.
std::string url_rules(bool input) {
  std::string hosted = input ? "(?:" + SCHEME + "://)?" + LABELS + TOP + PORT + BOUNDED
                             : "(?:" + SCHEME + "://" + LABELS + TOP + "|" + LABELS +
                                   "(?:com|cn|tk|de|net|org|uk|info|nl|ru|hk))" + PORT + BOUNDED;
  std::string local = "(?:(?:" + SCHEME + "://)?localhost" + PORT + "|" + SCHEME + "://" + IPV4 + PORT + ")" + BOUNDED;
  // A host of a single label, such as a machine name on a local network, needs a scheme; otherwise
  // any plain word would pass as an address.
  std::string bare_path = SCHEME + "://" + BARE + PORT + PATH;
  std::string bare_bounded = SCHEME + "://" + BARE + PORT + BOUNDED;
  return hosted + "|" + local + "|" + bare_path + "|" + bare_bounded;
}

const re2::RE2& INPUT_RE() {
  // Without the inner group, ^ would apply to the first alternative and $ to the last, and text
  // around an address would get through.
  static const re2::RE2& re = compiled("(?i)^(?:" + url_rules(true) + ")$");
  return re;
}
const re2::RE2& CONTAINS_RE() {
  static const re2::RE2& re = compiled("(?i)" + url_rules(false));
  return re;
}
const re2::RE2& SCHEME_RE() {
  static const re2::RE2& re = compiled("(?i)^(?:" + SCHEME + "|mailto):");
  return re;
}
const re2::RE2& VCS_RE() {
  // Anchored: a version-control address further inside the text does not keep it unchanged.
  static const re2::RE2& re = compiled("(?i)^(?:vscode|svn|git)://.");
  return re;
}
const re2::RE2& EMAIL_RE() {
  static const re2::RE2& re = compiled(EMAIL_BODY);
  return re;
}
const re2::RE2& EMAIL_FULL() {
  static const re2::RE2& re = compiled(EMAIL_BODY + "$");
  return re;
}

bool is_link_input(std::string_view text) {
  // The e-mail test comes first because the web forms do not cover "mailto:" addresses.
  if (!data_url(text) && partial(EMAIL_FULL(), text)) return true;
  return partial(INPUT_RE(), text);
}

bool is_email(std::string_view text) { return !data_url(text) && partial(EMAIL_RE(), text); }

namespace {

// An address that names its own scheme ("file:", "smb:", "javascript:", "C:\x") or a path
// ("/etc", "./x", "~/x", "\\host") is no web address: it never gets "http://", and the opener
// refuses it. "host:8080" is a host with a port, not a scheme.
bool scheme_or_path(std::string_view s) {
  static const re2::RE2& path = compiled("^(?:[/\\\\~]|\\.\\.?(?:[/\\\\]|$))");
  static const re2::RE2& scheme = compiled("^[A-Za-z][A-Za-z0-9+.\\-]*:");
  // Digits must be followed by the end or by /, ? or #. So "host:8080/x" is a host with a port,
  // while "host:80a" is treated as naming a scheme.
  static const re2::RE2& port = compiled("^[A-Za-z0-9.\\-]+:[0-9]+(?:[/?#]|$)");
  if (partial(path, s)) return true;
  return partial(scheme, s) && !partial(port, s);
}

}  // namespace

std::string normalize(std::string_view address) {
  std::string s(address);
  if (partial(VCS_RE(), s) || partial(SCHEME_RE(), s)) return s;
  // Tested before scheme_or_path because a mailbox name may begin with "~" or "/", which would
  // otherwise be taken for a path.
  if (is_email(s)) return "mailto:" + s;
  if (scheme_or_path(s)) return s;
  return "http://" + s;
}

// Normalizes first, so an address without a scheme is judged by the one it is given. An empty
// result means the address must not be opened.
std::optional<std::string> external_address(std::string_view address) {
  std::string n = normalize(address);
  if (!partial(OPENED_RE(), n)) return std::nullopt;
  return n;
}

std::string encode_query(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    // char may be signed; without the conversion a byte above 0x7F could become a negative index
    // into HEX.
    const auto c = uint8_t(ch);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("!'()*-._~").find(char(c)) != std::string_view::npos;
    if (keep) {
      out += char(c);
    } else {
      out += '%';
      // The high half of the byte comes first: a slash, 0x2F, becomes "%2F". A character of
      // several bytes yields one such group per byte.
      out += HEX[c >> 4];
      out += HEX[c & 15];
    }
  }
  return out;
}

std::string web_search_address(std::string_view text) { return SEARCH_ENDPOINT + encode_query(text); }

// Finds the whole link around an offset. Neighbouring runs with the same address are joined, since
// formatting such as bold splits a link into several runs. With a link over runs 3 to 5 and 5 to
// 8, offset 4 gives 3 to 8, while offset 8 is already outside.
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
  // The last group has no run after it to trigger the test in the loop, so it is checked here.
  return test();
}

namespace {

// What the panel over [start, end) of a text opens with: the range's text, and the link found at
// the start when it reaches the end. Submit compares the fields with these.
std::pair<std::string, std::string> initial_fields(const model::RichText& t, size_t start, size_t end) {
  std::string address;
  // A link that stops inside the range does not count, so the address field then starts empty; one
  // that reaches beyond the range does.
  if (auto hit = link_at(t, start); hit && hit->end >= end) address = hit->address;
  // substr throws when start is past the end, so callers hold both offsets to the text size first.
  return {t.text.substr(start, end - start), address};
}

std::string trimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

// Chooses the range the panel works on. A selection within a block is used as it is, and one
// across blocks is cut at the end of its first block. A caret inside a link takes the whole link;
// elsewhere it gives an empty range, where new text will be inserted. Code blocks are left out.
void link_from_selection(view::Editor& editor, gui::Window& window, view::EditorCx& cx) {
  auto& c = editor.edit();
  auto [start, end] = c.ordered();
  if (!start.block || c.is_code(*start.block)) return;
  c.clear_block_sel();
  if (start.block != end.block) {
    open_link_panel(editor, *start.block, start.offset, c.len_of(start.block), true, window, cx);
  } else if (start.offset != end.offset) {
    open_link_panel(editor, *start.block, start.offset, end.offset, true, window, cx);
  } else if (const model::RichText* t = c.text_of(start.block); t && t->text.size() > 0) {
    if (auto hit = link_at(*t, start.offset)) {
      open_link_panel(editor, *start.block, hit->start, hit->end, false, window, cx);
    } else {
      open_link_panel(editor, *start.block, start.offset, start.offset, false, window, cx);
    }
  } else {
    open_link_panel(editor, *start.block, start.offset, start.offset, false, window, cx);
  }
}

void open_link_panel(view::Editor& editor, model::BlockId block, size_t start, size_t end, bool url_only,
                     gui::Window& window, view::EditorCx& cx) {
  const model::RichText* t = editor.engine().text_of(block);
  if (!t) return;
  // The end is limited first and the start then limited to it, so start <= end <= size holds for
  // the menu and for initial_fields.
  end = std::min(end, t->text.size());
  start = std::min(start, end);
  auto [label, address] = initial_fields(*t, start, end);
  close_card(editor, cx);
  auto fill = [&](gui::Entity<input::TextField>& field, const std::string& text) {
    field.update(cx.app(), [&](input::TextField& f, input::TextField::Cx& fcx) {
      f.text_size = 13;
      f.line_height = 20;
      f.set_text(text, fcx);
    });
  };
  fill(link::ui(editor).text_field, label);
  fill(link::ui(editor).url_field, address);
  view::Menu m;
  m.kind = view::Menu::Kind::Link;
  m.sub = url_only ? 1 : 0;
  m.block = block;
  m.a = start;
  m.b = end;
  editor.menus().open_menu(m);
  // The text field gets the focus when there is no text yet, or when the text merely repeats the
  // address; in that case it is selected so that typing replaces it. Otherwise the address is the
  // likelier thing to fill in.
  if (!url_only && (start == end || label == address)) {
    if (label == address && start != end) {
      link::ui(editor).text_field.update(cx.app(), [](input::TextField& f, input::TextField::Cx& fcx) { f.select_all(fcx); });
    }
    window.focus(link::ui(editor).text_field.read(cx.app()).focus_handle);
  } else {
    window.focus(link::ui(editor).url_field.read(cx.app()).focus_handle);
  }
  cx.notify();
}


void submit_link(view::Editor& editor, gui::Window& window, view::EditorCx& cx) {
  if (!editor.menus().menu() || !editor.menus().menu()->is(view::Menu::Kind::Link)) return;
  // A copy, because close_menu runs below while the range is still needed.
  const view::Menu panel = *editor.menus().menu();
  const std::string address = trimmed(link::ui(editor).url_field.read(cx.app()).text);
  // The panel stays open with its contents, so the user can go on correcting the address.
  if (!is_link_input(address)) return;
  const model::RichText* before = editor.engine().text_of(panel.block);
  // Works out again what the panel would open with, using the current text. Comparing the fields
  // with that shows whether the user changed anything.
  const auto [initial_label, initial_address] =
      before ? initial_fields(*before, std::min<size_t>(panel.a, before->text.size()),
                              std::min<size_t>(panel.b, before->text.size()))
             : std::pair<std::string, std::string>{};
  std::string label = panel.sub == 1 ? initial_label : link::ui(editor).text_field.read(cx.app()).text;
  // An emptied label falls back to the address as typed, without the scheme that normalize may
  // add.
  if (label.empty()) label = address;
  editor.menus().close_menu();
  window.focus(editor.focus_handle());
  editor.restart_blink(window, cx);
  cx.notify();
  // An unchanged submit just closes the panel, with no undo step and no change reported.
  if (label == initial_label && address == initial_address) return;
  const std::string stored = normalize(address);
  if (!is_email(stored) && !partial(CONTAINS_RE(), stored)) {
    editor.toast_kind(ui::ToastKind::Error, settings::label("请输入有效的链接。"), cx);
    return;
  }
  auto& c = editor.edit();
  if (!c.text_of(panel.block)) return;
  size_t start = panel.a, end = panel.b;
  c.set_anchor({panel.block, start});
  c.set_head({panel.block, end});
  // Taken once, ahead of both the label and the link change, so that one undo reverts the two
  // together.
  c.checkpoint(core::EditKind::Structural);
  if (label != initial_label) {
    // In place rather than through replace_in_block, whose own checkpoint would make a
    // second undo step.
    if (model::RichText* t = c.text_mut(panel.block)) {
      std::tie(start, end) = t->clamp(start, std::min(end, t->size()));
      // The new label takes over the formatting at the start of the range. The object mark is
      // removed, as the replacement is ordinary text.
      model::Marks marks = t->marks_at(start);
      marks.set_object(std::nullopt);
      model::RichText with;
      with.push(label, marks);
      t->replace(start, end, with);
      // The link must cover the new label and not the old range: replacing 3 to 5 with "hello"
      // moves the end to 8.
      end = start + label.size();
    }
  }
  if (model::RichText* t = c.text_mut(panel.block)) {
    t->update_marks(start, end, [&](model::Marks& m) { m.set_link(stored); });
  }
  c.stop_coalescing();
  c.collapse({panel.block, end});
  editor.changed(window, cx);
}

void remove_link(view::Editor& editor, model::BlockId block, size_t start, size_t end, gui::Window& window,
                 view::EditorCx& cx) {
  close_card(editor, cx);
  auto& c = editor.edit();
  // Checked before the checkpoint, so a block without text does not leave an empty undo step.
  if (!c.text_of(block)) return;
  c.checkpoint(core::EditKind::Structural);
  if (model::RichText* t = c.text_mut(block)) {
    t->update_marks(start, end, [](model::Marks& m) { m.set_link(std::nullopt); });
  }
  c.stop_coalescing();
  editor.changed(window, cx);
}

void open_address(view::Editor& editor, std::string_view address, view::EditorCx& cx) {
  if (auto url = external_address(address)) {
    // The opener's failure shows only on its own error output: say so here.
    gui::open_url(cx.app(), *url, [weak = cx.weak()](bool opened, gui::App& app) {
      if (opened) return;
      weak.update(app, [](view::Editor& ed, view::EditorCx& c) {
        ed.toast_kind(ui::ToastKind::Error, settings::label("没有可以打开这个链接的程序"), c);
      });
    });
  } else {
    editor.toast_kind(ui::ToastKind::Error, settings::label(BAD_LINK), cx);
  }
}

// Both overloads reach the LinkUi kept in the editor's own slot, so each editor has its own card,
// fields and timers.
LinkUi& ui(view::Editor& e) { return e.slot<LinkUi>(); }
const LinkUi& ui(const view::Editor& e) { return e.slot<LinkUi>(); }

}  // namespace editor::link
