/*
 * Reaches the one store behind every copy of the handle. Methods that touch that store go through
 * `with`, which marks the shared cell as borrowed, runs one callable on the store and clears the
 * mark on return; the long tail of methods below does this through one forwarding macro. The
 * others add steps of their own: index records changed in memory or under the library lock, first
 * rows built from the index alone, and the listing cache lent out by `lister` and brought home by
 * `take_back`. Two borrows may follow each other in a method but not nest.
 */
#include "library/shared_store.h"

#include <sys/stat.h>

#include <algorithm>

#include "app.h"
#include "base/log.h"
#include "library/tree.h"
#include "store/aside.h"

namespace shared_store {

namespace fs = std::filesystem;

// Holds the cell's borrowed flag for one scope, and the destructor clears it also when the
// callable throws. A plain bool is enough because it catches re-entry on the main thread; it does
// not make threads wait for each other.
class SharedStore::Borrow {
 public:
  Borrow(Cell& cell, const char* operation) : cell_(cell) {
    if (cell_.borrowed) logging::panic(std::string("library store borrowed twice, in ") + operation);
    cell_.borrowed = true;
  }
  ~Borrow() { cell_.borrowed = false; }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;

 private:
  Cell& cell_;
};

// Hands back exactly what `f` returns, a reference included. The result is built before `b` is
// destroyed, so the store is still marked as borrowed while a returned value is made.
template <class F>
decltype(auto) SharedStore::with(const char* operation, F&& f) {
  Borrow b(*cell_, operation);
  return f(cell_->store);
}

SharedStore::SharedStore(store::Store store) : cell_(std::make_shared<Cell>(std::move(store))) {}

store::Result<SharedStore> SharedStore::open() {
  auto s = store::Store::open();
  if (!s) return std::move(s).error();
  return SharedStore(std::move(*s));
}

store::Status SharedStore::update_meta(const std::string& id, const std::function<void(store::Meta&)>& change) {
  return with("update_meta", [&](store::Store& s) -> store::Status {
    auto lock = s.begin_write();
    if (!lock) return std::move(lock).error();
    // Looked up only after begin_write has re-read the index: an iterator taken earlier could
    // point into records that are gone. `lock` lives until the lambda returns, so save_index below
    // still runs under it.
    auto it = s.index.find(id);
    if (it != s.index.end()) change(it->second);
    return s.save_index();
  });
}

// The counter is shared with the cell and kept alive by the token, so a token may outlive the last
// handle. It is a plain int, hence the rule that tokens are dropped on the main thread.
SharedStore::Work::~Work() { --*count_; }

// Uses `new` because the constructor is private and make_shared could not call it. Each call
// counts once however often its pointer is copied: after two calls the count is 2, and `working`
// stays true until both tokens are gone.
std::shared_ptr<SharedStore::Work> SharedStore::begin_work() { return std::shared_ptr<Work>(new Work(cell_->working)); }

void SharedStore::note_saved(const std::string& id, const store::Meta& meta) {
  with("note_saved", [&](store::Store& s) {
    // The whole `meta` is taken only when the index has no such record. Otherwise just the three
    // fields below are overwritten, so a star or parent set while the save ran is kept. This
    // changes memory only; the index is not saved here.
    auto [slot, inserted] = s.index.try_emplace(id, meta);
    if (inserted) return;
    slot->second.modified = meta.modified;
    slot->second.name = meta.name;
    slot->second.path = meta.path;
  });
}

void SharedStore::note_saved(const std::string& id, const store::Meta& meta, const store::Stamp& stamp,
                             store::Parsed parsed) {
  // This borrow ends before the next one begins. Calling it from inside the lambda below would
  // panic.
  note_saved(id, meta);
  with("note_saved", [&](store::Store& s) { s.note_written(id, stamp, std::move(parsed)); });
}

namespace {

// The row of an index record before its file is read: a folder's title is its name.
void fill_unread(store::Entry& row, const std::string& id, const store::Meta& meta,
                 std::shared_ptr<const std::string> text) {
  row.id = id;
  row.meta = meta;
  if (meta.folder) row.title = *meta.folder;
  row.text = std::move(text);
}

// The first rows of the store's index (see SharedStore::first_rows).
SharedStore::FirstRows make_first_rows(const store::Store& s) {
  SharedStore::FirstRows out;
  // Points into the index so that ordering copies no records; the index must not change while
  // these are in use.
  std::vector<const store::Index::value_type*> newest;
  newest.reserve(s.index.size());
  out.documents.reserve(s.index.size());
  // One empty text shared by all these rows, instead of an allocation for each record.
  const auto no_text = std::make_shared<const std::string>();
  for (const auto& kv : s.index) {
    const auto& [id, meta] = kv;
    fill_unread(meta.folder ? out.folders.emplace_back() : out.documents.emplace_back(), id, meta, no_text);
    newest.push_back(&kv);
  }
  // The files of the newest few are looked at, newest first: a record whose file is gone
  // is not listed.
  auto later = [](const store::Index::value_type* a, const store::Index::value_type* b) {
    // Equal times fall back to the id, so the order is the same on every run: times 20, 10, 20
    // with ids b, a, c give b, c, a.
    if (a->second.modified != b->second.modified) return a->second.modified > b->second.modified;
    return a->first < b->first;
  };
  // Bounds the file look-ups: 3 records give 3 tries, 10000 give 8. Only that many need sorting,
  // so the rest of `newest` is left in no particular order. When none of the tried records
  // qualifies, or the index is empty, `out.newest` stays unset.
  const std::size_t tries = std::min<std::size_t>(newest.size(), 8);
  std::partial_sort(newest.begin(), newest.begin() + static_cast<std::ptrdiff_t>(tries), newest.end(), later);
  for (std::size_t i = 0; i < tries; ++i) {
    const auto& [id, meta] = *newest[i];
    std::uint64_t bytes = 0;
    // A folder needs no file check, so it is taken at once with a size of 0.
    if (!meta.folder) {
      const fs::path file = s.path(id);
      struct stat st;
      // For a record with its own path a symbolic link is followed to its target. For the others
      // lstat looks at the link itself, which is not a regular file, so the record is passed over.
      if (file.empty() || (meta.path ? ::stat(file.c_str(), &st) : ::lstat(file.c_str(), &st)) != 0 ||
          !S_ISREG(st.st_mode))
        continue;
      bytes = static_cast<std::uint64_t>(st.st_size);
    }
    fill_unread(out.newest.emplace(), id, meta, std::make_shared<const std::string>());
    out.newest_bytes = bytes;
    break;
  }
  // In the window's order already: the window then only puts the two together.
  tree::sort_newest_first(out.folders);
  tree::sort_newest_first(out.documents);
  return out;
}

}  // namespace

std::optional<SharedStore::FirstRows> SharedStore::first_rows(std::size_t large) {
  return with("first_rows", [&](store::Store& s) -> std::optional<FirstRows> {
    // An empty listing cache stands for "has not listed yet". With `large` at 1000, an index of
    // 999 records gives none, and rows already prepared stay in the cell.
    if (s.index.size() < large || !s.list_cache.empty()) return std::nullopt;
    // Prepared rows are moved out, so they serve one call; a later call builds them afresh from
    // the index.
    if (cell_->first_rows) return std::exchange(cell_->first_rows, std::nullopt);
    return make_first_rows(s);
  });
}

void SharedStore::prepare_first_rows() {
  // The rows are copies of the index as it is now and do not follow later changes to it.
  with("prepare_first_rows", [&](store::Store& s) { cell_->first_rows = make_first_rows(s); });
}

// Touches only the cell, not the store, so it needs no borrow.
void SharedStore::drop_first_rows() { cell_->first_rows.reset(); }

std::optional<store::Entry> SharedStore::list_one(const std::string& id, std::uint64_t max_bytes) {
  return with("list_one", [&](store::Store& s) { return s.list_one(id, max_bytes); });
}

std::optional<store::Entry> SharedStore::row_of(const std::string& id, std::uint64_t max_bytes) {
  return with("row_of", [&](store::Store& s) -> std::optional<store::Entry> {
    auto rec = s.index.find(id);
    if (rec == s.index.end()) return std::nullopt;
    // A folder skips the file read. A document for which list_one gives no row falls through to
    // the row made from its record alone.
    if (!rec->second.folder)
      if (auto row = s.list_one(id, max_bytes)) return row;
    store::Entry row;
    fill_unread(row, id, rec->second, std::make_shared<const std::string>());
    return row;
  });
}

void SharedStore::adopt_listing(store::Store lister) {
  with("adopt_listing", [&](store::Store& s) { s.adopt_listing(std::move(lister)); });
}

store::Store SharedStore::lister() {
  return with("lister", [](store::Store& s) {
    // Moved out before tree_writer runs, so the copy is made from a store whose cache is already
    // empty and the entries change hands without being duplicated.
    store::ParseCache lent = std::move(s.list_cache);
    // Emptied for certain, and the visit order that named the lent entries is no longer followed.
    s.list_cache.clear();
    store::Store w = s.tree_writer();
    w.list_cache = std::move(lent);
    return w;
  });
}

void SharedStore::take_back(store::Store& writer) {
  with("take_back", [&](store::Store& s) { s.take_back(writer); });
}

void SharedStore::take_back(store::Store& writer, gui::App& app) {
  // Must come first: the next line moves the writer away, and the caller is left with a moved-from
  // store.
  take_back(writer);
  free_on_pool(app, std::make_shared<store::Store>(std::move(writer)));
}

void free_on_pool(gui::App& app, std::shared_ptr<void> spent) {
  std::move(app.background<int>(
                [spent = std::move(spent)](gui::StopToken) mutable {
                  // Released here explicitly, so the freeing happens in the pool's work and not
                  // wherever the closure is destroyed. It frees the object only if this was the
                  // last reference, so callers should keep none.
                  spent.reset();
                  return 0;
                },
                [](int, gui::App&) {}))
      .detach();
}

std::vector<std::string> SharedStore::take_warnings() {
  return with("take_warnings", [](store::Store& s) {
    // The exchange leaves an empty list behind, so a second call returns only what was added in
    // between.
    std::vector<std::string> out = std::exchange(s.warnings, {});
    // What the start-up found wrong with the library's other files is said with them.
    for (std::string& said : store::take_said_repairs()) out.push_back(std::move(said));
    return out;
  });
}

void SharedStore::say(std::vector<std::string> texts) {
  with("say", [&](store::Store& s) {
    // Appended after what is already waiting; take_warnings hands them out in that order.
    for (std::string& t : texts) s.warnings.push_back(std::move(t));
  });
}

// VELTO_FORWARD(load, id) becomes with("load", ...) around s.load(id), so the panic message names
// the method. Arguments are captured by reference and evaluated inside the lambda, which is fine
// because `with` runs it before returning.
#define VELTO_FORWARD(name, ...) with(#name, [&](store::Store& s) -> decltype(auto) { return s.name(__VA_ARGS__); })

std::vector<store::Entry> SharedStore::list() { return VELTO_FORWARD(list); }
store::Result<model::Document> SharedStore::load(const std::string& id) { return VELTO_FORWARD(load, id); }
store::Result<model::Document> SharedStore::load_for_edit(const std::string& id, bool keep_remembered) {
  return VELTO_FORWARD(load_for_edit, id, keep_remembered);
}
void SharedStore::forget_loaded(const std::string& id) { VELTO_FORWARD(forget_loaded, id); }
void SharedStore::remember_loaded(const std::string& id, std::string text) {
  // The move happens inside the borrow, when the store's method is called.
  VELTO_FORWARD(remember_loaded, id, std::move(text));
}

void SharedStore::remember_loaded(const std::string& id, store::DocumentRead::Read& read) {
  // `read` is the caller's own object, passed on by non-const reference. Both overloads appear
  // under the same name in a panic message.
  VELTO_FORWARD(remember_loaded, id, read);
}
store::DocumentRead SharedStore::document_read(const std::string& id) { return VELTO_FORWARD(document_read, id); }
std::optional<model::Document> SharedStore::load_start(const std::string& id, std::size_t bytes, std::size_t blocks) {
  return VELTO_FORWARD(load_start, id, bytes, blocks);
}
store::Result<std::filesystem::path> SharedStore::recover_later(const model::Document& doc) {
  return VELTO_FORWARD(recover_later, doc);
}
store::Result<store::Meta> SharedStore::save(const std::string& id, const model::Document& doc) {
  return VELTO_FORWARD(save, id, doc);
}
store::Result<std::pair<std::string, model::Document>> SharedStore::create() { return VELTO_FORWARD(create); }
store::Result<std::string> SharedStore::create_from(const model::Document& doc) { return VELTO_FORWARD(create_from, doc); }
std::uint64_t SharedStore::size_of(const std::string& id, const model::Document& doc) {
  return VELTO_FORWARD(size_of, id, doc);
}
store::Status SharedStore::delete_entry(const std::string& id, const std::optional<std::string>& root) {
  return VELTO_FORWARD(delete_entry, id, root);
}
std::vector<store::TrashEntry> SharedStore::list_trash() { return VELTO_FORWARD(list_trash); }
store::Result<bool> SharedStore::restore(const std::string& id) { return VELTO_FORWARD(restore, id); }
store::Status SharedStore::purge(const std::string& id) { return VELTO_FORWARD(purge, id); }
store::Result<store::EmptiedTrash> SharedStore::empty_trash(const std::vector<std::string>& ids) {
  return VELTO_FORWARD(empty_trash, ids);
}
store::Result<std::string> SharedStore::import(const std::filesystem::path& file) { return VELTO_FORWARD(import, file); }
store::Status SharedStore::set_width(const std::string& id, store::PageWidth width) {
  return VELTO_FORWARD(set_width, id, width);
}
store::Status SharedStore::set_catalogue(const std::string& id, bool shown) {
  return VELTO_FORWARD(set_catalogue, id, shown);
}
store::Status SharedStore::set_refs_hidden(const std::string& id, bool hidden) {
  return VELTO_FORWARD(set_refs_hidden, id, hidden);
}
// Returned by value, so the caller's settings are its own and changing them does not touch the
// store; save_settings hands them back.
store::Settings SharedStore::settings() { return VELTO_FORWARD(settings); }
store::Status SharedStore::save_settings(const store::Settings& settings) { return VELTO_FORWARD(save_settings, settings); }
store::Result<store::Meta> SharedStore::rename(const std::string& id, std::string_view title) {
  return VELTO_FORWARD(rename, id, title);
}
store::Result<std::string> SharedStore::create_folder(std::string_view name, const std::optional<std::string>& parent) {
  return VELTO_FORWARD(create_folder, name, parent);
}
store::Status SharedStore::accept_file_title(const std::string& id, std::string_view title) {
  return VELTO_FORWARD(accept_file_title, id, title);
}
store::Status SharedStore::initialize_manual_order() { return VELTO_FORWARD(initialize_manual_order); }
bool SharedStore::manual_order_set() { return VELTO_FORWARD(manual_order_set); }
store::file_history::FileChanges SharedStore::track_file_changes() { return VELTO_FORWARD(track_file_changes); }
// The borrow covers only the making of the copy. Afterwards the copy can be used while this handle
// serves other calls. Unlike `lister`, this does not move the listing cache out of the store.
store::Store SharedStore::tree_writer() { return VELTO_FORWARD(tree_writer); }
store::Result<store::Meta> SharedStore::set_parent(const std::string& id, const std::optional<std::string>& parent) {
  return VELTO_FORWARD(set_parent, id, parent);
}
store::Result<std::uint64_t> SharedStore::set_starred(const std::string& id, bool starred) {
  return VELTO_FORWARD(set_starred, id, starred);
}
store::Status SharedStore::set_pinned(const std::string& id, bool pinned) { return VELTO_FORWARD(set_pinned, id, pinned); }
bool SharedStore::is_markdown(const std::string& id) { return VELTO_FORWARD(is_markdown, id); }
std::optional<std::filesystem::path> SharedStore::image_path(std::string_view source) {
  return VELTO_FORWARD(image_path, source);
}
store::Result<std::string> SharedStore::create_markdown(const model::Document& doc, std::string_view prefix) {
  return VELTO_FORWARD(create_markdown, doc, prefix);
}
std::string SharedStore::front_matter_of(const std::string& id) { return VELTO_FORWARD(front_matter_of, id); }
store::Result<std::string> SharedStore::open_local(const std::filesystem::path& file) {
  return VELTO_FORWARD(open_local, file);
}
std::optional<std::filesystem::path> SharedStore::local_path(const std::string& id) {
  return VELTO_FORWARD(local_path, id);
}

#undef VELTO_FORWARD

}  // namespace shared_store
