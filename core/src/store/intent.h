#pragma once
// The record of a library operation's intent: what an operation that moves files (a delete,
// a restore, a purge, library undo and redo) is about to do, written to the library's
// ".intent" file before its first file moves and emptied once its last write is done. An
// operation cut short (the program killed) leaves it behind, and the next open carries the
// operation out whole. An import notes each entry before making it; one cut short is taken
// out again whole.
//
// The file is also the operation's lock: the running operation holds an exclusive advisory
// lock on it, which the kernel drops when the process dies, so a record whose lock can be
// taken belongs to nobody any more.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/confined.h"
#include "store/records.h"
#include "store/result.h"

namespace store::detail {

namespace fs = std::filesystem;

inline constexpr std::string_view kIntentFile = ".intent";

// What an operation does to entries. Every step can be carried out again from any point
// it reached: a record is set (not changed from what it was), a file is moved only while it
// is still where it was.
struct Plan {
  // "delete", "restore", "purge", "undo", "redo", "rollback" (a failed undo or redo taken
  // back) or "import".
  std::string operation;
  // Entries that go into the trash, in order (a group's top before its members): the record
  // each gets there. An entry whose group top or folder stays where it was stays too.
  std::vector<std::pair<std::string, Trashed>> to_trash;
  // Entries whose index record becomes this one: back from the trash, moved or retitled.
  std::vector<std::pair<std::string, Meta>> to_index;
  // Entries of the trash removed for good.
  std::vector<std::string> purge;
  // Native documents whose file takes this title.
  std::vector<std::pair<std::string, std::string>> titles;
  // What an import has made so far (noted one at a time); taken out again at recovery.
  std::vector<std::string> created;

  bool empty() const {
    return to_trash.empty() && to_index.empty() && purge.empty() && titles.empty() && created.empty();
  }
  bool operator==(const Plan&) const = default;
};

// The file's text of a plan, and back. A text that was cut short while being written (its
// end line missing) reads as no plan: nothing had moved yet. Created entries follow the plan
// a line each; a last line cut short is left out (its entry was not made yet).
std::string plan_text(const Plan& plan);
std::optional<Plan> read_plan(std::string_view text);

// What a record's text holds. Every id it names is checked as it is read, in every field, as
// the index's are: a document's id names one file of "docs" or "trash" (store::valid_id); only
// a folder, which has no file, may have another. A plan naming any other is never carried out.
struct IntentRead {
  enum class Kind {
    Empty,       // no operation under way
    Plan,        // `plan`
    Unfinished,  // cut short while it was written: nothing had moved yet
    Damaged,     // not a record the program writes
    Outside,     // names ids that are no file of the library: `named`, in the order met
    TooLarge,    // larger than any real operation's record (IntentFile::read), not read
  };
  Kind kind = Kind::Empty;
  Plan plan;
  std::vector<std::string> named;
};
IntentRead read_intent(std::string_view text);

// The ".intent" file of a library, open and locked: only ever a regular file with one name
// (Confined::hold), so nothing is written through a link or into another file.
class IntentFile {
 public:
  IntentFile(IntentFile&&) noexcept = default;
  IntentFile& operator=(IntentFile&&) noexcept = default;
  IntentFile(const IntentFile&) = delete;
  IntentFile& operator=(const IntentFile&) = delete;

  // Opens the library's record (making it when `create`) and takes its lock, waiting up to
  // lock_wait() when `wait`, else not at all. None when there is no record and `create` is
  // false. The error of a record another operation holds says so. Whatever stood at the name
  // but a plain file of its own (a link, a pipe, a folder, a file with another name) is set
  // aside, the name itself; its new path goes to `*set_aside` when given.
  static Result<std::optional<IntentFile>> take(const fs::path& root, bool create, bool wait,
                                                std::vector<fs::path>* set_aside = nullptr);

  // The record as it stands, read only up to `bound` bytes (a larger one is TooLarge).
  Result<IntentRead> read(std::uint64_t bound) const;
  // Renames the record aside (".intent.corrupt-" and the time), to be kept and never carried
  // out; returns its new path. The lock stays with this opening until it is dropped.
  Result<fs::path> set_aside();
  // Replaces the record, on the device before it returns.
  Status write(const Plan& plan);
  // Adds one created entry to an import's record, on the device before it returns.
  Status add_created(std::string_view id);
  // Empties the record: the operation is over.
  Status clear();

 private:
  IntentFile(Confined dir, Held held) : dir_(std::move(dir)), held_(std::move(held)), made_(held_.made()) {}
  Status sync_folder();
  Confined dir_;
  Held held_;
  bool made_ = false;  // this opening made the file: its folder is flushed at the first write
  std::uint64_t size_ = 0;
};

// Whether a record another running operation holds made take() fail.
bool intent_busy(const Error& error);

}  // namespace store::detail
