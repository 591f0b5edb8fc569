#pragma once
// The printable page: one document as one self-contained light-coloured HTML page (title,
// icon, cover, every block, the sub-page titles, one inline style sheet, images embedded as
// data URIs), from which PDF files and printouts are made. Pure conversions of an in-memory
// document; the only reads from outside are the image files embedded from the library, each
// scaled down to what the printed page can show of it (read on a few threads at once).
// Callers build it with theme::ForceLight on, on the thread that builds it.
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "color.h"
#include "model/model.h"

class QIODevice;

namespace html {

inline constexpr size_t DATA_URI_LIMIT = 29'360'128;  // Base64 characters after the prefix
// The most bytes one picture is embedded with, as it goes on the page (after scaling): a larger
// file is scaled or encoded again to fit.
inline constexpr size_t FILE_LIMIT = 20'971'520;
// The most pixels one picture is embedded with (some five full pages at PRINT_PPI): a picture
// that would take more, drawn very large or cut to a small crop, goes in at fewer pixels to the inch.
inline constexpr uint64_t MAX_EMBED_PIXELS = 32'000'000;

// The printable width of the page in CSS pixels (96 to the inch): A4 less its side margins.
inline constexpr double PAGE_WIDTH = 665.7066666666666;
// The most picture pixels a printed inch can show; a picture with more is embedded scaled down.
inline constexpr double PRINT_PPI = 300;

// How a picture is shown on the printed page, in CSS pixels: at a width (`width`, else its own),
// never wider than the page; or (`box`) filling a box of `width` × `height` exactly or covering it.
struct Shown {
  double width = 0;
  double height = 0;
  bool box = false;
};
// The scale that brings a picture of `w` × `h` pixels (as it is shown, turned upright) to
// PRINT_PPI at its printed size; 1 when it has no more than that.
double print_scale(const Shown& shown, double w, double h);
// The picture in `in` as a data URI for the page: as it is when it needs no scaling and holds
// no more than FILE_LIMIT bytes, else decoded at print_scale (never holding more of a large
// picture than its reader must) and encoded again (JPEG stays JPEG, anything else becomes PNG);
// none when it cannot be read, is not embedded within FILE_LIMIT, or once `stop` is set. A file
// of none of the five picture formats goes in as it is, within FILE_LIMIT.
std::optional<std::string> picture_uri(QIODevice& in, const Shown& shown, const std::atomic<bool>* stop = nullptr);

// What a page build has done so far, for the window that waits for it; `stop` ends it early
// (the page is then incomplete and not used). Read and written from any thread.
struct Progress {
  std::atomic<size_t> pictures{0};  // pictures on the page (one for blocks that share theirs)
  std::atomic<size_t> prepared{0};  // of those, read and scaled
  std::atomic<bool> stop{false};
};

// & < > " ' ` as entities.
std::string esc(std::string_view text);
// "#rrggbb" when opaque (alpha >= 0.999), else "rgba(r,g,b,a.aaa)".
std::string css(gui::Hsla color);
// A formula as the math engine's HTML, in display mode when it is a block formula; its
// escaped source in "code" when the engine cannot set it.
std::string math(std::string_view source);
// A block's rich text as inline HTML; "<br>" when nothing is left.
std::string inline_html(const model::Block& block);
// An image source as an embeddable URI: an accepted Base64 data URI as it is, a library
// file or a cached web picture as a data URI, an uncached web address as it is ("%22" for
// quotes); none for anything else. Files come from the library at `root`, or for a Markdown
// file opened where it lies (`beside`: its folder) from wherever its addresses lead, as the page
// shows them: any picture file on this computer.
// A picture is embedded at no more than PRINT_PPI as `shown` (picture_uri); `stop` ends a read.
std::optional<std::string> data_uri(std::string_view source, const std::filesystem::path& root,
                                    const std::optional<std::filesystem::path>& beside = std::nullopt,
                                    const Shown& shown = {}, const std::atomic<bool>* stop = nullptr);
// How a page names a picture it could not show: the file name of its address, or "内嵌图片"
// for a picture given as data.
std::string picture_name(std::string_view source);
// The content type of a file's bytes.
std::string_view content_type(std::string_view bytes);

// The fixed style sheet of the page.
std::string_view style_sheet();
// The math engine's style sheet with its fonts inlined as data URIs (made once).
const std::string& math_style();

// The embeddable URIs of pictures read ahead, by the address of each picture's source.
using Pictures = std::unordered_map<const void*, std::optional<std::string>>;

// One page conversion. Pictures not in `pictures` are read as they come.
class Writer {
 public:
  Writer(const std::vector<std::string>& sub_pages, const std::vector<model::Block>& top,
         std::filesystem::path root, std::optional<std::filesystem::path> beside = std::nullopt,
         Pictures pictures = {});
  void blocks(const std::vector<model::Block>& list, size_t depth, std::string& out);
  void block_body(const model::Block& block, const std::vector<model::Block>& siblings, size_t index, size_t depth,
                  std::string& out);
  // The names of the pictures written as unavailable so far, each once, in page order.
  const std::vector<std::string>& unavailable() const { return unavailable_; }
  void note_unavailable(std::string_view source);
 private:
  void list_item(const model::Block& b, const std::string& marker, std::string_view text_class, size_t depth,
                 std::string& out);
  void image(const model::Block& b, std::string& out);
  void table(const model::Block& b, std::string& out);
  void countdown(const model::Block& b, std::string& out);

  const std::vector<std::string>& sub_pages_;
  std::unordered_map<model::BlockId, std::string> numbers_;
  std::filesystem::path root_;
  std::optional<std::filesystem::path> beside_;
  Pictures pictures_;
  std::vector<std::string> unavailable_;
};

// The whole page. `root` is the library root of the document's images; `beside` the folder
// of a Markdown file opened where it lies; `progress`, when given, counts its pictures;
// `unavailable`, when given, receives the names of the pictures the page could not show (the
// cover among them), so that the finished job can say which.
std::string page(const model::Document& doc, const std::vector<std::string>& sub_pages,
                 const std::filesystem::path& root,
                 const std::optional<std::filesystem::path>& beside = std::nullopt, Progress* progress = nullptr,
                 std::vector<std::string>* unavailable = nullptr);

}  // namespace html
