/*
 * Gives action names small numeric ids and finds the key bindings that fit the strokes typed so
 * far. Names live in one table for the whole process, guarded by a mutex, so equal names give
 * equal ids. A Keymap keeps its bindings in the order they were added, and match() uses that order
 * together with the depth of the context to rank the complete hits, reporting longer candidates
 * only as pending.
 */
#include "keymap.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace gui {

namespace {
struct Interner {
  std::mutex mu;
  // The empty string takes index 0, so the first interned name gets id 1.
  std::deque<std::string> names{""};  // references stay valid as it grows
  std::unordered_map<std::string, uint32_t> index;
};
Interner& interner() {
  static Interner* i = new Interner();  // lives for the process; ids stay valid in static destructors
  return *i;
}
}  // namespace

ActionId action(std::string_view name) {
  Interner& in = interner();
  std::lock_guard lock(in.mu);
  std::string n(name);
  auto it = in.index.find(n);
  if (it != in.index.end()) return ActionId(it->second);
  uint32_t id = uint32_t(in.names.size());
  in.names.push_back(n);
  in.index.emplace(std::move(n), id);
  return ActionId(id);
}

const std::string& ActionId::name() const {
  Interner& in = interner();
  std::lock_guard lock(in.mu);
  // The reference stays good after the lock is released: names are not removed or changed, and
  // push_back on a deque leaves its elements in place.
  return in.names[index_];
}

Result<KeyBinding> KeyBinding::parse(std::string_view sequence, ActionId action, std::optional<std::string> context) {
  auto strokes = parse_keystrokes(sequence);
  if (!strokes) return error(strokes.error());
  if (strokes->size() > 4) return error("more than four keystrokes: \"" + std::string(sequence) + "\"");
  // An empty context name is stored as no context, so the binding applies everywhere.
  if (context && context->empty()) context.reset();
  return KeyBinding{std::move(*strokes), action, std::move(context)};
}

void Keymap::add(std::vector<KeyBinding> bindings) {
  for (auto& b : bindings) bindings_.push_back(std::move(b));
}

std::vector<KeyBinding> Keymap::bindings_for_action(ActionId a) const {
  std::vector<KeyBinding> out;
  for (const auto& b : bindings_)
    if (b.action == a) out.push_back(b);
  return out;
}

Keymap::Match Keymap::match(const std::vector<Keystroke>& strokes, const std::vector<std::string>& contexts) const {
  Match m;
  struct Ranked {
    const KeyBinding* b;
    int depth;
    size_t order;
  };
  std::vector<Ranked> exact;
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const KeyBinding& b = bindings_[i];
    int depth = -1;
    if (b.context) {
      // Searched from the deepest context up, so a name that occurs twice on the path ranks by its
      // inner place.
      for (size_t d = contexts.size(); d-- > 0;)
        if (contexts[d] == *b.context) {
          depth = int(d);
          break;
        }
      if (depth < 0) continue;
    }
    if (b.keystrokes.size() < strokes.size()) continue;
    bool prefix = true;
    for (size_t k = 0; k < strokes.size() && prefix; ++k) prefix = b.keystrokes[k].matches(strokes[k]);
    if (!prefix) continue;
    // After "cmd-k", a binding for "cmd-k cmd-b" sets pending and one for "cmd-k" alone goes to
    // exact; both can happen in one call.
    if (b.keystrokes.size() > strokes.size()) m.pending = true;
    else exact.push_back({&b, depth, i});
  }
  // Deepest context first, context-free last; within a depth the later registration first.
  std::stable_sort(exact.begin(), exact.end(), [](const Ranked& a, const Ranked& b) {
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.order > b.order;
  });
  // These point into bindings_, so a later add or clear can leave them dangling.
  for (auto& r : exact) m.exact.push_back(r.b);
  return m;
}

}  // namespace gui
