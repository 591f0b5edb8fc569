// Copying a document, or a folder with everything below it, inside the library.
#include <map>

#include "base/localize.h"
#include "library/tree.h"
#include "workspace/workspace.h"

namespace app {

namespace {

// The suffix brings its own leading space, so a copy of "Plan" is named "Plan 副本" where the text
// is not translated. Nothing here looks for an earlier suffix, so copying that copy appends it
// once more.
std::string copy_name(std::string_view title) {
  return settings::display_title(std::string(title)) + settings::localized(" 副本");
}

}  // namespace

// The open document is taken from the editor, so what the user sees is what gets returned; any
// other one is loaded from the store. A failed load gives nullopt and drops the store's message,
// which is why copy_doc loads closed documents itself when it wants to show the reason.
std::optional<model::Document> Workspace::doc_of(const std::string& id, Cx& cx) {
  if (library_.open_id && *library_.open_id == id) {
    flush(cx);
    if (!pages_.editor) return std::nullopt;
    return pages_.editor->read(cx.app()).engine().document();
  }
  auto loaded = library_.store.load(id);
  if (!loaded) return std::nullopt;
  return std::move(loaded).value();
}

// Returns the id of the copy, for a folder the id of its new top folder, or nullopt when there is
// nothing to open. A folder is rebuilt entry by entry; a document is copied on its own with a new
// title.
std::optional<std::string> Workspace::copy_doc(const std::string& id, Cx& cx) {
  const store::Entry* source = library_.entry(id);
  if (source && source->meta.folder) {
    // The loop relies on a folder coming before what lies in it. A child met before its folder was
    // copied would not find it in the map below and would be filed under the original folder.
    const std::vector<std::string> ids = tree::Tree(library_.listing).subtree(id);
    // From the id of each original to the id of its copy.
    std::map<std::string, std::string> made;
    std::optional<std::string> error;
    for (const std::string& sub : ids) {
      const store::Entry* e = library_.entry(sub);
      if (!e) continue;
      std::optional<std::string> parent;
      if (e->meta.parent) {
        auto it = made.find(*e->meta.parent);
        // Say folder A lies in P and holds B. P is not copied, so the copy of A goes into P beside
        // the original; A is in the map by the time B is reached, so the copy of B goes into the
        // copy of A.
        parent = it != made.end() ? it->second : *e->meta.parent;
      }
      if (!e->meta.folder) {
        auto loaded = library_.store.load(sub);
        if (!loaded) {
          error = loaded.message();
          break;
        }
        auto created = library_.store.create_from(loaded.value());
        if (!created) {
          error = created.message();
          break;
        }
        if (auto moved = library_.store.set_parent(created.value(), parent); !moved) {
          error = moved.message();
          break;
        }
        if (auto sized = library_.store.set_width(created.value(), e->meta.width); !sized) {
          error = sized.message();
          break;
        }
        made[sub] = created.value();
      } else {
        // Only the folder the user chose gets the suffix; folders below it keep their titles.
        const std::string name = sub == id ? copy_name(e->title) : e->title;
        auto created = library_.store.create_folder(name, parent);
        if (!created) {
          error = created.message();
          break;
        }
        made[sub] = created.value();
      }
    }
    // The first failure ended the loop. Copies made before it are not removed here, and the caller
    // gets no id.
    if (error) {
      show_toast_kind(ui::ToastKind::Error, settings::diagnostic(*error), cx);
      return std::nullopt;
    }
    auto top = made.find(id);
    if (top == made.end()) return std::nullopt;
    return top->second;
  }

  std::optional<model::Document> doc;
  if (library_.open_id && *library_.open_id == id) {
    doc = doc_of(id, cx);
    if (!doc) return std::nullopt;
  } else if (auto loaded = library_.store.load(id)) {
    doc = std::move(loaded).value();
  } else {
    show_toast_kind(ui::ToastKind::Error, fmt_failure(settings::label("无法读取要复制的文档："), loaded.message()), cx);
    return std::nullopt;
  }
  const std::string title = copy_name(doc->title.plain_text());
  // The new title is written into the document because the create calls below take no separate
  // title.
  doc->title = model::RichText::plain(title);
  const store::PageWidth width = source ? source->meta.width : store::PageWidth::Standard;
  // A Markdown source stays Markdown, and its front matter is fetched from the store and handed
  // over beside the document.
  auto created = library_.store.is_markdown(id)
                     ? library_.store.create_markdown(*doc, library_.store.front_matter_of(id))
                     : library_.store.create_from(*doc);
  if (!created) {
    const std::string text = std::string(settings::localized("创建副本失败：")) +
                             settings::diagnostic(created.message());
    saving_.save_status = SaveStatus::failed(text);
    show_toast_kind(ui::ToastKind::Error, text, cx);
    return std::nullopt;
  }
  const std::string copy = created.value();
  // The copy exists from here on: a record that could not be written is said, and the copy
  // stays where the store left it.
  if (auto sized = library_.store.set_width(copy, width); !sized)
    show_toast_kind(ui::ToastKind::Error, fmt_failure(settings::label("副本已创建，但页面宽度未能保存："), sized.message()),
                    cx);
  // The listing entry may have moved while the document was saved above.
  if (const store::Entry* e = library_.entry(id); e && !e->meta.path && e->meta.parent) {
    // Reached only for an entry without a path of its own that lies in a folder; other copies stay
    // where the create call put them.
    if (auto moved = library_.store.set_parent(copy, e->meta.parent); !moved)
      show_toast_kind(ui::ToastKind::Error,
                      fmt_failure(settings::label("副本已创建，但未能放进原文件夹："), moved.message()), cx);
  }
  return copy;
}

void Workspace::duplicate_doc(const std::string& id, gui::Window& window, Cx& cx) {
  // The closure holds the id by value and repeats the whole call, so nothing below may run before
  // this check.
  if (wait_for_library([id](Workspace& ws, gui::Window& w, Cx& c) { ws.duplicate_doc(id, w, c); }, cx)) return;
  // Saved before recording, so that undoing the copy leaves the saved edits alone.
  if (library_.open_id && *library_.open_id == id) flush(cx);
  // Recording has to begin before copy_doc writes anything and end after it, so that the record
  // covers the new files.
  auto recorder = library_.store.track_file_changes();
  menus_.close_menus();
  cx.notify();
  if (auto copy = copy_doc(id, cx)) {
    list_rows({*copy}, cx);
    try_open(*copy, window, cx);
  }
  // This runs even when copy_doc returned nothing, because a folder copy that broke off may
  // already have created some entries.
  library_.push_file_record(store::file_history::FileChanges::take(std::move(recorder)),
                            settings::localized("创建副本"));
  cx.notify();
}

}  // namespace app
