/*
 * Stands in for the Markdown writers without reading the document: both write functions return fm
 * alone, export_md an empty Export.
 */
#include "markdown/markdown.h"

namespace markdown {
std::string write_file(const model::Document&, std::string_view fm, const std::optional<std::filesystem::path>&) {
  return std::string(fm);
}
Export write_file_with(const model::Document&, std::string_view fm, const Setup&) { return {std::string(fm), {}, 0}; }
Export export_md(const model::Document&, const Setup&) { return {}; }
}  // namespace markdown
