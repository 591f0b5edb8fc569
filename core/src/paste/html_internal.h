#pragma once
// Helpers shared by the files of the HTML paste conversion.

#include <string_view>
#include <vector>

#include "paste/html.h"

namespace paste::html {

// A block with a fresh identity; an unset alignment gives none.
model::Block make_block(model::BlockKind kind, model::RichText text, HtmlAlign align);
// Elements that produce nothing, children included.
bool skipped(std::string_view name);
// Appends the text of a subtree (past the depth limit).
void flatten(const Node& el, const Ctx& ctx, model::RichText& pending);
// Appends a text node's text with HTML white-space collapsing.
void append_text(model::RichText& pending, std::string_view text, const model::Marks& marks);
// The lines of rt[start, end) split at line feeds, with their runs, in one
// pass over the runs.
std::vector<model::RichText> split_lines(const model::RichText& rt, std::size_t start, std::size_t end);

}  // namespace paste::html
