// Loading and saving documents: where a document's file lies, parsing it, and
// writing it back without overwriting changes made elsewhere.

#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <random>
#include <utility>

#include "docxml/docxml.h"
#include "markdown/text.h"
#include "store/asset_paths.h"
#include "store/log.h"
#include "store/siphash.h"
#include "store/store.h"
#include "store/text_util.h"

namespace store {

std::uint64_t Remembered::hash_of(std::string_view t) {
  // Drawn once a process: another program cannot write a different text of the same hash.
  static const auto key = [] {
    std::random_device r;
    return std::pair<std::uint64_t, std::uint64_t>((std::uint64_t{r()} << 32) ^ r(), (std::uint64_t{r()} << 32) ^ r());
  }();
  SipHasher13 h(key.first, key.second);
  h.write(reinterpret_cast<const unsigned char*>(t.data()), t.size());
  return h.finish();
}

Remembered hashed_text(std::string_view text, model::RichText title) {
  Remembered r;
  r.size = text.size();
  r.hash = Remembered::hash_of(text);
  r.title = std::move(title);
  return r;
}

namespace {

// A destination of an image copy must stay inside the document's folder.
bool safe_relative(std::string_view rel) {
  if (rel.empty() || rel[0] == '/') return false;
  for (const auto& part : fs::path(rel))
    if (part == "..") return false;
  return true;
}

// The real-time clock in nanoseconds, the clock file times are stamped by.
std::int64_t real_now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

std::atomic<std::int64_t> g_unsure_ns{2'000'000'000};

// A document's file as the confined layer reaches it: its folder and its name there. A file
// of the library is reached from the library's folder; an outside file from its own folder.
struct Place {
  Confined dir;
  std::string name;
};

Result<Place> place_of(const fs::path& root, const fs::path& file, bool outside) {
  if (outside) {
    auto chosen = Confined::chosen(file);
    if (!chosen) return std::move(chosen).error();
    return Place{std::move(chosen->folder), std::move(chosen->name)};
  }
  auto lib = Confined::open(root);
  if (!lib) return std::move(lib).error();
  return Place{std::move(*lib), file.lexically_relative(root).generic_string()};
}

// The file's text as it is now (none when it is missing or is no UTF-8 text), what the file
// was as it was read and when.
void read_current(const Result<Place>& place, std::optional<std::string>& text, Node& seen, std::int64_t& at) {
  text.reset();
  seen = Node{};
  at = real_now();
  if (!place) return;
  Node node;
  auto bytes = place->dir.read(place->name, UINT64_MAX, &node);
  if (!bytes || !valid_utf8(*bytes)) return;
  text = std::move(*bytes);
  seen = node;
}

// Whether the file at the place is still the text read from it (`seen`, read at `at`): its
// identity, size and times tell, unless it had changed too shortly before it was read for
// them to; then its text does. A file that went is unreadable; one that changed, a conflict.
Status still_as_read(const Place& place, const std::string& text, const Node& seen, std::int64_t at,
                     const Error& conflict) {
  auto node = place.dir.look(place.name);
  if (!node) return std::move(node).error();
  if (!node->exists()) return Error{kUnreadable};
  const std::int64_t changed = seen.ctime_sec * 1'000'000'000 + seen.ctime_nsec;
  if (node->same_stamp(seen) && changed < at - g_unsure_ns.load(std::memory_order_relaxed)) return {};
  if (node->kind != Kind::File || node->size != text.size()) return conflict;
  Node again;
  {
    auto bytes = place.dir.read(place.name, text.size(), &again);
    if (!bytes) return bytes.error().code == EFBIG ? Status{conflict} : Status{std::move(bytes).error()};
    if (*bytes != text) return conflict;
  }  // its memory given back before the last look, not between it and the rename
  // Nothing written while it was read either.
  auto after = place.dir.look(place.name);
  if (!after) return std::move(after).error();
  if (!after->same_stamp(again)) return conflict;
  return {};
}

}  // namespace

namespace detail {
std::chrono::nanoseconds set_times_unsure_for(std::chrono::nanoseconds span) {
  return std::chrono::nanoseconds(g_unsure_ns.exchange(span.count()));
}
}  // namespace detail

fs::path Store::path(const std::string& id) const {
  if (!valid_id(id)) return {};
  auto it = index.find(id);
  if (it != index.end() && it->second.path) return reachable(it->second) ? fs::path(*it->second.path) : fs::path();
  bool md = it != index.end() && it->second.markdown;
  fs::path file = root / "docs" / (id + (md ? ".md" : ".xml"));
  if (md) return file;
  // A Markdown file that the index does not know as one yet (a listing adopts
  // it when it can raise the format marker).
  struct stat st;
  if (::stat(file.c_str(), &st) != 0 && errno == ENOENT) {
    fs::path other = root / "docs" / (id + ".md");
    if (::stat(other.c_str(), &st) == 0) return other;
  }
  return file;
}

std::optional<std::string> Store::open_again(const std::string& id) const {
  auto it = index.find(id);
  if (it == index.end() || reachable(it->second)) return std::nullopt;
  return detail::fill(msg::kOpenAgain.chinese, {*it->second.path});
}

bool Store::markdown_file(const std::string& id) const {
  auto it = index.find(id);
  if (it != index.end() && it->second.markdown) return true;
  return path(id).extension() == ".md";
}

std::string Store::markdown_title(const std::string& id) const {
  auto it = index.find(id);
  if (it == index.end()) return {};
  if (it->second.path) {
    // The name must outlive the views split from it.
    const fs::path name = fs::path(*it->second.path).filename();
    auto stem = detail::split_name(name.native()).stem;
    return stem ? lossy_utf8(*stem) : std::string();
  }
  return it->second.name.value_or(std::string());
}

Result<model::Document> Store::parse_doc(const std::string& id, std::string_view text) const {
  return document_read(id).parse(text);
}

namespace {

// A document file's text, read through the confined layer (an outside file from its own
// folder); a file that is not UTF-8 text says so.
Result<std::string> read_document(const fs::path& root, const fs::path& file, Links links) {
  auto place = place_of(root, file, links == Links::Follow);
  if (!place) return std::move(place).error();
  auto bytes = place->dir.read(place->name, kDocumentBound);
  if (!bytes && bytes.error().code == EFBIG) return Error{document_too_large(file), EFBIG};
  if (bytes && !valid_utf8(*bytes)) return Error{kNotText};
  return bytes;
}

// An outside Markdown file is the file the person opened, reached as they
// reach it; a file of the library is read only as itself.
Links links_of(const Index& index, const std::string& id) {
  auto it = index.find(id);
  return it != index.end() && it->second.path ? Links::Follow : Links::Refuse;
}

}  // namespace

Result<model::Document> Store::load(const std::string& id) const {
  auto read = document_read(id).run();
  if (!read) return std::move(read).error();
  return std::move(read->doc);
}

Result<model::Document> Store::load_for_edit(const std::string& id, bool keep_remembered) const {
  auto read = document_read(id).run();
  if (!read) return std::move(read).error();
  if (!keep_remembered) remember_loaded(id, *read);
  return std::move(read->doc);
}

void Store::forget_loaded(const std::string& id) const { loaded.erase(id); }

void Store::remember_loaded(const std::string& id, std::string text) const {
  if (text.size() >= kRememberHashFrom && !markdown_file(id)) {
    if (auto doc = docxml::parse(text)) {
      loaded.set(id, hashed_text(text, doc->title));
      return;
    }
  }
  loaded.set(id, std::move(text));
}

void Store::remember_loaded(const std::string& id, DocumentRead::Read& read) const {
  if (read.hashed)
    loaded.set(id, std::move(*read.hashed));
  else
    loaded.set(id, std::move(read.text));
}

DocumentRead Store::document_read(const std::string& id) const {
  DocumentRead r;
  r.valid_ = valid_id(id);
  if (!r.valid_) {
    r.file_ = id;
    return r;
  }
  r.file_ = path(id);
  r.refused_ = open_again(id);
  r.links_ = links_of(index, id);
  r.root_ = root;
  r.markdown_ = markdown_file(id);
  if (r.markdown_) {
    r.folder_ = base(id);
    r.title_ = markdown_title(id);
  }
  return r;
}

Result<model::Document> DocumentRead::parse(std::string_view text) const {
  if (markdown_) {
    model::Document doc = markdown::parse_file(text, title_, folder_);
    if (!folder_) assets_in_memory(doc, root_);
    return doc;
  }
  auto doc = docxml::parse(text);
  if (!doc) return Error{detail::fill(kDamaged, {doc.error()})};
  assets_in_memory(*doc, root_);
  return std::move(*doc);
}

Result<DocumentRead::Read> DocumentRead::run() const {
  if (!valid_) return file_error(file_, ENOENT);
  if (refused_) return Error{*refused_};
  auto text = read_document(root_, file_, links_);
  if (!text) return std::move(text).error();
  auto doc = parse(*text);
  if (!doc) return std::move(doc).error();
  std::optional<Remembered> hashed;
  if (!markdown_ && text->size() >= kRememberHashFrom) hashed = hashed_text(*text, doc->title);
  return Read{std::move(*text), std::move(*doc), std::move(hashed)};
}

std::optional<model::Document> Store::load_start(const std::string& id, std::size_t bytes, std::size_t blocks) const {
  if (!valid_id(id) || markdown_file(id)) return std::nullopt;
  auto place = place_of(root, path(id), links_of(index, id) == Links::Follow);
  if (!place) return std::nullopt;
  auto head = place->dir.read_head(place->name, bytes);
  if (!head) return std::nullopt;
  std::string_view text = *head;
  // Cut where a line starts a top-level element (written documents start each on a line of
  // its own), so that the part ends between blocks and on a character's boundary.
  // A block cut short there does not read and is left out.
  if (text.size() == bytes) {
    const std::size_t cut = text.rfind("\n<");
    if (cut == std::string_view::npos) return std::nullopt;
    text = text.substr(0, cut + 1);
  }
  if (!valid_utf8(text)) return std::nullopt;
  model::Document doc = docxml::parse_start(text, blocks);
  if (doc.blocks.empty()) return std::nullopt;
  assets_in_memory(doc, root);
  return doc;
}

Serialized Store::serialize_with_copies(const std::string& id, const model::Document& doc,
                                        const std::optional<std::string>& previous) const {
  return serialize(id, doc, previous, nullptr, nullptr);
}

Store::KeptWrite& Store::kept_write(const std::string& id) {
  auto it = std::find_if(kept_writes_.begin(), kept_writes_.end(), [&](const KeptWrite& k) { return k.id == id; });
  if (it != kept_writes_.end()) return *it;
  // A few documents are saved by turns at most (one per window).
  constexpr std::size_t kKept = 4;
  if (kept_writes_.size() >= kKept) kept_writes_.erase(kept_writes_.begin());
  kept_writes_.push_back({id, markdown::make_keep_cache(), nullptr, std::make_shared<docxml::KeptParts>()});
  return kept_writes_.back();
}

Serialized Store::serialize(const std::string& id, const model::Document& doc,
                            const std::optional<std::string>& previous, markdown::KeepCache* cache,
                            const markdown::BlockTokens* tokens, const std::function<void()>& pause) const {
  // Library assets are written relative to the library.
  if (!markdown_file(id)) {
    auto disk = assets_on_disk(doc, root);
    return {docxml::serialize(disk ? *disk : doc), {}};
  }

  std::string_view front;
  if (previous) front = markdown::front_matter(markdown::text::skip_boms(*previous)).first;
  markdown::Setup setup;
  setup.root = root;
  setup.base = base(id);
  if (setup.base) setup.title = markdown_title(id);
  // Maps are made by their first copy, so an id that has one is never empty.
  const markdown::Known known = copies.get(id);
  if (!known.empty()) setup.known = &known;
  setup.previous = previous;
  setup.keep = true;
  setup.pause = pause;
  auto disk = setup.base ? std::nullopt : assets_on_disk(doc, root);
  const model::Document& written = disk ? *disk : doc;
  markdown::Export out = cache ? markdown::write_file_with(written, front, setup, *cache, tokens)
                               : markdown::write_file_with(written, front, setup);
  Serialized result{std::move(out.text), std::move(out.copies)};
  if (previous && previous->starts_with(markdown::text::BOM)) result.text.insert(0, markdown::text::BOM);
  return result;
}

Result<Store::Composed> Store::compose(const std::string& id, const model::Document& doc,
                                       const markdown::BlockTokens* tokens, const docxml::KeptBlocks* blocks,
                                       const std::function<void()>& pause, const std::optional<std::string>* current) {
  if (blocks && markdown_file(id)) {
    model::Document whole = doc;
    markdown::BlockTokens owned;
    whole.blocks.reserve(blocks->tokens.size());
    owned.reserve(blocks->tokens.size());
    for (std::size_t i = 0; i < blocks->tokens.size(); ++i) {
      if (pause) pause();
      whole.blocks.push_back(blocks->block(i));
      owned.emplace_back(blocks->owner, blocks->tokens[i]);
    }
    return compose(id, whole, &owned, nullptr, pause, current);
  }
  Composed out;
  out.file = path(id);
  out.md = markdown_file(id);
  if (out.md) {
    out.base = base(id);
    out.title = markdown_title(id);
    if (current) {
      out.current = *current;
    } else {
      read_current(place_of(root, out.file, links_of(index, id) == Links::Follow), out.current, out.seen,
                   out.seen_at);
    }
    out.read = true;
  }
  KeptWrite* kept = (tokens && out.md) || blocks ? &kept_write(id) : nullptr;
  if (blocks) {
    // Library assets are written relative to the library, block by block.
    auto head = assets_on_disk(doc, root);
    docxml::KeptBlocks on_disk{blocks->tokens, blocks->owner, [&](std::size_t i) {
                                 model::Block b = blocks->block(i);
                                 block_assets_on_disk(b, root);
                                 return b;
                               },
                               pause};
    auto text = docxml::serialize_kept(head ? *head : doc, on_disk, *kept->parts);
    if (!text) return Error{detail::fill(kNotReadBack, {text.error()})};
    out.written = std::move(*text);
    return out;
  }
  out.next = serialize(id, doc, out.current, kept ? kept->cache.get() : nullptr, tokens, pause);
  // The file is replaced only by a text that opens again: read it back (a kept write read
  // back what it wrote afresh).
  if (!out.md) {
    if (auto again = docxml::parse(out.next.text); !again) return Error{detail::fill(kNotReadBack, {again.error()})};
  }
  return out;
}

Result<Meta> Store::save_now(const std::string& id, const model::Document& doc, const markdown::BlockTokens* tokens,
                             const docxml::KeptBlocks* blocks) {
  if (!valid_id(id)) return file_error(id, ENOENT);
  auto composed = compose(id, doc, tokens, blocks, {});
  if (!composed) return std::move(composed).error();
  return write_composed(id, doc, tokens, blocks, *composed);
}

Result<Meta> Store::write_composed(const std::string& id, const model::Document& doc,
                                   const markdown::BlockTokens* tokens, const docxml::KeptBlocks* blocks,
                                   Composed& composed) {
  last_written_.reset();
  const std::optional<Remembered> remembered = loaded.find(id);
  const bool outside = [&] {
    auto rec = index.find(id);
    return rec != index.end() && rec->second.path.has_value();
  }();
  const Result<Place> place = place_of(root, composed.file, outside);
  if (!composed.read && (composed.md || remembered)) {
    // The file as it is now, after every pause of the write: a change another program made
    // while the text was put together is a change like any other.
    std::optional<std::string> current;
    Node seen;
    std::int64_t seen_at = 0;
    read_current(place, current, seen, seen_at);
    if (composed.md && current != composed.current) {
      // The Markdown writer keeps lines of the file as it is.
      auto again = compose(id, doc, tokens, blocks, {}, &current);
      if (!again) return std::move(again).error();
      composed = std::move(*again);
    }
    composed.current = std::move(current);
    composed.seen = seen;
    composed.seen_at = seen_at;
    composed.read = true;
  }
  const bool md = composed.md;
  std::optional<std::string>& current = composed.current;
  const Serialized& next = composed.next;
  const std::shared_ptr<const std::string>& written = composed.written;
  KeptWrite* kept = (tokens && md) || blocks ? &kept_write(id) : nullptr;
  const std::string& text = composed.text();

  if (remembered) {
    if (!current) return Error{kUnreadable};
    if (!remembered->is(*current) && *current != text) return Error{outside ? kConflictFile : kConflictLocal};
  }

  std::optional<std::string> title;
  if (md) title = std::string(detail::trim(doc.title.text));

  bool unchanged = false;
  bool as_written = true;  // the file ends up holding what the writer put together
  if (md && current) {
    if (*current == next.text) {
      unchanged = true;
    } else if (!(kept && kept->text && *kept->text == *current)) {
      // The file read and written again. A file this store's last save left
      // is that text already (a write keeps a file that reads as the document
      // does), so only a file from elsewhere is read here.
      if (auto again = parse_doc(id, *current)) unchanged = serialize_with_copies(id, *again, current).text == next.text;
      as_written = !unchanged;
    }
  }

  if (!unchanged) {
    // The file is replaced only by a text that opens again.
    if (md && !valid_utf8(next.text)) return Error{detail::fill(kNotReadBack, {"invalid UTF-8"})};
    if (auto folder = base(id); folder && !next.copies.empty()) {
      // Beside the outside file, in its folder as the person reached it: nothing below that
      // folder is reached through a link.
      auto beside = Confined::open(*folder);
      if (!beside) return std::move(beside).error();
      for (const auto& [source, relative] : next.copies) {
        if (!safe_relative(relative) || !Confined::valid_path(relative))
          return Error{detail::fill(msg::kBadImageCopy.chinese, {relative})};
        auto there = beside->look(relative);
        if (!there) return std::move(there).error();
        if (!there->exists()) {
          if (const std::size_t slash = relative.rfind('/'); slash != std::string::npos) {
            if (auto st = beside->make_folder(std::string_view(relative).substr(0, slash)); !st)
              return std::move(st).error();
          }
          // read_file refuses anything but a regular file as the source.
          auto bytes = read_file(source, Links::Follow);
          if (!bytes) return std::move(bytes).error();
          if (auto st = beside->write(relative, *bytes); !st) return std::move(st).error();
        }
        copies.add(id, source, relative);
      }
    }
    if (!place) return place.error();
    // The last look at the file comes after the new text is on the device, just before it
    // replaces the file: a change made elsewhere at any moment before is a conflict.
    BeforeReplace check;
    if (remembered)
      check = [&]() -> Status {
        return still_as_read(*place, *current, composed.seen, composed.seen_at,
                             Error{outside ? kConflictFile : kConflictLocal});
      };
    Node written_node;
    if (auto st = place->dir.write(place->name, text, check, &written_node); !st) return std::move(st).error();
    last_written_.emplace(id,
                          Stamp{written_node.mtime_sec, written_node.mtime_nsec, written_node.size, written_node.ino});
  }

  if (unchanged)
    loaded.set(id, std::move(*current));
  else if (written)
    loaded.set(id, written);
  else
    loaded.set(id, next.text);
  if (kept) kept->text = as_written ? loaded.get(id) : nullptr;

  if (title && *title != markdown_title(id)) {
    if (auto st = retitle_markdown(id, *title); !st) return std::move(st).error();
  }

  auto [slot, inserted] = index.try_emplace(id, Meta::fresh(now()));
  slot->second.modified = now();
  Meta copy = slot->second;
  if (auto st = save_index(); !st) return std::move(st).error();
  return copy;
}

Result<Meta> Store::save_locked(const std::string& id, const model::Document& doc, const markdown::BlockTokens* tokens,
                                const docxml::KeptBlocks* blocks) {
  auto saved = [&]() -> Result<Meta> {
    if (!valid_id(id)) return file_error(id, ENOENT);
    // Put together before the lock is taken: the write gives way to input between blocks,
    // and a library write meanwhile need not wait for that.
    auto composed = compose(id, doc, tokens, blocks, blocks ? blocks->pause : std::function<void()>());
    if (!composed) return std::move(composed).error();
    auto lock = begin_write();
    if (!lock) return std::move(lock).error();
    // The index as it is now may place or name the file otherwise: put together again.
    if (path(id) != composed->file || markdown_file(id) != composed->md ||
        (composed->md && (base(id) != composed->base || markdown_title(id) != composed->title)))
      return save_now(id, doc, tokens, blocks);
    composed->read = false;
    return write_composed(id, doc, tokens, blocks, *composed);
  }();
  if (!saved) log_line("could not save " + path(id).native() + ": " + saved.message());
  return saved;
}

Result<Meta> Store::save(const std::string& id, const model::Document& doc, const markdown::BlockTokens* tokens) {
  return save_locked(id, doc, tokens, nullptr);
}

Result<Meta> Store::save(const std::string& id, const model::Document& head, const docxml::KeptBlocks& blocks) {
  return save_locked(id, head, nullptr, &blocks);
}

Status Store::retitle_markdown(const std::string& id, std::string_view title) {
  auto it = index.find(id);
  if (it == index.end() || !valid_id(id)) return {};
  Meta& rec = it->second;
  if (!rec.path) {
    rec.name = std::string(title);
    return {};
  }
  if (auto why = open_again(id)) return Error{*why};
  std::string cleaned(title);
  for (char& c : cleaned)
    if (c == '/' || c == ':' || c == '\\' || c == '\0') c = '_';
  std::string_view stem = detail::trim(cleaned);
  while (!stem.empty() && stem.front() == '.') stem.remove_prefix(1);
  if (stem.empty()) return {};

  fs::path old_path(*rec.path);
  const fs::path old_name = old_path.filename();
  auto parts = detail::split_name(old_name.native());
  std::string ext = parts.ext ? lossy_utf8(*parts.ext) : std::string("md");
  fs::path new_path = old_path;
  new_path.replace_filename(std::string(stem) + "." + ext);
  if (new_path == old_path) return {};

  std::error_code ec;
  auto status = fs::symlink_status(new_path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return file_error(new_path, ec.value());
  if (fs::exists(status)) return {};
  if (rename_no_replace(old_path, new_path) != 0) {
    if (errno == EEXIST) return {};
    return file_error(old_path, errno);
  }
  rec.path = lossy_utf8(new_path.native());
  // The person's file under its new name is still the one they chose.
  if (auto aside = chosen_.add(*rec.path)) warn(msg::kChosenSetAside, {aside->native()});
  return {};
}

}  // namespace store
