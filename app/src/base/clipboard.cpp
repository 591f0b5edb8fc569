/*
 * Takes the clipboard's HTML from the app, cuts it at the first NUL and only then repairs the
 * UTF-8, so nothing after the NUL reaches the result.
 */
#include "base/clipboard.h"

#include "app.h"
#include "store/files.h"

namespace clipboard {

std::optional<std::string> clipboard_html(gui::App& app) {
  std::optional<std::string> html = app.read_html_from_clipboard();
  if (!html) return std::nullopt;
  const size_t nul = html->find('\0');
  if (nul != std::string::npos) html->resize(nul);
  return store::lossy_utf8(*html);
}

}  // namespace clipboard
