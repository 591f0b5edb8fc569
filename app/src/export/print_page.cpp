/*
 * Turns a document into one HTML page for printing, with the style sheet, the block tree as markup
 * and the pictures scaled for paper and mostly inlined as data URIs. page() first walks the blocks
 * for pictures and has a few threads read them into a map keyed by the address of each picture's
 * source. Writer then walks the same blocks recursively, appending to one output string and taking
 * pictures from that map. Each picture passes through data_uri, which finds its bytes, and
 * prepare, which decides between using them unchanged and encoding them again. The threads share
 * an index counter, the Progress counters and one lock for decodes that hold a whole picture. The
 * list of unavailable pictures is complete only after Writer::blocks has run over the whole
 * document.
 */
#include "export/print_page.h"

#include <sodium.h>

#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "base/assets.h"
#include "base/localize.h"
#include "docxml/docxml.h"
#include "base/sniff.h"
#include "editor/media/images.h"
#include "engine/numbering.h"
#include "export/png_scaled.h"
#include "markdown/paste_markdown.h"
#include "math/math.h"
#include "model/time.h"
#include "richtext/highlight.h"
#include "store/confined.h"
#include "store/paths.h"
#include "themes/colors.h"
#include "themes/theme.h"
#include "themes/tovik_theme.h"

namespace html {

namespace fs = std::filesystem;

namespace {

// The 63-line sheet, one line feed before the first line and after each.
constexpr std::string_view SHEET = R"css(
* { box-sizing: border-box; }
html { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { margin: 0; color: #1f2225; font: 15px/22px -apple-system, "SF Pro Text", "PingFang SC", sans-serif; word-wrap: break-word; }
.cover { height: 200px; margin-bottom: 24px; background-size: cover; background-position: center; border-radius: 12px; }
.icon { font-size: 48px; line-height: 56px; margin-bottom: 8px; }
h1.title { font-size: 21px; line-height: 27px; font-weight: 700; margin: 0 0 16px; padding-bottom: 16px; border-bottom: 1px solid rgba(0,0,0,0.045); }
.b { margin: 13px 0; min-height: 22px; }
.h { font-weight: 600; }
.h1 { font-size: 21px; line-height: 27px; font-weight: 700; margin-top: 48px; margin-bottom: 16px; }
.h2 { font-size: 19px; line-height: 25px; font-weight: 700; margin-top: 36px; margin-bottom: 16px; }
.h3 { font-size: 18px; line-height: 24px; margin-top: 28px; margin-bottom: 12px; }
.h4 { font-size: 16px; line-height: 25px; margin-top: 16px; margin-bottom: 16px; }
.h5, .h6, .h7, .h8, .h9 { font-size: 15px; margin-top: 13px; }
.hn { margin-right: 6px; color: #737477; }
.li { display: flex; margin: 13px 0; }
.mk { flex: none; min-width: 18px; margin-right: 6px; color: #1f2225; white-space: nowrap; }
.dot { flex: none; width: 24px; display: flex; padding-left: 5px; align-items: center; height: 22px; }
.dot i { display: block; width: 5px; height: 5px; border-radius: 50%; background: #1f2225; }
.dot i.d1 { background: none; border: 1px solid #1f2225; }
.dot i.d2 { border-radius: 1px; width: 4.5px; height: 4.5px; }
.box { flex: none; width: 17px; height: 17px; margin: 2.5px 8px 0 0; border: 1px solid rgba(0,0,0,0.22); border-radius: 5px; }
.box.on { background: #3a85f7; border-color: #3a85f7; position: relative; }
.box.on::after { content: ""; position: absolute; left: 5px; top: 2px; width: 4px; height: 8px; border: solid #fff; border-width: 0 2px 2px 0; transform: rotate(45deg); }
.done { color: rgba(31,34,37,0.5); text-decoration: line-through; }
.lb { flex: 1; min-width: 0; }
.lb > .li:first-child, .lb > .b:first-child { margin-top: 0; }
.kids { padding-left: 25px; }
.quote { border-left: 4px solid rgba(31,34,37,0.82); padding-left: 12px; margin: 13px 0; }
.callout { display: flex; border: 1px solid; border-radius: 4px; padding: 12px 14px; margin: 16px 0; }
.callout .em { flex: none; width: 22px; margin-right: 10px; font-size: 18px; }
.callout .cb { flex: 1; min-width: 0; }
.callout .cb > :first-child { margin-top: 0; } .callout .cb > :last-child { margin-bottom: 0; }
pre { margin: 16px 0; padding: 12px 16px; background: #fbfbfb; border: 1px solid #eaebeb; border-radius: 6px; font: 13px/20px ui-monospace, "SF Mono", Menlo, monospace; color: #4c4d50; white-space: pre-wrap; word-break: break-all; }
.cap { margin-top: -8px; margin-bottom: 13px; font-size: 13px; line-height: 20px; font-weight: 300; color: #7e8287; text-align: center; }
.lang { font-size: 12px; color: #737477; margin-bottom: 6px; font-family: -apple-system, "PingFang SC", sans-serif; }
hr { border: none; height: 2px; margin: 11px 0; background: radial-gradient(circle, rgba(31,34,37,0.5) 0.75px, transparent 1px) 0 0 / 5px 2px repeat-x; }
.img { margin: 13px 0; }
.img img { max-width: 100%; vertical-align: top; border-radius: 5px; }
.img .cap { margin-top: 6px; }
.crop { display: inline-block; overflow: hidden; max-width: 100%; vertical-align: top; border-radius: 5px; }
.crop img { max-width: none; border-radius: 0; }
table { border-collapse: separate; border-spacing: 0; margin: 16px 0; table-layout: fixed; max-width: 100%; }
td, th { border-right: 1px solid rgba(0,0,0,0.09); border-bottom: 1px solid rgba(0,0,0,0.09); padding: 9px 10px; font-size: 14px; line-height: 20px; vertical-align: top; text-align: left; font-weight: normal; }
tr:first-child > * { border-top: 1px solid rgba(0,0,0,0.09); }
tr > :first-child { border-left: 1px solid rgba(0,0,0,0.09); }
tr:first-child > :first-child { border-top-left-radius: 5px; } tr:first-child > :last-child { border-top-right-radius: 5px; }
tr:last-child > :first-child { border-bottom-left-radius: 5px; } tr:last-child > :last-child { border-bottom-right-radius: 5px; }
td > .b, th > .b, td > .li, th > .li { margin: 0; min-height: 20px; }
th { background: #f8f8f8; }
.grid { display: flex; gap: 16px; margin: 13px 0; }
.col { min-width: 0; }
.subpages { border: 1px solid rgba(0,0,0,0.08); border-radius: 5px; padding: 4px; margin: 13px 0; }
.subpages div { padding: 4px 8px; font-size: 14px; line-height: 22px; }
.countdown { display: flex; justify-content: center; align-items: flex-start; padding: 20px 0 16px; margin: 13px 0; border: 1px solid rgba(0,0,0,0.08); border-radius: 5px; color: var(--cd); }
.countdown span { display: flex; flex-direction: column; align-items: center; }
.countdown span b { min-width: 40px; padding: 0 6px; height: 52px; line-height: 52px; border-radius: 8px; background: var(--cd); color: #fff; font-size: 26px; text-align: center; }
.countdown span i { margin-top: 4px; font-style: normal; font-size: 13px; line-height: 20px; }
.countdown .sep { width: 16px; height: 54px; line-height: 46px; font-size: 28px; text-align: center; }
.raw { margin: 13px 0; padding: 8px 12px; background: #f7f7f7; border-radius: 5px; color: #737477; font-size: 13px; }
code { font-family: ui-monospace, "SF Mono", Menlo, monospace; font-size: 0.875em; background: #f8f8f8; border: 1px solid #e2e3e3; border-radius: 3px; padding: 0 3.5px; }
a { color: #0f5492; text-decoration: underline; text-underline-offset: 2px; }
.mathb { margin: 13px 0; text-align: center; }
.bgb { border-radius: 3px; margin: 0 -7px; padding: 9px 7px; }
.keep { break-inside: avoid; page-break-inside: avoid; }
)css";

// Formats in the manner of printf. The arguments go through C varargs, so pass numbers and C
// strings, never a std::string, and keep the pattern in step with their types.
template <class... A>
std::string fmt(const char* pattern, A... args) {
  char buf[160];
  const int n = std::snprintf(buf, sizeof buf, pattern, args...);
  // snprintf returns the full length without the terminating NUL even when the buffer was too
  // small. Up to 159 characters fit the stack buffer; a longer result is formatted a second time
  // into a string with one extra byte for the NUL, which is then cut off.
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), pattern, args...);
  out.resize(static_cast<size_t>(n));
  return out;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, since an empty pattern matches everywhere and the loop
// would not end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// Expects text that is already escaped: the inserted tags would be escaped themselves if esc ran
// after this.
std::string with_breaks(std::string s) {
  replace_all(s, "\n", "<br>");
  return s;
}

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. "打印" is six
// bytes, four of them continuations, and counts as 2.
size_t char_count(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string repeat(const std::string& piece, size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

std::string base64(std::string_view bytes) {
  // The length libsodium reports includes the terminating NUL: 4 bytes encode to 8 characters, so
  // 9 are reserved and the last is dropped below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// The bytes of Base64 in the standard alphabet with canonical "=" padding and nothing after it;
// none for anything else.
std::optional<std::string> from_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // Four characters decode to at most three bytes, and the spare three keep the buffer non-empty
  // for empty text. Eight characters reserve 9 bytes and yield at most 6.
  std::string bin(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bin.data()), bin.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // Given an end pointer, libsodium reports success even when it stopped early at a foreign
  // character. Comparing the end with the end of the text is what turns trailing data into a
  // failure.
  if (end != text.data() + text.size()) return std::nullopt;
  bin.resize(len);
  return bin;
}

std::string as_uri(std::string_view type, std::string_view bytes) {
  std::string out = "data:";
  out += type;
  out += ";base64,";
  out += base64(bytes);
  return out;
}

// The one read of a picture file for the page, through the library's confined layer: a file
// inside the library (`root`) from the library's folder, no link followed on the way; a file
// elsewhere on this computer (beside a Markdown file opened where it lies) from its own folder.
// Only a regular file is opened, never waited for, and read only as far as its reader goes.
std::unique_ptr<QIODevice> open_picture(const fs::path& root, const fs::path& file) {
  auto opened = [&]() -> store::Result<store::Fd> {
    std::error_code ec;
    // The root is tried as given and then with its links resolved, because the file's path may be
    // written either way. When resolving fails, canonical gives an empty path, which the loop
    // skips.
    for (const fs::path& base : {root, fs::canonical(root, ec)}) {
      if (base.empty()) continue;
      const fs::path rel = file.lexically_relative(base);
      // An empty relative path, the base itself or one that starts with ".." means that the file
      // does not lie below this base, so the next base is tried.
      if (rel.empty() || rel == "." || *rel.begin() == "..") continue;
      auto folder = store::Confined::open(base);
      if (!folder) return std::move(folder).error();
      // Once a base contains the file, this result stands, even a failure. Falling through to the
      // file's own folder would get round the rule that no link is followed inside the library.
      return folder->open_read(rel.generic_string());
    }
    auto chosen = store::Confined::chosen(file);
    if (!chosen) return std::move(chosen).error();
    return chosen->folder.open_read(chosen->name);
  }();
  if (!opened) return nullptr;
  auto in = std::make_unique<QFile>();
  // Ownership of the descriptor leaves the result here. QFile closes it from then on, thanks to
  // AutoCloseHandle; if QFile refuses it, it has to be closed by hand.
  const int fd = opened->release();
  if (!in->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return nullptr;
  }
  return in;
}

std::optional<std::string> embed(const fs::path& root, const fs::path& file, const Shown& shown,
                                 const std::atomic<bool>* stop) {
  auto in = open_picture(root, file);
  if (!in) return std::nullopt;
  return picture_uri(*in, shown, stop);
}

// The whole of a device, when it holds no more than `limit` bytes.
std::optional<std::string> read_all(QIODevice& in, size_t limit) {
  if (!in.seek(0)) return std::nullopt;
  std::string out;
  // The buffer is one byte larger than the reported size, so that a read can return 0 and prove
  // the end without growing it. With a limit of 10 and a file of 4 bytes it holds 5: one read
  // brings 4 bytes and the next brings none.
  out.resize(std::min<size_t>(limit + 1, size_t(std::max<qint64>(in.size(), 0)) + 1));
  size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      // A full buffer of limit + 1 bytes proves that the device holds too much. A smaller full
      // buffer means that the device gave more than its reported size, so it is doubled, up to
      // that same bound.
      if (out.size() > limit) return std::nullopt;
      out.resize(std::min(limit + 1, out.size() * 2));
    }
    const qint64 n = in.read(out.data() + got, qint64(out.size() - got));
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += size_t(n);
  }
  if (got > limit) return std::nullopt;
  out.resize(got);
  return out;
}

// Decodes that hold a whole picture (GIF, BMP, interlaced PNG; up to the reader's allocation
// limit each) run one at a time, so that the threads reading a page's pictures never hold
// several at once.
std::mutex& whole_decodes() {
  static std::mutex m;
  return m;
}

// The toolkit reader's allocation limit in bytes: a picture decoded whole takes no more.
size_t whole_limit() { return size_t(std::max(QImageReader::allocationLimit(), 0)) << 20; }

std::optional<std::string> encoded(const QImage& image, const char* format, int quality) {
  QByteArray out;
  QBuffer sink(&out);
  sink.open(QIODevice::WriteOnly);
  if (!image.save(&sink, format, quality)) return std::nullopt;
  return std::string(out.constData(), size_t(out.size()));
}

std::string align_attr(model::Align a) {
  switch (a) {
    case model::Align::Center:
      return " style=\"text-align:center\"";
    case model::Align::Right:
      return " style=\"text-align:right\"";
    default:
      return {};
  }
}

// None when the block or text has no colour name or the theme has no shades for it; callers then
// leave the style out and the sheet's colour applies.
std::optional<std::string> hue_text(const std::optional<model::ColorName>& name) {
  if (!name) return std::nullopt;
  auto shades = theme::hue::of(*name);
  if (!shades) return std::nullopt;
  return css(tovik_theme::c(shades->text));
}

std::optional<std::string> block_bg(const std::optional<model::ColorName>& name) {
  if (!name) return std::nullopt;
  auto c = theme::block_bg(*name);
  if (!c) return std::nullopt;
  return css(*c);
}

// Spaces, quotes, brackets and backslashes percent-encoded, for a CSS url('…').
std::string css_url(std::string_view uri) {
  std::string out;
  out.reserve(uri.size());
  for (unsigned char c : uri) {
    // The result stands inside single quotes within a double-quoted style attribute, so either
    // quote would end it too early. "a b(1).png" becomes "a%20b%281%29.png". The percent sign is
    // left alone, which keeps addresses that are already encoded as they are.
    if (c == '\'' || c == '"' || c == '(' || c == ')' || c == '\\' || c <= 0x20 || c == 0x7F)
      out += fmt("%%%02X", c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

// A countdown colour for the style attribute: "#" and hexadecimal digits only.
std::string countdown_color(std::string_view c) {
  // The value comes from the document and goes into a style attribute, so anything but "#" and one
  // to eight hexadecimal digits is replaced by the default blue. "#fff" passes, while "red" or a
  // value with a semicolon does not.
  const bool ok = c.size() >= 2 && c.size() <= 9 && c[0] == '#' &&
                  std::all_of(c.begin() + 1, c.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)); });
  return ok ? std::string(c) : std::string("#3A85F7");
}

// The kinds whose background Writer::blocks draws as a box around the block. Callouts and table
// cells set theirs in their own markup.
bool is_text_or_quote(model::BlockKind::Tag t) {
  using T = model::BlockKind::Tag;
  return t == T::Paragraph || t == T::Heading || t == T::Bulleted || t == T::Numbered || t == T::Checkbox ||
         t == T::Quote;
}

// The picture blocks the page shows of these blocks, in page order: those Writer::blocks writes.
void collect_pictures(const std::vector<model::Block>& blocks, std::vector<const model::BlockKind::Image*>& out) {
  using T = model::BlockKind::Tag;
  // This walk has to follow Writer::block_body. A picture missed here is still shown, but read
  // late, on the writer's thread and without being counted. One collected needlessly costs a
  // decode and inflates the progress total.
  for (const model::Block& b : blocks) {
    switch (b.kind.tag()) {
      case T::Image:
        out.push_back(b.kind.get_if<model::BlockKind::Image>());
        break;
      case T::Table:
        for (const auto& row : b.kind.get_if<model::BlockKind::Table>()->rows)
          for (const model::TableCell& cell : row)
            if (cell.colspan != 0) collect_pictures(cell.blocks, out);
        break;
      case T::Paragraph:
      case T::Heading:
      case T::Bulleted:
      case T::Numbered:
      case T::Checkbox:
      case T::Quote:
      case T::Callout:
      case T::Column:
        collect_pictures(b.children, out);
        break;
      case T::Grid:  // each child as a column: its children
        // The children of each child are visited and not the child itself, as the grid case of
        // block_body does. A picture placed directly in a grid is therefore neither prepared nor
        // written.
        for (const model::Block& c : b.children) collect_pictures(c.children, out);
        break;
      default:
        break;
    }
  }
}

// A picture block as the page draws it: whole at its width (none: its own), or, with a usable
// crop, whole at fw × fh and cut to the crop.
struct Placed {
  bool cropped = false;
  double fw = 0, fh = 0;
  Shown shown;
};

// Decides the displayed size for both the preparing threads and Writer::image, so the pixels
// prepared match the box drawn.
Placed placed(const model::BlockKind::Image& img) {
  Placed p;
  // A crop counts only when the width and height are both set and non-zero and its corners are in
  // order. This also keeps the divisions below from dividing by zero; any other picture is shown
  // whole.
  p.cropped = img.crop && img.width && img.height && (*img.crop)[0] < (*img.crop)[2] && (*img.crop)[1] < (*img.crop)[3];
  if (p.cropped) {
    const auto [x0, y0, x1, y1] = *img.crop;
    // The crop's corners are fractions of the whole picture, and width and height are the size of
    // the visible part. A width of 300 with a crop from 0.25 to 0.75 gives a whole picture 300 /
    // 0.5 = 600 wide.
    p.fw = static_cast<double>(*img.width) / static_cast<double>(x1 - x0);
    p.fh = static_cast<double>(*img.height) / static_cast<double>(y1 - y0);
    p.shown = Shown{p.fw, p.fh, true};
  } else {
    p.shown = Shown{img.width ? static_cast<double>(*img.width) : 0.0, 0, false};
  }
  return p;
}

// The cover fills the page's width, 200 px high (the sheet's ".cover").
constexpr Shown COVER{PAGE_WIDTH, 200, true};

// Reads and scales the page's pictures on a few threads at once (each picture is one file and
// one decode), counting them in `progress`; by the address of each picture's source.
Pictures prepare_pictures(const std::vector<std::pair<const void*, std::pair<std::string_view, Shown>>>& list,
                          const fs::path& root, const std::optional<fs::path>& beside, Progress* progress) {
  // One slot per picture, sized before the threads start. Each index is handed out once by `next`,
  // so every thread writes to slots of its own and the results need no lock.
  std::vector<std::optional<std::string>> uris(list.size());
  std::atomic<size_t> next{0};
  auto work = [&] {
    // After a stop the loop still runs through the list, but skips the reading and leaves those
    // slots empty. The counter thus reaches the total either way, and the joins below do not wait
    // for further decodes.
    for (size_t i = next++; i < list.size(); i = next++) {
      if (!progress || !progress->stop.load(std::memory_order_relaxed))
        uris[i] = data_uri(list[i].second.first, root, beside, list[i].second.second, progress ? &progress->stop : nullptr);
      if (progress) progress->prepared.fetch_add(1, std::memory_order_relaxed);
    }
  };
  // A few at once, a processor left for the window: a picture that decodes whole may take up to
  // the reader's limit in memory.
  const size_t threads = std::min<size_t>(list.size(), std::clamp(QThread::idealThreadCount() - 1, 1, 4));
  // The calling thread works too, so one helper fewer is started. With 8 processors the count is
  // clamped from 7 to 4, which makes three helpers; with one processor or one picture there are
  // none, and an empty list leaves nothing to do.
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  // The helpers use the locals of this function by reference, so they must all be joined before
  // the results are moved out and before it returns.
  for (std::thread& t : helpers) t.join();
  Pictures out;
  for (size_t i = 0; i < list.size(); ++i) out.emplace(list[i].first, std::move(uris[i]));
  return out;
}

// Finds a paragraph that consists of a single display formula, which is then centred as a block of
// its own. Any other text beside the formula makes it an ordinary line. The pointer returned
// belongs to the block.
const model::detail::InlineMath* lone_display_formula(const model::Block& b) {
  if (b.text.text != model::OBJECT_CHAR || b.text.runs.size() != 1) return nullptr;
  const model::Inline* obj = b.text.runs[0].marks.object();
  if (!obj) return nullptr;
  const auto* m = obj->kind.get_if<model::InlineKind::Math>();
  if (!m || !editor::math::is_block(m->latex)) return nullptr;
  return m;
}

}  // namespace

// Escapes text for both element content and quoted attributes. All characters replaced are ASCII,
// so multi-byte UTF-8 passes through unchanged. Apply it once: a second pass would turn "&amp;"
// into "&amp;amp;".
std::string esc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '`': out += "&#96;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string css(gui::Hsla color) {
  const gui::Rgba c = color.to_rgba();
  auto channel = [](float v) {
    const double x = std::round(static_cast<double>(v) * 255.0);
    // Written as a negated comparison so that NaN also ends up as 0, since converting NaN to int
    // is undefined. A channel of 0.5 gives 127.5, rounds to 128 and is printed as 80 in
    // hexadecimal.
    if (!(x > 0)) return 0;
    return static_cast<int>(std::min(x, 255.0));
  };
  if (c.a >= 0.999f) return fmt("#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
  return fmt("rgba(%d,%d,%d,%.3f)", channel(c.r), channel(c.g), channel(c.b), static_cast<double>(c.a));
}

std::string math(std::string_view source) {
  // A source that the math engine cannot render is printed as escaped code, so the formula's text
  // is not lost from the page.
  if (auto markup = editor::math::render_html(source, editor::math::is_block(source))) return *markup;
  return "<code>" + esc(source) + "</code>";
}

// Builds a block's text from its spans, each wrapped by its marks from the inside out: code,
// colours, underline, strike, italic, bold, link. Each wrapper closes within the same span, so the
// tags nest properly whatever marks neighbouring spans carry.
std::string inline_html(const model::Block& block) {
  const model::RichText& rt = block.text;
  std::string out;
  for (const model::Span& span : rt.spans()) {
    const std::string_view slice = std::string_view(rt.text).substr(span.start, span.end - span.start);
    const model::Marks& m = span.marks;
    std::string piece;
    if (const model::Inline* obj = m.object()) {
      // A span may cover several identical objects in a row, one placeholder character for each,
      // so the object's markup is repeated once per character.
      const size_t n = char_count(slice);
      if (const auto* f = obj->kind.get_if<model::InlineKind::Math>()) {
        piece = repeat(math(f->latex), n);
      } else if (const auto* file = obj->kind.get_if<model::InlineKind::File>()) {
        piece = repeat(esc(file->name), n);
      } else {
        auto [text, link] = docxml::raw_summary(obj->xml);
        std::string one;
        // Links come from the document, so an address that link_ok refuses is dropped and just the
        // text is printed. The same test guards the link mark below and raw blocks.
        if (obj->kind.tag() == model::InlineKind::Tag::Button && link && paste::link_ok(*link))
          one = "<a href=\"" + esc(*link) + "\">" + esc(text) + "</a>";
        else
          one = esc(text);
        piece = repeat(one, n);
      }
    } else {
      piece = with_breaks(esc(slice));
    }
    if (piece.empty()) continue;
    if (m.code) piece = "<code>" + piece + "</code>";
    std::string style;
    if (auto c = hue_text(m.color())) style += "color:" + *c + ";";
    if (m.bg())
      if (auto bg = theme::bg_color(*m.bg())) style += "background:" + css(*bg) + ";";
    if (!style.empty()) piece = "<span style=\"" + style + "\">" + piece + "</span>";
    if (m.underline) piece = "<u>" + piece + "</u>";
    if (m.strike) piece = "<s>" + piece + "</s>";
    if (m.italic) piece = "<i>" + piece + "</i>";
    if (m.bold) piece = "<b>" + piece + "</b>";
    if (m.link() && paste::link_ok(*m.link())) piece = "<a href=\"" + esc(*m.link()) + "\">" + piece + "</a>";
    out += piece;
  }
  // An empty block gets a line break, so that it keeps the height of a line.
  return out.empty() ? std::string("<br>") : out;
}

// Names the type of a file that goes into the page byte for byte, judged by its first bytes and
// not by its extension. Data that matches nothing is labelled as PNG.
std::string_view content_type(std::string_view b) {
  auto starts = [&](std::string_view magic, size_t at = 0) {
    // The size is tested before substr, which throws when the offset lies past the end. Data
    // shorter than the signature simply does not match.
    return b.size() >= at + magic.size() && b.substr(at, magic.size()) == magic;
  };
  using namespace std::string_view_literals;
  if (starts("\x89PNG\r\n\x1A\n"sv)) return "image/png";
  if (starts("\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (starts("GIF87a"sv) || starts("GIF89a"sv)) return "image/gif";
  if (starts("RIFF"sv) && starts("WEBP"sv, 8)) return "image/webp";
  if (starts("BM"sv)) return "image/bmp";
  if (starts("II*\0"sv) || starts("MM\0*"sv)) return "image/tiff";
  // The sv suffix matters for signatures that contain a NUL. A plain literal would be cut at the
  // first NUL, this one to nothing, and an empty signature matches any data.
  if (starts("\0\0\1\0"sv)) return "image/x-icon";
  if (starts("ftypavif"sv, 4) || starts("ftypavis"sv, 4)) return "image/avif";
  if (starts("qoif"sv)) return "image/x-qoi";
  if (starts("\x76\x2F\x31\x01"sv)) return "image/x-exr";
  if (starts("#?RADIANCE"sv) || starts("#?RGBE"sv)) return "image/vnd.radiance";
  if (starts("DDS "sv)) return "image/vnd-ms.dds";
  if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return "image/x-portable-anymap";
  if (starts("farbfeld"sv)) return "application/octet-stream";
  if (starts("<svg"sv) || starts("<?xml"sv)) return "image/svg+xml";
  return "image/png";
}

// The factor by which to shrink a picture of w × h pixels for print, in the range above 0 up to 1;
// a picture is never enlarged. Sizes that are zero, negative or NaN give 1, which avoids dividing
// by them.
double print_scale(const Shown& shown, double w, double h) {
  if (!(w > 0 && h > 0)) return 1;
  constexpr double per_css_pixel = PRINT_PPI / 96;
  double scale = 0;
  if (shown.box) {
    // A box has to be filled in both directions, so the larger ratio wins. A picture of 4000 ×
    // 1000 in a box of 400 × 200 has the ratios 0.1 and 0.2; 0.1 would leave it only 100 high. The
    // resolution factor below is applied afterwards.
    scale = std::max(shown.width / w, shown.height / h);
  } else {
    const double width = shown.width > 0 ? shown.width : w;
    // The sheet limits a picture to the width of the page, so pixels for a greater width would be
    // wasted.
    scale = std::min(width, PAGE_WIDTH) / w;
  }
  scale *= per_css_pixel;
  return scale > 0 && scale < 1 ? scale : 1;
}

namespace {

// What a picture needs to go on the page: nothing (`as_is`, it goes in byte for byte), or to be
// made anew (`uri`; none when it cannot be read).
struct Prepared {
  bool as_is = false;
  std::optional<std::string> uri;
};

// `as_is_limit`: the most bytes a picture that needs no scaling goes in with as it is.
Prepared prepare(QIODevice& in, const Shown& shown, const std::atomic<bool>* stop, size_t as_is_limit) {
  // JPEG frame headers may follow large metadata segments.
  const QByteArray first = in.peek(1 << 20);
  // A view into `first`, which must therefore stay alive as long as the header is looked at.
  // Peeking leaves the device where it was, so the readers below still start at the beginning.
  const std::string_view head_bytes(first.constData(), size_t(first.size()));
  const auto head = editor::image::sniff(head_bytes);
  // data_uri passes the largest size_t to mean no limit. Cast directly to a signed qint64 that
  // would become -1 and no picture would count as small, hence the cap first.
  const bool small = in.size() <= qint64(std::min<size_t>(as_is_limit, std::numeric_limits<qint64>::max()));
  // None of the five picture formats: as it is, when it is small enough (the engine shows what
  // it can of it).
  if (!head) return Prepared{small, std::nullopt};
  // The program shows no picture of more pixels either.
  if (uint64_t(head->width) * head->height > editor::image::MAX_DECODE_PIXELS) return {};
  const bool png = head->ext == "png", jpeg = head->ext == "jpg";
  // The size as stored in the file, before any turning. It is kept apart from the upright size
  // because the reader scales first and turns afterwards, so the target size below must be in the
  // stored orientation.
  QSize stored(int(head->width), int(head->height));
  bool turned = false;
  std::optional<QImageReader> reader;
  if (!png) {
    reader.emplace(&in);
    reader->setDecideFormatFromContent(true);
    // Upright, as the web engine shows it.
    reader->setAutoTransform(true);
    // The header's size when the reader cannot tell (it decides below whether it can read it).
    if (const QSize told = reader->size(); !told.isEmpty()) stored = told;
    // The 90 degree flag is also set in the combined values for 270 degrees and for the mirrored
    // quarter turns, so this one test covers all the cases in which width and height swap.
    turned = reader->transformation() & QImageIOHandler::TransformationRotate90;
  }
  // The upright size, which is what the page lays out. A photo stored as 4000 × 3000 with a
  // quarter turn counts as 3000 wide and 4000 high when compared with the width shown.
  const double w = turned ? stored.height() : stored.width(), h = turned ? stored.width() : stored.height();
  // The factor applies to both sides, so the pixel count changes with its square; that is why the
  // limit on pixels enters as a square root. A picture with four times the permitted pixels gets
  // 0.5 on each side.
  const double scale = std::min(print_scale(shown, w, h), std::sqrt(double(MAX_EMBED_PIXELS) / (w * h)));
  if (scale >= 1 && small) return Prepared{true, std::nullopt};
  // Scaled down, or decoded again to be embedded smaller.
  const QSize size(std::max(1, int(std::lround(stored.width() * std::min(scale, 1.0)))),
                   std::max(1, int(std::lround(stored.height() * std::min(scale, 1.0)))));
  // The last cheap place to give up before the decode. The result is empty, just as for an
  // unreadable picture.
  if (stop && stop->load(std::memory_order_relaxed)) return {};
  QImage image;
  // Readers that scale while they decode never hold the whole picture: PNG (ours, row by row,
  // whatever its depth, unless interlaced), JPEG and WebP; the others decode it whole.
  const bool interlaced = png && head_bytes.size() > 28 && head_bytes[28] != 0;
  // Byte 28 of a PNG is its interlace method: 8 bytes of signature, 8 of chunk length and type, 8
  // of width and height, then four single bytes come before it. Interlaced rows do not arrive in
  // order, so they cannot be scaled row by row.
  const bool whole = interlaced || head->ext == "gif" || head->ext == "bmp";
  std::unique_lock<std::mutex> one_at_a_time(whole_decodes(), std::defer_lock);
  if (whole) one_at_a_time.lock();
  if (png) {
    if (in.seek(0)) image = print_png::read_scaled(in, size, whole_limit(), stop);
  } else {
    if (size != stored) reader->setScaledSize(size);
    reader->setQuality(100);  // smooth scaling
    image = reader->read();
  }
  // The lock covers the decode alone. The encoding below works on the picture already scaled, so
  // other threads need not wait for it.
  if (one_at_a_time.owns_lock()) one_at_a_time.unlock();
  if (image.isNull()) return {};
  // A JPEG stays a JPEG; anything else becomes a PNG (whose compression is kept quick: the
  // engine encodes it again for the PDF), or a JPEG when that alone fits and nothing shows
  // through it.
  std::optional<std::string> out = encoded(image, jpeg ? "JPEG" : "PNG", jpeg ? 90 : 80);
  bool as_jpeg = jpeg;
  // JPEG has no transparency, so an image with an alpha channel stays a PNG and is given up when
  // it exceeds the limit.
  if (out && out->size() > FILE_LIMIT && !jpeg && !image.hasAlphaChannel()) {
    out = encoded(image, "JPEG", 90);
    as_jpeg = true;
  }
  if (!out || out->size() > FILE_LIMIT) return {};
  return Prepared{false, as_uri(as_jpeg ? "image/jpeg" : "image/png", *out)};
}

}  // namespace

// Returns the picture as a data URI, or none when it cannot be read, is too large or the job was
// stopped. The limit applies twice: prepare judges by the reported size, and read_all counts the
// bytes that really arrive.
std::optional<std::string> picture_uri(QIODevice& in, const Shown& shown, const std::atomic<bool>* stop) {
  Prepared p = prepare(in, shown, stop, FILE_LIMIT);
  if (!p.as_is) return std::move(p.uri);
  auto bytes = read_all(in, FILE_LIMIT);
  if (!bytes) return std::nullopt;
  return as_uri(content_type(*bytes), *bytes);
}

// Resolves a picture's address in the order inlined data, web address, file. None means that the
// page shows the picture as unavailable. The result goes into an attribute without further
// escaping, so each branch has to return text free of double quotes.
std::optional<std::string> data_uri(std::string_view source, const fs::path& root,
                                    const std::optional<fs::path>& beside, const Shown& shown,
                                    const std::atomic<bool>* stop) {
  if (source.starts_with("data:")) {
    for (std::string_view prefix : {"data:image/png;base64,", "data:image/gif;base64,", "data:image/jpeg;base64,",
                                    "data:image/webp;base64,"}) {
      if (!source.starts_with(prefix)) continue;
      const std::string_view payload = source.substr(prefix.size());
      // Tested on the encoded text, before memory is spent on decoding it.
      if (payload.size() > DATA_URI_LIMIT) return std::nullopt;
      std::optional<std::string> bytes = from_base64(payload);
      if (!bytes) return std::nullopt;
      // fromRawData does not copy, so `bytes` has to outlive both the array and the buffer that
      // reads from it.
      QByteArray data = QByteArray::fromRawData(bytes->data(), qsizetype(bytes->size()));
      QBuffer in(&data);
      in.open(QIODevice::ReadOnly);
      // Its own limit holds such a picture to what the page takes as it is.
      Prepared p = prepare(in, shown, stop, std::numeric_limits<size_t>::max());
      // The original address can go in unchanged, because from_base64 has accepted its payload as
      // strict Base64 and the prefix is one of the four above.
      if (p.as_is) return std::string(source);
      return std::move(p.uri);
    }
    // Inlined data of any type but these four counts as unavailable.
    return std::nullopt;
  }
  if (source.starts_with("http://") || source.starts_with("https://")) {
    // The copy kept in the library is preferred, as it can be scaled and inlined. Without a usable
    // copy the address itself goes into the page, its double quotes encoded because it will stand
    // in a double-quoted attribute.
    const fs::path cached = root / "assets" / "remote" / editor::image::remote_name(source);
    if (auto uri = embed(root, cached, shown, stop)) return uri;
    std::string out(source);
    replace_all(out, "\"", "%22");
    return out;
  }
  // The library is asked first. The wider lookups below run only if that finds nothing and the
  // document has a folder of its own in `beside`, so for other documents this answer is final.
  auto file = store::export_path_in(root, source);
  // A Markdown file opened where it lies shows the pictures its addresses lead to, beside it,
  // above it or anywhere on this computer: it prints them as shown. Only files that hold a
  // picture are read.
  if (!file && beside)
    if (auto shown = store::image_path_in(root, source); shown && editor::image::sniff_file(*shown)) file = shown;
  if (!file && beside) file = store::export_path_in(*beside, source);
  if (!file) return std::nullopt;
  return embed(root, *file, shown, stop);
}

// A short name for messages: the last part of the path, without the query of a web address.
// "photos/cat.png" and "photos/cat.png/" both give "cat.png". When nothing is left, as for "/",
// the source itself is returned. Inlined data gets a fixed label instead of its long text.
std::string picture_name(std::string_view source) {
  if (source.starts_with("data:")) return settings::localized("内嵌图片");
  std::string_view s = store::strip_file_scheme(source);
  if (s.starts_with("http://") || s.starts_with("https://")) s = s.substr(0, s.find_first_of("?#"));
  while (s.size() > 1 && s.back() == '/') s.remove_suffix(1);
  const size_t slash = s.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? s : s.substr(slash + 1);
  return std::string(name.empty() ? source : name);
}

std::string_view style_sheet() { return SHEET; }

const std::string& math_style() {
  // Built at the first use and kept for the rest of the run, since encoding the fonts is costly.
  // The language guarantees that a static local is initialised once even when threads arrive
  // together.
  static const std::string sheet = [] {
    std::string s(assets::find("katex/katex.min.css").value_or(""));
    // Each face's sources become its TrueType file inlined; the other formats are dropped.
    for (size_t at = s.find("src:"); at != std::string::npos; at = s.find("src:", at + 4)) {
      const size_t end = s.find_first_of(";}", at);
      if (end == std::string::npos) break;
      const std::string_view src = std::string_view(s).substr(at, end - at);
      const size_t ttf = src.find(".ttf");
      const size_t name = src.rfind("fonts/", ttf);
      // A face without a TrueType source keeps its rule as it was. The search goes on four
      // characters further, past this "src:", so the loop always advances.
      if (ttf == std::string_view::npos || name == std::string_view::npos) continue;
      // Copied into a string because `src` is a view into the sheet and the replace below
      // invalidates it. For "fonts/KaTeX_Main-Regular.ttf" the six characters of "fonts/" are
      // skipped and 22 are taken, extension included.
      const std::string file(src.substr(name + 6, ttf + 4 - name - 6));
      auto font = assets::find("fonts/katex/" + file);
      if (!font) continue;
      s.replace(at, end - at, "src:url(data:font/ttf;base64," + base64(*font) + ") format('truetype')");
    }
    return s;
  }();
  return sheet;
}

// The keys of `pictures` are addresses of picture structures, so the document must stay unmoved
// until writing is done. A picture missing from the map is read when its block is written.
Writer::Writer(const std::vector<std::string>& sub_pages, const std::vector<model::Block>& top, fs::path root,
               std::optional<fs::path> beside, Pictures pictures)
    : sub_pages_(sub_pages),
      numbers_(editor::core::heading_orders(top)),
      root_(std::move(root)),
      beside_(std::move(beside)),
      pictures_(std::move(pictures)) {}

// Names are listed once each, in the order they are first met. Two pictures from different folders
// with the same file name therefore count as one.
void Writer::note_unavailable(std::string_view source) {
  std::string name = picture_name(source);
  if (std::find(unavailable_.begin(), unavailable_.end(), name) == unavailable_.end())
    unavailable_.push_back(std::move(name));
}

// Appends the markup of one list of sibling blocks; block_body calls back into it for nested
// lists. `depth` is the nesting level that selects bullets and number styles.
void Writer::blocks(const std::vector<model::Block>& list, size_t depth, std::string& out) {
  auto heading = [](const model::Block& b) { return b.kind.tag() == model::BlockKind::Tag::Heading; };
  for (size_t i = 0; i < list.size(); ++i) {
    // A heading stays on one page with what follows it: the headings right after it and the
    // block after those, or its own children.
    size_t last = i;
    if (heading(list[i]))
      while (last + 1 < list.size() && heading(list[last]) && list[last].children.empty()) ++last;
    // For heading, heading, paragraph, paragraph the run ends at the first paragraph, and those
    // three share one unbreakable box. A heading with children ends the run itself, and a last
    // heading without children gets no box.
    const bool keep = heading(list[i]) && (last > i || !list[i].children.empty());
    if (keep) out += "<div class=\"keep\">";
    for (; i <= last; ++i) {
      const model::Block& b = list[i];
      std::optional<std::string> bg;
      if (is_text_or_quote(b.kind.tag())) bg = block_bg(b.bg());
      if (bg) out += "<div class=\"bgb\" style=\"background:" + *bg + "\">";
      block_body(b, list, i, depth, out);
      if (bg) out += "</div>";
    }
    // The inner loop leaves `i` one past the run, and the outer loop will add one again. Stepping
    // back here keeps the block after the run from being skipped.
    i = last;
    if (keep) out += "</div>";
  }
}

// Lays out a marker beside the item's text, with the children inside the text column so that they
// line up under it. The marker is inserted as markup, so callers escape any text in it.
void Writer::list_item(const model::Block& b, const std::string& marker, std::string_view text_class, size_t depth,
                       std::string& out) {
  out += "<div class=\"li\">" + marker + "<div class=\"lb\"><div class=\"";
  out += text_class;
  out += "\"" + align_attr(b.align) + ">" + inline_html(b) + "</div>";
  if (!b.children.empty()) {
    out += "<div>";
    blocks(b.children, depth + 1, out);
    out += "</div>";
  }
  out += "</div></div>";
}

// Writes one block according to its kind. The siblings and the index are needed because a numbered
// item derives its number from the items around it. List items and indented children raise the
// depth, while quotes, callouts and columns pass it on unchanged.
void Writer::block_body(const model::Block& b, const std::vector<model::Block>& siblings, size_t index, size_t depth,
                        std::string& out) {
  using T = model::BlockKind::Tag;
  auto kids = [&] {
    if (b.children.empty()) return;
    out += "<div class=\"kids\">";
    blocks(b.children, depth + 1, out);
    out += "</div>";
  };
  switch (b.kind.tag()) {
    case T::Paragraph:
      if (const auto* f = lone_display_formula(b))
        out += "<div class=\"mathb\">" + math(f->latex) + "</div>";
      else
        out += "<div class=\"b\"" + align_attr(b.align) + ">" + inline_html(b) + "</div>";
      kids();
      break;
    case T::Heading: {
      // The sheet has classes for levels 1 to 9, so a level outside that range takes the nearest
      // one.
      const unsigned level = std::clamp<unsigned>(b.kind.get_if<model::BlockKind::Heading>()->level, 1, 9);
      out += fmt("<div class=\"b h h%u\"", level) + align_attr(b.align) + ">";
      // The numbers were computed once in the constructor and are found by block id; a heading
      // without an entry is printed without a number.
      if (auto it = numbers_.find(b.id); it != numbers_.end()) out += "<span class=\"hn\">" + esc(it->second) + "</span>";
      out += inline_html(b) + "</div>";
      kids();
      break;
    }
    case T::Bulleted:
      // Three bullet shapes take turns by depth: disc, ring, square, and then the disc again at
      // depth 3.
      list_item(b, fmt("<span class=\"dot\"><i class=\"d%zu\"></i></span>", depth % 3), "", depth, out);
      break;
    case T::Numbered: {
      const uint32_t n = editor::core::ordered_number(siblings, index);
      list_item(b, "<span class=\"mk\">" + esc(editor::core::ordered_marker(n, depth)) + "</span>", "", depth, out);
      break;
    }
    case T::Checkbox: {
      const bool done = b.kind.get_if<model::BlockKind::Checkbox>()->done;
      list_item(b, done ? "<span class=\"box on\"></span>" : "<span class=\"box\"></span>", done ? "done" : "", depth,
                out);
      break;
    }
    case T::Code: {
      const auto& code = *b.kind.get_if<model::BlockKind::Code>();
      out += "<pre>";
      if (code.lang != "Plain Text") out += "<div class=\"lang\">" + esc(code.lang) + "</div>";
      const std::string& text = b.text.text;
      size_t p = 0;
      if (code.lang != "Plain Text") {
        for (const highlight::Span& s : highlight::spans(code.lang, text)) {
          // `p` marks how far the code has been written. A highlight span that overlaps earlier
          // output, runs past the text or is reversed is skipped, and its characters come out as
          // plain text, so nothing is lost or printed twice.
          if (s.start < p || s.end > text.size() || s.end < s.start) continue;
          out += esc(std::string_view(text).substr(p, s.start - p));
          out += "<span style=\"color:" + css(s.color) + (s.italic ? ";font-style:italic" : "") + "\">";
          out += esc(std::string_view(text).substr(s.start, s.end - s.start)) + "</span>";
          p = s.end;
        }
      }
      // Writes what follows the last span, or the whole text when nothing was highlighted. For
      // "int x;" with one span over 0 to 3, `p` is 3 and " x;" is written here.
      out += esc(std::string_view(text).substr(p)) + "</pre>";
      if (code.caption && !code.caption->empty()) out += "<div class=\"cap\">" + esc(*code.caption) + "</div>";
      break;
    }
    case T::Quote:
      out += "<div class=\"quote\">";
      blocks(b.children, depth, out);
      out += "</div>";
      break;
    case T::Callout: {
      const auto& c = *b.kind.get_if<model::BlockKind::Callout>();
      std::string bg = block_bg(c.bg).value_or(css(colors::callout_bg(false)));
      std::string border = css(colors::callout_border(false));
      if (c.border)
        if (auto bc = theme::callout_border(*c.border)) border = css(*bc);
      std::string color;
      if (auto t = hue_text(c.text_color)) color = "color:" + *t + ";";
      out += "<div class=\"callout\" style=\"background:" + bg + ";border-color:" + border + ";" + color +
             "\"><span class=\"em\">" + esc(c.emoji) + "</span><div class=\"cb\">";
      blocks(b.children, depth, out);
      out += "</div></div>";
      break;
    }
    case T::Divider:
      out += "<hr>";
      break;
    case T::Image:
      image(b, out);
      break;
    case T::Table:
      table(b, out);
      break;
    case T::Grid: {
      double total = 0;
      for (const model::Block& c : b.children) {
        const auto* col = c.kind.get_if<model::BlockKind::Column>();
        total += col ? static_cast<double>(col->ratio) : 1.0;
      }
      // Keeps the division below from dividing by zero when the grid has no children or its ratios
      // add up to nothing. Ratios of 1 and 3 give shares of 0.25 and 0.75.
      total = std::max(total, 0.01);
      out += "<div class=\"grid\">";
      for (const model::Block& c : b.children) {
        const auto* col = c.kind.get_if<model::BlockKind::Column>();
        const double ratio = col ? static_cast<double>(col->ratio) : 1.0;
        out += fmt("<div class=\"col\" style=\"flex:%.4f 1 0\">", ratio / total);
        blocks(c.children, depth, out);
        out += "</div>";
      }
      out += "</div>";
      break;
    }
    case T::Column:
      blocks(b.children, depth, out);
      break;
    case T::SubPageList:
      out += "<div class=\"subpages\">";
      for (const std::string& t : sub_pages_) out += "<div>📄 " + esc(settings::display_title(t)) + "</div>";
      out += "</div>";
      break;
    case T::Countdown:
      countdown(b, out);
      break;
    case T::File:
      out += "<div class=\"b\"" + align_attr(b.align) + ">" + esc(b.kind.get_if<model::BlockKind::File>()->name) +
             "</div>";
      break;
    case T::Raw: {
      auto [text, link] = docxml::raw_summary(b.kind.get_if<model::BlockKind::Raw>()->xml);
      // A link without text shows its address as the text. A raw block with neither usable link
      // nor text leaves no trace on the page.
      if (link && paste::link_ok(*link))
        out += "<div class=\"raw\"><a href=\"" + esc(*link) + "\">" + esc(text.empty() ? *link : text) + "</a></div>";
      else if (!text.empty())
        out += "<div class=\"raw\">" + with_breaks(esc(text)) + "</div>";
      break;
    }
  }
}

void Writer::image(const model::Block& b, std::string& out) {
  const auto& img = *b.kind.get_if<model::BlockKind::Image>();
  out += "<div class=\"img\"" + align_attr(b.align) + ">";
  const Placed at = placed(img);
  const bool cropped = at.cropped;
  const double fw = at.fw, fh = at.fh;
  std::optional<std::string> uri;
  // Looked up by address and not by source, because the same file may be shown at different sizes.
  // An entry without data means that reading has already failed, and it is not tried again.
  if (auto it = pictures_.find(&img); it != pictures_.end())
    uri = it->second;  // copied: blocks copied from one another share their picture
  else
    uri = data_uri(img.src, root_, beside_, at.shown);
  if (!uri) {
    note_unavailable(img.src);
    out += std::string("<div class=\"raw\">") + settings::localized("图片不可用") + "</div>";
  } else if (cropped) {
    // The outer box has the visible size and hides the rest, while the whole picture is shifted
    // left and up inside it. With a whole width of 600 and a crop starting at 0.25, the left
    // margin is -150 px.
    const auto [x0, y0, x1, y1] = *img.crop;
    const double w = *img.width, h = *img.height;
    out += fmt("<span class=\"crop\" style=\"width:%.0fpx;height:%.0fpx\"><img src=\"", w, h) + *uri +
           fmt("\" style=\"width:%.1fpx;height:%.1fpx;margin-left:%.1fpx;margin-top:%.1fpx\"></span>", fw, fh,
               -static_cast<double>(x0) * fw, -static_cast<double>(y0) * fh);
  } else {
    out += "<img src=\"" + *uri + "\"";
    if (img.width) out += fmt(" style=\"width:%.0fpx\"", static_cast<double>(*img.width));
    out += ">";
  }
  if (img.caption && !img.caption->empty()) out += "<div class=\"cap\">" + esc(*img.caption) + "</div>";
  out += "</div>";
}

void Writer::table(const model::Block& b, std::string& out) {
  const model::Table& t = *b.kind.get_if<model::BlockKind::Table>();
  double sum = 0;
  for (float w : t.widths) sum += static_cast<double>(w);
  // The table's width is the sum of its columns; with the sheet's fixed layout the columns then
  // keep the document's proportions instead of following their content.
  out += fmt("<table style=\"width:%.0fpx\"><colgroup>", sum);
  for (float w : t.widths) out += fmt("<col style=\"width:%.0fpx\">", static_cast<double>(w));
  out += "</colgroup>";
  for (size_t r = 0; r < t.rows.size(); ++r) {
    out += "<tr>";
    for (size_t c = 0; c < t.rows[r].size(); ++c) {
      const model::TableCell& cell = t.rows[r][c];
      // A colspan of 0 marks a place covered by a merged cell. It writes nothing, but `c` still
      // counts it, so the test for the first column stays right.
      if (cell.colspan == 0) continue;
      const char* tag = (r < t.header_rows || (c == 0 && t.header_col)) ? "th" : "td";
      std::string style;
      if (auto bg = block_bg(cell.bg)) style += "background:" + *bg + ";";
      // The document says "center" where CSS expects "middle"; other values are passed on escaped.
      if (cell.valign) style += "vertical-align:" + (*cell.valign == "center" ? std::string("middle") : esc(*cell.valign)) + ";";
      out += std::string("<") + tag;
      if (cell.rowspan >= 2) out += fmt(" rowspan=\"%u\"", cell.rowspan);
      if (cell.colspan >= 2) out += fmt(" colspan=\"%u\"", cell.colspan);
      if (!style.empty()) out += " style=\"" + style + "\"";
      out += ">";
      // Lists inside a cell start again at depth 0, however deep the table itself lies.
      blocks(cell.blocks, 0, out);
      out += std::string("</") + tag + ">";
    }
    out += "</tr>";
  }
  out += "</table>";
}

// Prints the time left at the moment the page is built. A countdown without a start time, or with
// a duration that is not finite, shows zeros.
void Writer::countdown(const model::Block& b, std::string& out) {
  const model::Countdown& cd = *b.kind.get_if<model::BlockKind::Countdown>();
  int64_t left = 0;
  if (cd.start_time != 0 && std::isfinite(cd.duration)) {
    // Far past any real countdown; keeps the arithmetic in range.
    const double total = std::clamp(std::round(cd.duration), 0.0, 1e15);
    const int64_t now = timeutil::now_ms();
    // A start time beyond the signed range is capped, as converting it directly could make it
    // negative and the countdown would seem to have run out long ago.
    const int64_t start = cd.start_time > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                              ? std::numeric_limits<int64_t>::max()
                              : static_cast<int64_t>(cd.start_time);
    const int64_t elapsed_ms = now > start ? now - start : 0;
    // A part of a second counts as a whole one. Of 90 seconds, 30.5 seconds after the start, 31
    // count as elapsed and 59 are left. A start in the future leaves the full duration.
    const int64_t elapsed = elapsed_ms / 1000 + (elapsed_ms % 1000 != 0 ? 1 : 0);
    left = std::max<int64_t>(0, static_cast<int64_t>(total) - elapsed);
  }
  out += "<div class=\"countdown\" style=\"--cd:" + esc(countdown_color(cd.color)) + "\">";
  // Splits the seconds into days, hours, minutes and seconds: 93,784 gives 1, 2, 3 and 4. The days
  // are not reduced by a modulus and may take more than two digits.
  const int64_t parts[] = {left / 86'400, left / 3'600 % 24, left / 60 % 60, left % 60};
  const std::string_view labels[] = {"天", "时", "分", "秒"};
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0) out += "<b class=\"sep\">:</b>";
    out += fmt("<span><b>%02lld</b><i>", static_cast<long long>(parts[i])) + esc(settings::localize(labels[i])) +
           "</i></span>";
  }
  out += "</div>";
}

std::string page(const model::Document& doc, const std::vector<std::string>& sub_pages, const fs::path& root,
                 const std::optional<fs::path>& beside, Progress* progress, std::vector<std::string>* unavailable) {
  const std::string title = esc(settings::display_title(doc.title.text));
  // Every picture is read and scaled first, several at once.
  std::vector<const model::BlockKind::Image*> blocks;
  collect_pictures(doc.blocks, blocks);
  // Blocks copied from one another share their picture: it is read once.
  std::vector<std::pair<const void*, std::pair<std::string_view, Shown>>> list;
  // The cover is keyed by its own address and heads the list, so it is prepared along with the
  // blocks' pictures but at the size of the cover area.
  if (doc.cover) list.push_back({&*doc.cover, {doc.cover->src, COVER}});
  std::unordered_set<const void*> seen;
  for (const model::BlockKind::Image* img : blocks)
    if (seen.insert(img).second) list.push_back({img, {img->src, placed(*img).shown}});
  // Set before the threads start counting, so that the number prepared does not run ahead of the
  // total.
  if (progress) progress->pictures = list.size();
  Pictures pictures = prepare_pictures(list, root, beside, progress);
  std::string body;
  std::optional<std::string> cover;
  // The cover has to be taken out before the map is moved into the writer below.
  if (doc.cover) cover = std::move(pictures[&*doc.cover]);
  if (cover) body += "<div class=\"cover\" style=\"background-image:url('" + css_url(*cover) + "')\"></div>";
  if (doc.icon) body += "<div class=\"icon\">" + esc(*doc.icon) + "</div>";
  body += "<h1 class=\"title\">" + title + "</h1>";
  Writer writer(sub_pages, doc.blocks, root, beside, std::move(pictures));
  // Noted before the blocks are written, so that a missing cover comes first in the list of names.
  // The page itself shows no placeholder for it.
  if (doc.cover && !cover) writer.note_unavailable(doc.cover->src);
  writer.blocks(doc.blocks, 0, body);
  if (unavailable) *unavailable = writer.unavailable();
  // Only the math engine writes this class: document text has its quotes escaped.
  const bool has_math = body.find("class=\"katex") != std::string::npos;

  std::string out;
  // Room for the whole page at once, so that a body full of inlined pictures is not copied
  // repeatedly while the string grows.
  out.reserve(body.size() + SHEET.size() + 256 + (has_math ? math_style().size() : 0));
  out += "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + title + "</title><style>";
  out += SHEET;
  out += "</style>";
  // The math sheet carries its fonts inline, so it is added only when a formula was rendered.
  if (has_math) out += "<style>" + math_style() + "</style>";
  out += "</head><body>";
  out += body;
  out += "</body></html>\n";
  return out;
}

}  // namespace html
