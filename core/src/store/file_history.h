#pragma once
// The record of file-level changes from which the application builds library
// undo and redo: the state of one entry, one change, and the recorder that
// collects the changes of one operation.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace store {

struct Entry;

namespace file_history {

struct FileState {
  std::string title;
  std::optional<std::string> parent;
  std::uint64_t order = 0;
  std::optional<std::uint64_t> root_order;
  bool folder = false;

  // From a listing row, without reading any file.
  static FileState of(const Entry& entry);

  bool operator==(const FileState&) const = default;
};

struct FileDelta {
  std::string id;
  std::optional<FileState> before;
  std::optional<FileState> after;

  bool operator==(const FileDelta&) const = default;
};

// The deltas recorded into one recorder, shared with the store.
struct DeltaList {
  std::mutex mutex;
  std::vector<FileDelta> deltas;
};

class FileChanges {
 public:
  FileChanges(std::shared_ptr<DeltaList> list, bool nested) : list(std::move(list)), nested(nested) {}

  // The merged changes (first before, last after per id; unchanged ones
  // dropped; sorted by id); empty for a nested recorder.
  static std::vector<FileDelta> take(FileChanges recorder);

  std::shared_ptr<DeltaList> list;
  bool nested = false;
};

}  // namespace file_history
}  // namespace store
