// Operations that stand whole: carrying out a plan of entry moves, the library's record of
// intent around it, and finishing at open what an interruption left half done.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "docxml/docxml.h"
#include "store/log.h"
#include "store/store.h"
#include "store/text_util.h"

namespace store {

namespace {

std::string doc_name(const std::string& id, bool markdown) { return id + (markdown ? ".md" : ".xml"); }

// Moves a document's file between "docs" and "trash": done when it is already there, never
// over another file, never through a link.
Status move_doc_file(const detail::Folder& from, const std::string& from_name, const detail::Folder& to,
                     const std::string& to_name, const Message& taken, const std::string& id) {
  Error check{""};
  const bool at_from = from.has(from_name, &check);
  if (!check.message.empty()) return check;
  const bool at_to = to.has(to_name, &check);
  if (!check.message.empty()) return check;
  if (!at_from) return at_to ? Status{} : Status{file_error(from / from_name, ENOENT)};
  if (at_to) return Error{detail::fill(taken.chinese, {id})};
  if (auto st = from.plain(from_name); !st) return st;
  detail::step();
  if (from.move_to(from_name, to, to_name) != 0) return file_error(from / from_name, errno);
  return {};
}

// Gives a native document's file the title (as plain text); nothing when it has it already.
Status retitle_file(const detail::Folder& docs, const std::string& name, const std::string& title) {
  auto bytes = docs.read_text(name);
  if (!bytes) return std::move(bytes).error();
  auto doc = docxml::parse(*bytes);
  if (!doc) return Error{doc.error()};
  doc->title = model::RichText::plain(title);
  std::string text = docxml::serialize(*doc);
  if (text == *bytes) return {};
  return docs.write(name, text);
}

const Message& resumed(std::string_view operation) {
  if (operation == "delete") return msg::kResumedDelete;
  if (operation == "restore") return msg::kResumedRestore;
  if (operation == "purge") return msg::kResumedPurge;
  if (operation == "undo") return msg::kResumedUndo;
  if (operation == "redo") return msg::kResumedRedo;
  if (operation == "import") return msg::kImportTakenBack;
  return msg::kResumedRollback;
}

}  // namespace

void Store::warn_once(const Message& message, std::initializer_list<std::string_view> fields) {
  std::string text = detail::fill(message.chinese, fields);
  if (!reported_.insert(text).second) return;
  log_message(message, fields);
  warnings.push_back(std::move(text));
}

void Store::warn(const Message& message, std::initializer_list<std::string_view> fields) {
  log_message(message, fields);
  warnings.push_back(detail::fill(message.chinese, fields));
}

Result<Store::Carried> Store::carry_out(const detail::Plan& plan) {
  Carried out;
  const bool uses_trash = !plan.to_trash.empty() || !plan.to_index.empty() || !plan.purge.empty();
  // The library's own folders, opened without following a link: every file below is one
  // name in one of them, so nothing a plan names moves anything through a link or outside.
  auto docs = detail::Folder::open(root, "docs", false);
  if (!docs) return std::move(docs).error();
  Result<detail::Folder> bin = detail::Folder();
  if (uses_trash) {
    bin = detail::Folder::open(root, "trash", !plan.to_trash.empty());
    if (!bin) return std::move(bin).error();
    if (writer_copy_ && !trash_fresh_) return Error{kTrashUnread};
  }
  std::unordered_set<std::string> failed;
  auto refuse = [&](const std::string& id, Error why) {
    failed.insert(id);
    out.refused.emplace_back(id, std::move(why));
  };

  // Where each entry is now, and whether it may go where the plan sends it. Nothing is
  // written until every entry is judged.
  for (const auto& [id, rec] : plan.to_trash) {
    const auto in_index = index.find(id);
    const auto in_trash = trash.find(id);
    const Meta& meta = in_index != index.end() ? in_index->second
                       : in_trash != trash.end() ? in_trash->second.meta
                                                 : rec.meta;
    // What sits in a folder or group that stays, stays with it.
    if ((rec.root && failed.contains(*rec.root)) || (meta.parent && failed.contains(*meta.parent))) {
      failed.insert(id);
      continue;
    }
    // Only a folder, which has no file, may have an id that names no file.
    if (!valid_id(id) && !(meta.folder && rec.meta.folder)) {
      refuse(id, file_error(id, ENOENT));
      continue;
    }
    const bool ours = in_trash != trash.end() && in_trash->second.deleted == rec.deleted &&
                      in_trash->second.root == rec.root;
    if (in_index != index.end() && in_trash != trash.end() && !ours) {
      refuse(id, Error{detail::fill(msg::kTrashTaken.chinese, {id})});
      continue;
    }
    if (in_trash != trash.end()) continue;  // under way: its file is in one place or the other
    if (!valid_id(id)) continue;            // a folder
    // Nothing goes into the trash over a file of its name there, a folder neither.
    const std::string name = doc_name(id, meta.markdown);
    Error check{""};
    if (bin->has(name, &check)) {
      refuse(id, Error{detail::fill(msg::kTrashTaken.chinese, {id})});
    } else if (!check.message.empty()) {
      refuse(id, check);
    } else if (meta.folder) {
      continue;
    } else if (auto st = docs->plain(name); !st) {
      refuse(id, st.error());
    } else if (!docs->has(name, &check)) {
      refuse(id, check.message.empty() ? file_error(*docs / name, ENOENT) : check);
    }
  }
  for (const auto& [id, meta] : plan.to_index) {
    if (meta.folder) continue;
    if (!valid_id(id)) {
      refuse(id, file_error(id, ENOENT));
      continue;
    }
    const auto in_trash = trash.find(id);
    if (in_trash == trash.end()) continue;
    const std::string from = doc_name(id, in_trash->second.meta.markdown);
    const std::string to = doc_name(id, meta.markdown);
    Error check{""};
    const bool at_from = bin->has(from, &check);
    const bool at_to = docs->has(to, &check);
    if (!check.message.empty())
      refuse(id, check);
    else if (at_from && at_to)
      refuse(id, Error{detail::fill(msg::kLibraryTaken.chinese, {id})});
    else if (!at_from && !at_to)
      refuse(id, file_error(*bin / from, ENOENT));
    else if (auto st = bin->plain(from); !st)
      refuse(id, st.error());
  }
  for (const auto& id : plan.purge) {
    if (!valid_id(id)) continue;
    const auto in_trash = trash.find(id);
    if (auto st = bin->plain(doc_name(id, in_trash != trash.end() && in_trash->second.meta.markdown)); !st)
      refuse(id, st.error());
  }
  for (const auto& [id, title] : plan.titles) {
    if (!valid_id(id))
      refuse(id, file_error(id, ENOENT));
    else if (auto st = docs->plain(doc_name(id, false)); !st)
      refuse(id, st.error());
  }

  // The trash records of what goes there, before any file moves.
  const TrashIndex trash_before = trash;
  bool trash_grew = false;
  for (const auto& [id, rec] : plan.to_trash) {
    if (failed.contains(id)) continue;
    if (auto it = index.find(id); it != index.end()) {
      trash[id] = Trashed{it->second, rec.deleted, rec.root};
      trash_grew = true;
    } else if (trash.try_emplace(id, rec).second) {
      trash_grew = true;
    }
  }
  if (trash_grew) {
    if (auto st = save_trash(); !st) {
      trash = trash_before;
      return std::move(st).error();
    }
  }
  // The records of what comes back, before its files move.
  std::unordered_set<std::string> had;
  bool index_grew = false;
  for (const auto& [id, meta] : plan.to_index) {
    if (failed.contains(id)) continue;
    auto [it, added] = index.try_emplace(id, meta);
    if (!added) {
      had.insert(id);
      if (it->second == meta) continue;
      it->second = meta;
    }
    index_grew = true;
  }
  if (index_grew) {
    if (auto st = save_index(); !st) {
      for (const auto& [id, meta] : plan.to_index)
        if (!failed.contains(id) && !had.contains(id)) index.erase(id);
      if (trash_grew) {
        trash = trash_before;
        (void)save_trash();
      }
      reread_index();
      return std::move(st).error();
    }
  }

  // The files: each one name in "docs" or "trash", never an id that names no file.
  for (const auto& [id, rec] : plan.to_trash) {
    if (failed.contains(id)) continue;
    const Meta& meta = trash.at(id).meta;
    if (meta.folder) continue;
    if (!valid_id(id)) {
      refuse(id, file_error(id, ENOENT));
      continue;
    }
    const std::string name = doc_name(id, meta.markdown);
    if (auto st = move_doc_file(*docs, name, *bin, name, msg::kTrashTaken, id); !st) refuse(id, st.error());
  }
  for (const auto& [id, meta] : plan.to_index) {
    if (failed.contains(id) || meta.folder || !valid_id(id)) continue;
    const auto in_trash = trash.find(id);
    const std::string from = doc_name(id, in_trash != trash.end() ? in_trash->second.meta.markdown : meta.markdown);
    const std::string to = doc_name(id, meta.markdown);
    if (auto st = move_doc_file(*bin, from, *docs, to, msg::kLibraryTaken, id); !st) refuse(id, st.error());
  }
  for (const auto& id : plan.purge) {
    if (failed.contains(id) || !valid_id(id)) continue;
    const auto in_trash = trash.find(id);
    const bool md = in_trash != trash.end() && in_trash->second.meta.markdown;
    if (auto st = bin->remove(doc_name(id, md)); !st) refuse(id, st.error());
  }
  for (const auto& [id, title] : plan.titles) {
    if (failed.contains(id)) continue;
    if (auto st = retitle_file(*docs, doc_name(id, false), title); !st) refuse(id, st.error());
  }
  if (plan.created.size() <= 64) {
    for (const auto& id : plan.created) {
      if (!valid_id(id)) continue;
      for (bool md : {false, true}) (void)docs->remove(doc_name(id, md));
    }
  } else {
    // Many entries are found in one reading of the folder, not looked up one by one.
    std::unordered_set<std::string_view> made(plan.created.begin(), plan.created.end());
    for (const auto& name : docs->names()) {
      auto parts = detail::split_name(name);
      if (parts.stem && parts.ext && (*parts.ext == "xml" || *parts.ext == "md") && made.contains(*parts.stem))
        (void)docs->remove(name);
    }
  }

  // The moves last before the index files say where the entries are and the record of intent
  // is emptied: both folders on the device first (a file system that does not keep its
  // changes in order could otherwise lose a move whose record is gone).
  if (auto st = docs->sync(); !st) out.synced = std::move(st);
  if (uses_trash && out.synced) {
    if (auto st = bin->sync(); !st) out.synced = std::move(st);
  }

  // The records of what went and of what stayed.
  bool index_changed = false, trash_changed = false;
  for (const auto& [id, rec] : plan.to_trash) {
    if (!failed.contains(id)) {
      index_changed |= index.erase(id) > 0;
      continue;
    }
    // A record this plan put in the trash for an entry that stayed goes again.
    auto it = trash.find(id);
    if (it != trash.end() && it->second.deleted == rec.deleted && it->second.root == rec.root) {
      trash.erase(it);
      trash_changed = true;
    }
  }
  for (const auto& [id, meta] : plan.to_index) {
    if (!failed.contains(id)) {
      trash_changed |= trash.erase(id) > 0;
    } else if (!had.contains(id) && index_grew) {
      index_changed |= index.erase(id) > 0;
    }
  }
  for (const auto& id : plan.purge)
    if (!failed.contains(id)) trash_changed |= trash.erase(id) > 0;
  for (const auto& id : plan.created) index_changed |= index.erase(id) > 0;
  if (index_changed) out.index_saved = save_index();
  if (trash_changed) out.trash_saved = save_trash();
  for (const auto& [id, title] : plan.titles) list_cache.erase(id);
  return out;
}

std::uint64_t Store::intent_bound() const {
  // A record names each entry of the index and of the trash a few times at most (with its
  // record, its title); an import's entries, made one at a time, take a line each.
  std::uint64_t records = 0;
  for (const fs::path& file : {index_file(), trash_file()}) {
    struct stat st;
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      records += std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), kIndexBound);
  }
  return kIntentBase + 4 * records;
}

namespace {

// The first few items of a list and how many more there are, as one text.
std::string a_few(const std::vector<std::string>& items) {
  constexpr std::size_t kShown = 5;
  std::string joined;
  for (std::size_t i = 0; i < items.size() && i < kShown; ++i) joined += (joined.empty() ? "" : "；") + items[i];
  if (items.size() <= kShown) return joined;
  return detail::fill(msg::kAndMore.chinese, {joined, std::to_string(items.size() - kShown)});
}

}  // namespace

bool Store::set_intent_aside(detail::IntentFile& file, const detail::IntentRead& read) {
  using Kind = detail::IntentRead::Kind;
  const fs::path record = root / detail::kIntentFile;
  auto aside = file.set_aside();
  if (!aside) {
    log_line("could not set aside the record of intent " + record.native() + ": " + aside.message());
    warn(msg::kResumeIncomplete, {aside.message()});
    return false;
  }
  const std::string name = aside->filename().native();
  const Message& said = read.kind == Kind::Unfinished ? msg::kIntentUnfinished
                        : read.kind == Kind::TooLarge ? msg::kIntentTooLarge
                        : read.kind == Kind::Outside  ? msg::kIntentOutside
                                                      : msg::kIntentDamaged;
  const std::string named = a_few(read.named);
  // The person reads the file's name; the log has its path.
  if (read.kind == Kind::Outside) {
    warnings.push_back(detail::fill(said.chinese, {name, named}));
    log_message(said, {aside->native(), named});
  } else {
    warnings.push_back(detail::fill(said.chinese, {name}));
    log_message(said, {aside->native()});
  }
  return true;
}

Result<detail::IntentFile> Store::take_intent() {
  // A library of a newer program gets no record either.
  if (auto st = check_format(); !st) return std::move(st).error();
  for (int tries = 0;; ++tries) {
    std::vector<fs::path> aside;
    auto taken = detail::IntentFile::take(root, true, true, &aside);
    for (const fs::path& p : aside) warn(msg::kOwnFileSetAside, {(root / detail::kIntentFile).native(), p.native()});
    if (!taken) return std::move(taken).error();
    detail::IntentFile file = std::move(**taken);
    auto left = file.read(intent_bound());
    if (!left) return std::move(left).error();
    if (left->kind == detail::IntentRead::Kind::Empty) return file;
    if (left->kind == detail::IntentRead::Kind::Plan) {
      // A process that died while this store ran left it.
      auto lock = begin_write();
      if (!lock) return std::move(lock).error();
      finish_interrupted(file, left->plan);
      return file;
    }
    // Never carried out: set aside, and a fresh record taken.
    if (!set_intent_aside(file, *left) || tries > 0) return Error{warnings.back()};
  }
}

void Store::finish_interrupted(detail::IntentFile& file, const detail::Plan& plan) {
  auto carried = carry_out(plan);
  std::vector<std::string> problems;
  if (!carried) {
    problems.push_back(carried.message());
  } else {
    for (const auto& [id, why] : carried->refused) problems.push_back(id + ": " + why.message);
    if (!carried->synced) problems.push_back(carried->synced.message());
    if (!carried->index_saved) problems.push_back(carried->index_saved.message());
    if (!carried->trash_saved) problems.push_back(carried->trash_saved.message());
  }
  if (problems.empty())
    warn(resumed(plan.operation), {});
  else
    warn(msg::kResumeIncomplete, {a_few(problems)});
  // Entries that could not go stay whole where they were; a record whose writes failed is
  // kept for the next open to try again.
  if (carried && carried->synced && carried->index_saved && carried->trash_saved) {
    if (auto st = file.clear(); !st) log_line("could not empty the record of intent: " + st.message());
  }
}

void Store::recover_interrupted() {
  std::vector<fs::path> aside;
  auto taken = detail::IntentFile::take(root, false, false, &aside);
  for (const fs::path& p : aside) warn(msg::kOwnFileSetAside, {(root / detail::kIntentFile).native(), p.native()});
  if (!taken) {
    // Another process's operation is under way: it is its own to finish.
    if (!detail::intent_busy(taken.error())) warn(msg::kResumeIncomplete, {taken.message()});
    return;
  }
  if (!*taken) return;
  auto read = (*taken)->read(intent_bound());
  if (!read) {
    warn(msg::kResumeIncomplete, {read.message()});
    return;
  }
  if (read->kind == detail::IntentRead::Kind::Empty) return;
  if (read->kind != detail::IntentRead::Kind::Plan) {
    (void)set_intent_aside(**taken, *read);
    return;
  }
  auto lock = begin_write();
  if (!lock) {
    warn(msg::kResumeIncomplete, {lock.message()});
    return;
  }
  finish_interrupted(**taken, read->plan);
}

Status Store::begin_import() {
  auto file = take_intent();
  if (!file) return std::move(file).error();
  detail::Plan plan;
  plan.operation = "import";
  if (auto st = file->write(plan); !st) return st;
  importing_ = std::make_shared<detail::IntentFile>(std::move(*file));
  return {};
}

void Store::end_import() {
  if (!importing_) return;
  if (auto st = importing_->clear(); !st) log_line("could not empty the record of intent: " + st.message());
  importing_.reset();
}

Status Store::note_created(const std::string& id) {
  if (!importing_) return {};
  return importing_->add_created(id);
}

}  // namespace store
