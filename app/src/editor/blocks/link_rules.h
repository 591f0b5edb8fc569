#pragma once
// Link addresses: what a link field accepts, how an address is stored and what may be opened.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "editor/view/editor_fwd.h"
#include "model/model.h"

namespace re2 {
class RE2;
}

namespace editor::link {

// The alternation of address forms: `input` lets the scheme be left out, the search form needs
// a scheme or one of a few common top-level labels.
std::string url_rules(bool input);
// The compiled patterns, built once on first use.
const re2::RE2& INPUT_RE();
const re2::RE2& CONTAINS_RE();
const re2::RE2& SCHEME_RE();
const re2::RE2& VCS_RE();
const re2::RE2& EMAIL_RE();
const re2::RE2& EMAIL_FULL();

// The whole (already trimmed) text is an e-mail or a web address as a user types one.
bool is_link_input(std::string_view text);
// The text begins with an e-mail address, with or without "mailto:".
bool is_email(std::string_view text);
// Percent-encoding of every byte but ASCII letters, digits and !'()*-._~ (upper-case hex).
std::string encode_query(std::string_view text);
// The web-search address for a text.
std::string web_search_address(std::string_view text);
// Shown when a clicked address has a scheme that is never opened (a local file, a script):
// said as what happened, not as a form's complaint.
inline constexpr const char* BAD_LINK = "此类链接不会被打开，只打开网页、邮件和代码仓库地址";

// Removes the link marks over [start, end) of a block as one undo step.
void remove_link(view::Editor& editor, model::BlockId block, size_t start, size_t end, gui::Window& window,
                 view::EditorCx& cx);
// Opens a clicked address with the system opener, or shows BAD_LINK for a scheme never opened.
void open_address(view::Editor& editor, std::string_view address, view::EditorCx& cx);

}  // namespace editor::link
