// Making the entries of an import in steps: one lock and one write of the index a step, the
// sources read and parsed before it.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "markdown/text.h"
#include "store/asset_paths.h"
#include "store/store.h"
#include "store/text_util.h"
#include "store/rooted.h"

namespace store {

namespace {

using Steady = std::chrono::steady_clock;

// A step lasts at least this long, and at least this many times the last write of the index.
constexpr auto kStepAtLeast = std::chrono::milliseconds(100);
constexpr int kStepPerIndexWrite = 4;

// An entry as the lock finds it: its document already put into the text its file gets.
struct Prepared {
  ImportEntry e;
  std::string text;
  Status st;  // why the text cannot be written
};

}  // namespace

void Store::import_entries(const std::function<std::optional<ImportEntry>()>& next,
                           const std::function<void(const std::string&, const Status&)>& made) {
  Steady::duration index_write{};
  // What one entry's writing took under the lock in the last step; none before the first.
  std::optional<Steady::duration> per_entry;
  bool ended = false;  // `next` said there is no more
  while (!ended) {
    // Outside the lock: the step's sources are read, parsed and their pictures stored (in
    // `next`), and their texts made, so that a save waits only for the step's writes.
    const Steady::duration step = std::max<Steady::duration>(kStepAtLeast, kStepPerIndexWrite * index_write);
    const Steady::time_point gathering = Steady::now();
    std::vector<Prepared> batch;
    for (;;) {
      std::optional<ImportEntry> e = next();
      if (!e) {
        ended = true;
        break;
      }
      Prepared p{std::move(*e), {}, {}};
      if (!p.e.folder) {
        auto disk = assets_on_disk(p.e.doc, root);
        const model::Document& doc = disk ? *disk : p.e.doc;
        if (p.e.markdown) {
          p.text = p.e.front + markdown::write_file(doc, "", std::nullopt);
        } else {
          p.text = docxml::serialize(doc);
          // The file is written only as a text that opens again.
          if (auto again = docxml::parse(p.text); !again) p.st = Error{detail::fill(kNotReadBack, {again.error()})};
        }
      }
      batch.push_back(std::move(p));
      // The step holds the lock about as long as `step`: as many entries as wrote in that
      // time last step (a few at first), and no more than were gathered in that time.
      const std::size_t n = batch.size();
      if (Steady::now() - gathering >= step) break;
      if (!per_entry ? n >= 8 : *per_entry * static_cast<long>(n) >= step) break;
    }
    if (batch.empty()) return;

    auto lock = begin_write();
    if (!lock) {
      // Nothing can be made now: every entry left is refused with the lock's error.
      for (const Prepared& p : batch) made(p.e.id, lock.error());
      if (!ended)
        while (std::optional<ImportEntry> e = next()) made(e->id, lock.error());
      return;
    }
    const Steady::time_point start = Steady::now();
    const Index kept = index;
    // The step's entries in order with their outcome so far, and its documents placed under a
    // folder, by folder in the order the folders were first met.
    std::vector<std::pair<std::string, Status>> outcomes;
    std::vector<fs::path> written;
    std::vector<std::string> parents;
    std::unordered_map<std::string, std::vector<std::string>> placed;
    bool markdown_ready = false;
    for (Prepared& p : batch) {
      ImportEntry& e = p.e;
      // Why the entry cannot be made, before anything of it is written.
      Status ready;
      if (!valid_id(e.id) || index.contains(e.id)) ready = Error{std::string(msg::kNoEntry.chinese)};
      if (ready && e.parent) ready = validate_folder(std::nullopt, e.parent);
      if (ready && e.markdown && !e.folder && !markdown_ready) {
        ready = require_markdown_format(root);
        markdown_ready = ready.ok();
      }
      if (ready) ready = note_created(e.id);
      if (!ready) {
        outcomes.emplace_back(e.id, std::move(ready));
      } else if (e.folder) {
        Meta rec = Meta::fresh(now());
        rec.folder = *e.folder;
        rec.parent = e.parent;
        index[e.id] = std::move(rec);
        outcomes.emplace_back(e.id, Status{});
      } else {
        Meta rec = Meta::fresh(now());
        if (e.markdown) {
          rec.markdown = true;
          rec.name = std::string(detail::trim(e.doc.title.text));
        }
        index[e.id] = rec;
        const fs::path file = path(e.id);
        Status st = std::move(p.st);
        if (st) st = rooted::write(root, file, p.text);
        if (!st) {
          index.erase(e.id);
        } else {
          written.push_back(file);
          if (e.parent) {
            auto [at, first] = placed.try_emplace(*e.parent);
            if (first) parents.push_back(*e.parent);
            at->second.push_back(e.id);
          }
        }
        outcomes.emplace_back(e.id, std::move(st));
      }
      // The text is written: the step need not keep it.
      std::string().swap(p.text);
    }
    batch.clear();

    // Documents go last among their folder's entries, which are numbered again; the
    // entries that were there before and move say so to the history.
    std::vector<std::pair<std::string, Meta>> moved;
    if (!parents.empty()) {
      std::unordered_map<std::string, std::vector<std::string>> siblings;
      std::unordered_set<std::string> new_here;
      for (const auto& [parent, ids] : placed) new_here.insert(ids.begin(), ids.end());
      for (const auto& [id, meta] : index)
        if (meta.parent && placed.contains(*meta.parent) && !new_here.contains(id) && index_has(id))
          siblings[*meta.parent].push_back(id);
      std::unordered_set<std::string> made_here;
      for (const auto& [id, st] : outcomes)
        if (st) made_here.insert(id);
      for (const std::string& parent : parents) {
        std::vector<std::string>& ids = siblings[parent];
        sort_siblings(ids, index);
        const std::vector<std::string>& added = placed.at(parent);
        ids.insert(ids.end(), added.begin(), added.end());
        std::uint64_t n = 0;
        for (const std::string& id : ids) {
          Meta& m = index.at(id);
          const Meta before = m;
          m.parent = parent;
          m.order = ++n;
          m.root_order.reset();
          if (!made_here.contains(id) && (before.order != m.order || before.root_order != m.root_order))
            moved.emplace_back(id, before);
        }
      }
    }

    const Steady::time_point writing = Steady::now();
    per_entry = (writing - start) / static_cast<long>(std::max<std::size_t>(1, outcomes.size()));
    if (auto saved = save_index(); !saved) {
      index = kept;
      if (auto lib = Confined::open(root))
        for (const fs::path& file : written) (void)lib->remove(file.lexically_relative(root).generic_string());
      lock->release();
      for (const auto& [id, st] : outcomes) made(id, st ? saved : st);
      continue;
    }
    index_write = Steady::now() - writing;
    for (const auto& [id, before] : moved) {
      std::optional<file_history::FileState> was = file_state(id);
      if (was) {
        was->parent = before.parent;
        was->order = before.order;
        was->root_order = before.root_order;
      }
      record_file_change(id, was);
    }
    for (const auto& [id, st] : outcomes)
      if (st) record_file_change(id, std::nullopt);
    lock->release();
    for (const auto& [id, st] : outcomes) made(id, st);
  }
}

}  // namespace store
