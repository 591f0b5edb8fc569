// STUB until the slash-menu code lands: the default callout and the emoji it picks from
// are complete; the menu offers no rows yet, takes no navigation keys, and of the slash
// items only the table and the divider (which the key table inserts) run.
#include "editor/view/slash.h"

#include <uuid/uuid.h>

#include "editor/view/editor.h"

namespace editor::menus {

const char* const CALLOUT_EMOJI[30] = {
    "💡", "👍", "🌟", "🎉", "📌", "📚", "\u270F\uFE0F", "\u270D\uFE0F", "\u2764\uFE0F", "📍",
    "🥖", "⚽", "🎹", "🎼", "\u26F1\uFE0F", "🎨", "🥇", "🏆", "🎁", "🌅",
    "\U0001F3D5\uFE0F", "\U0001F3D6\uFE0F", "\U0001F3DD\uFE0F", "🚅", "🥛", "🌰", "🍰", "🍞", "🦄", "🐵",
};

model::BlockKind callout(std::optional<std::string> emoji) {
  model::BlockKind::Callout c;
  c.bg = "light-orange";
  c.border = "orange";
  if (emoji) {
    c.emoji = std::move(*emoji);
  } else {
    // A random version-4 UUID read as one big-endian 128-bit number, modulo 30.
    uuid_t raw;
    uuid_generate_random(raw);
    unsigned rem = 0;
    for (unsigned char byte : raw) rem = (rem * 256 + byte) % 30;
    c.emoji = CALLOUT_EMOJI[rem];
  }
  return model::BlockKind(std::move(c));
}

std::vector<size_t> slash_results(const view::Editor&) { return {}; }

bool list_menu_key(view::Editor& editor, view::ListKey key, gui::Window&, view::EditorCx&) {
  if (key != view::ListKey::Other) return false;
  if (editor.mention) {
    editor.mention.reset();
  } else {
    editor.slash.reset();
    if (editor.overlay && editor.overlay->is(view::Menu::Kind::Insert)) editor.overlay.reset();
  }
  return false;
}

void run_slash_with(view::Editor& editor, SlashKind kind, std::optional<std::pair<size_t, size_t>> size, uint8_t,
                    gui::Window& window, view::EditorCx& cx) {
  auto& c = editor.core;
  if (editor.slash) {
    // The trigger and the typed query go first.
    view::TriggerMenu m = *editor.slash;
    editor.slash.reset();
    if (c.head.block == m.block && c.anchor == c.head && m.trigger <= c.head.offset)
      c.replace_in_block(m.block, m.trigger, c.head.offset, "");
  }
  switch (kind) {
    case SlashKind::Table: {
      auto [rows, cols] = size.value_or(std::pair<size_t, size_t>{3, 3});
      editor.insert_table(rows, cols, window, cx);
      return;
    }
    case SlashKind::Divider: {
      model::BlockId id = c.insert_block(model::Block(model::BlockKind::Divider{}));
      model::BlockId after = c.ensure_paragraph_after(id);
      c.anchor = c.head = editor::core::Pos{after, 0};
      break;
    }
    default:
      break;
  }
  editor.changed(window, cx);
}

}  // namespace editor::menus
