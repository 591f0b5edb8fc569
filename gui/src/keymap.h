#pragma once
// Key bindings: keystroke sequences bound to actions, optionally within one key context.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions.h"
#include "keystroke.h"
#include "result.h"

namespace gui {

struct KeyBinding {
  std::vector<Keystroke> keystrokes;  // 1-4 strokes
  ActionId action;
  std::optional<std::string> context;

  static Result<KeyBinding> parse(std::string_view sequence, ActionId action,
                                  std::optional<std::string> context = std::nullopt);
  // Written back as "cmd-k cmd-b" and the bare context name.
  std::string sequence() const { return keystrokes_to_string(keystrokes); }
};

// The bindings in registration order, and the matching rules of key dispatch.
class Keymap {
 public:
  void add(std::vector<KeyBinding> bindings);
  void clear() { bindings_.clear(); }
  const std::vector<KeyBinding>& bindings() const { return bindings_; }
  std::vector<KeyBinding> bindings_for_action(ActionId a) const;

  struct Match {
    // Bindings that complete with these strokes, in the order to try them.
    std::vector<const KeyBinding*> exact;
    // Some binding is longer: the strokes should stay pending.
    bool pending = false;
  };
  // `strokes` are the event strokes so far; `contexts` the context names on the dispatch path,
  // root first (depth = index).
  Match match(const std::vector<Keystroke>& strokes, const std::vector<std::string>& contexts) const;

 private:
  std::vector<KeyBinding> bindings_;
};

}  // namespace gui
