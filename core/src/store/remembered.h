#pragma once
// What a store remembers about the files of the documents it edits: the text
// each file had when it was loaded for editing or last saved (the conflict
// check compares against it) and the image copies placed beside Markdown
// files. A store and the save writer made from it (which saves on another
// thread) share one record, so both see every change at once. Readers get
// a text they share or a copy, never a reference into the record: the save
// thread may replace an entry at any time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "markdown/markdown.h"
#include "model/rich_text.h"

namespace store {

// What is remembered of one file's text: the text, or for a long native text
// read for editing its length and a hash keyed for this process alone (the
// text would double what the open document costs), with the title it held.
struct Remembered {
  std::shared_ptr<const std::string> text;  // null when only the hash is kept
  std::size_t size = 0;
  std::uint64_t hash = 0;
  model::RichText title;  // with the hash only

  // Whether `t` is the remembered text.
  bool is(std::string_view t) const { return text ? *text == t : t.size() == size && hash_of(t) == hash; }
  static std::uint64_t hash_of(std::string_view t);
};

// Native texts from this size on are remembered by their hash when read for editing.
inline constexpr std::size_t kRememberHashFrom = 4u << 20;

// The text remembered by its hash, with the title it holds.
Remembered hashed_text(std::string_view text, model::RichText title);

// Document id -> the text its file had when loaded for editing or last saved.
// Copies share the record.
class LoadedTexts {
 public:
  // The remembered text; null when none, or only its hash, is remembered.
  std::shared_ptr<const std::string> get(const std::string& id) const {
    std::lock_guard lock(s_->mu);
    auto it = s_->map.find(id);
    return it == s_->map.end() ? nullptr : it->second.text;
  }
  // What is remembered, if anything.
  std::optional<Remembered> find(const std::string& id) const {
    std::lock_guard lock(s_->mu);
    auto it = s_->map.find(id);
    if (it == s_->map.end()) return std::nullopt;
    return it->second;
  }
  void set(const std::string& id, std::string text) { set(id, std::make_shared<const std::string>(std::move(text))); }
  void set(const std::string& id, std::shared_ptr<const std::string> text) {
    Remembered r;
    r.size = text ? text->size() : 0;
    r.text = std::move(text);
    set(id, std::move(r));
  }
  void set(const std::string& id, Remembered r) {
    std::lock_guard lock(s_->mu);
    s_->map[id] = std::move(r);
  }
  void erase(const std::string& id) {
    std::lock_guard lock(s_->mu);
    s_->map.erase(id);
  }
  std::size_t count(const std::string& id) const {
    std::lock_guard lock(s_->mu);
    return s_->map.count(id);
  }

 private:
  struct Shared {
    mutable std::mutex mu;
    std::unordered_map<std::string, Remembered> map;
  };
  std::shared_ptr<Shared> s_ = std::make_shared<Shared>();
};

// Document id -> (source path -> path relative to the document's folder): the
// images already copied beside an outside Markdown file. Copies share the record.
class ImageCopies {
 public:
  // A copy of the id's map (empty when there is none).
  markdown::Known get(const std::string& id) const {
    std::lock_guard lock(s_->mu);
    auto it = s_->map.find(id);
    return it == s_->map.end() ? markdown::Known{} : it->second;
  }
  bool contains(const std::string& id) const {
    std::lock_guard lock(s_->mu);
    return s_->map.contains(id);
  }
  void add(const std::string& id, const std::string& source, const std::string& relative) {
    std::lock_guard lock(s_->mu);
    s_->map[id][source] = relative;
  }

 private:
  struct Shared {
    mutable std::mutex mu;
    std::unordered_map<std::string, markdown::Known> map;
  };
  std::shared_ptr<Shared> s_ = std::make_shared<Shared>();
};

}  // namespace store
