#pragma once
// Rich text: a UTF-8 text with formatting runs and inline objects.
//
// All positions are byte offsets into the UTF-8 text. Every operation that
// takes an offset clamps it to the text and moves it back to the start of the
// character it falls into. An inline object occupies one U+FFFC character
// (bytes EF BF BC) per occurrence; the run covering it carries the object in
// its marks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/cow.h"
#include "model/variant_kind.h"

namespace model {

// A colour name ("red", "light-blue", "medium-gray", ...), see palette.h.
using ColorName = std::string;

// The object replacement character U+FFFC in UTF-8.
inline constexpr std::string_view OBJECT_CHAR = "\xEF\xBF\xBC";

enum class FileView : uint8_t { Card = 0, Preview = 1 };

// An attached file: used by the File block kind and the file inline object.
struct FileBlock {
  std::string src_key;  // "path" (file in the library) or "token" (online docs)
  std::string src;      // the path or token
  std::string name;     // display name
  FileView view = FileView::Card;

  bool operator==(const FileBlock&) const = default;
};

enum class ButtonAction : uint8_t { OpenLink = 0, DuplicatePage = 1, FollowPage = 2 };

// "OpenLink", "DuplicatePage", "FollowPage": the values written in documents.
std::string_view button_action_name(ButtonAction a);
std::optional<ButtonAction> button_action_from_name(std::string_view name);
// "打开超链接", "创建副本", "关注文档更新".
std::string_view button_default_label(ButtonAction a);

struct InlineButton {
  std::string label;
  std::string src;  // address opened by OpenLink; empty otherwise
  std::string bg;   // colour name; empty means none
  ButtonAction action = ButtonAction::OpenLink;

  // A new button for the action: its default label, no source, "light-blue".
  static InlineButton make(ButtonAction action);

  bool operator==(const InlineButton&) const = default;
};

struct InlineReminder {
  int64_t expire_time = 0;  // Unix milliseconds of the reminder
  int64_t notify_time = 0;  // Unix milliseconds at which to notify
  bool should_notify = false;
  bool is_whole_day = false;

  // Display text, e.g. "2024年1月2日 09:05" (sep = " "); whole-day reminders
  // show the date only. Implemented with the time helpers (time.cpp).
  std::string label(std::string_view sep) const;

  bool operator==(const InlineReminder&) const = default;
};

struct InlineDocLink {
  std::string doc_id;  // target document id in the library
  std::string title;   // text shown for the link

  bool operator==(const InlineDocLink&) const = default;
};

// The kind of an inline object with its own fields. Alternatives in tag order:
// Math (0), File (1), Button (2), Reminder (3), DocLink (4), Raw (5).
struct InlineKind;
namespace detail {
struct InlineMath {
  std::string latex;
  bool operator==(const InlineMath&) const = default;
};
struct InlineRaw {
  std::string tag;  // element name; the whole markup is Inline::xml
  bool operator==(const InlineRaw&) const = default;
};
using InlineVariant =
    std::variant<InlineMath, FileBlock, InlineButton, InlineReminder, InlineDocLink, InlineRaw>;
}  // namespace detail

struct InlineKind : detail::VariantKind<detail::InlineVariant> {
  using Math = detail::InlineMath;
  using File = FileBlock;
  using Button = InlineButton;
  using Reminder = InlineReminder;
  using DocLink = InlineDocLink;
  using Raw = detail::InlineRaw;
  enum class Tag : uint8_t { Math = 0, File = 1, Button = 2, Reminder = 3, DocLink = 4, Raw = 5 };

  using VariantKind::VariantKind;
  using VariantKind::operator=;
  InlineKind() = default;

  Tag tag() const { return static_cast<Tag>(index()); }

  friend bool operator==(const InlineKind& a, const InlineKind& b) {
    return a.variant() == b.variant();
  }
};

// An inline object. Two objects are equal when their markup is equal.
struct Inline {
  InlineKind kind;
  std::string xml;  // the object's markup in the native document text

  friend bool operator==(const Inline& a, const Inline& b) { return a.xml == b.xml; }
};

// The formatting of a run. Default: all flags false, all optional parts
// absent. The five flags are held inline; the link, the colours and the
// object, which few runs have, are held out of line and shared by copies.
class Marks {
 public:
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool code = false;

  const std::optional<std::string>& link() const { return rare().link; }
  const std::optional<ColorName>& color() const { return rare().color; }
  const std::optional<ColorName>& bg() const { return rare().bg; }
  // What each U+FFFC of the run stands for; null when nothing.
  const Inline* object() const { return rare_ ? rare_->object.get() : nullptr; }

  void set_link(std::optional<std::string> link);
  void set_color(std::optional<ColorName> color);
  void set_bg(std::optional<ColorName> bg);
  void set_object(std::optional<Inline> object);

  // Objects compare by markup only (Inline's equality).
  friend bool operator==(const Marks& a, const Marks& b);

 private:
  struct Rare {
    std::optional<std::string> link;
    std::optional<ColorName> color;
    std::optional<ColorName> bg;
    Cow<Inline> object;
    bool empty() const { return !link && !color && !bg && !object; }
    friend bool operator==(const Rare& a, const Rare& b) {
      if (a.link != b.link || a.color != b.color || a.bg != b.bg) return false;
      if (a.object.same(b.object)) return true;
      return a.object && b.object && *a.object == *b.object;
    }
  };
  const Rare& rare() const;
  // Changes the out-of-line parts; drops them once all are absent.
  template <class F>
  void edit(F&& f);

  Cow<Rare> rare_;  // null when all parts are absent
};

struct Run {
  Marks marks;
  size_t len = 0;  // byte length, never 0

  friend bool operator==(const Run& a, const Run& b) = default;
};

// One run as a byte range with its marks; valid until the text changes.
struct Span {
  size_t start;
  size_t end;
  const Marks& marks;
};

struct RichText {
  std::string text;
  std::vector<Run> runs;

  // The text with default marks (no run when empty).
  static RichText plain(std::string_view s);

  bool empty() const { return text.empty(); }
  size_t size() const { return text.size(); }

  // Appends a piece; merges with the last run when the marks are equal.
  void push(std::string_view piece, const Marks& marks);
  // (start, end) on character boundaries inside the text, start <= end.
  std::pair<size_t, size_t> clamp(size_t start, size_t end) const;
  RichText slice(size_t start, size_t end) const;
  void append(const RichText& other);
  // Replaces [start, end) by `with`. Callers pass start <= end.
  void replace(size_t start, size_t end, const RichText& with);
  // Keeps [0, at) and returns the tail.
  RichText split_off(size_t at);
  // Marks for text typed at the offset: the object is never carried over,
  // nor the link and code flag at the edge of a run.
  Marks marks_at(size_t offset) const;
  // Calls f once for every run (also outside the range); only the part of a
  // run inside the clamped range takes the changed marks.
  void update_marks(size_t start, size_t end, const std::function<void(Marks&)>& f);
  bool all_marks(size_t start, size_t end, const std::function<bool(const Marks&)>& test) const;
  std::vector<Span> spans() const;
  // Formulas show their source once per character; other objects vanish.
  std::string plain_text() const;

  friend bool operator==(const RichText& a, const RichText& b) = default;
};

// Byte offset clamped to `s` and moved back onto a character boundary.
size_t clamp_offset(std::string_view s, size_t offset);

}  // namespace model
