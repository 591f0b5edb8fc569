#pragma once
// The printable page: one document as one self-contained light-coloured HTML page (title,
// icon, cover, every block, the sub-page titles, one inline style sheet, images embedded as
// data URIs), from which PDF files and printouts are made. Pure conversions of an in-memory
// document; the only reads from outside are the image files embedded from the library.
// Callers build it with theme::ForceLight on, on the thread that builds it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "color.h"
#include "model/model.h"

namespace html {

inline constexpr size_t DATA_URI_LIMIT = 29'360'128;  // Base64 characters after the prefix
inline constexpr size_t FILE_LIMIT = 20'971'520;      // bytes of one embedded file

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
std::optional<std::string> data_uri(std::string_view source, const std::filesystem::path& root,
                                    const std::optional<std::filesystem::path>& beside = std::nullopt);
// The content type of a file's bytes.
std::string_view content_type(std::string_view bytes);

// The fixed style sheet of the page.
std::string_view style_sheet();
// The math engine's style sheet with its fonts inlined as data URIs (made once).
const std::string& math_style();

// One page conversion.
class Writer {
 public:
  Writer(const std::vector<std::string>& sub_pages, const std::vector<model::Block>& top,
         std::filesystem::path root, std::optional<std::filesystem::path> beside = std::nullopt);
  void blocks(const std::vector<model::Block>& list, size_t depth, std::string& out);
  void block_body(const model::Block& block, const std::vector<model::Block>& siblings, size_t index, size_t depth,
                  std::string& out);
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
};

// The whole page. `root` is the library root of the document's images; `beside` the folder
// of a Markdown file opened where it lies.
std::string page(const model::Document& doc, const std::vector<std::string>& sub_pages,
                 const std::filesystem::path& root,
                 const std::optional<std::filesystem::path>& beside = std::nullopt);

}  // namespace html
