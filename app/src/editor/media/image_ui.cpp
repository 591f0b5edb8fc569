/*
 * Turns a block's source into a local file or a download state, and its stored and natural sizes
 * into a display size. Nothing is fetched here: resolve only adds a queue entry to the state that
 * it shares with the downloader. The size cache serves both jobs, since a path that dims has
 * looked up counts as a file without another disk check.
 */
#include "editor/media/image_ui.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/library_files.h"
#include "base/sniff.h"
#include "prefs/prefs.h"
#include "store/paths.h"
#include "store/store.h"
#include "editor/view/editor.h"

namespace editor::image {

Geometry geometry(std::optional<float> width, std::optional<float> height, const std::optional<Crop>& crop,
                  std::optional<std::pair<float, float>> natural, float available) {
  Geometry g;
  g.crop = valid_crop(crop).value_or(Crop{0, 0, 1, 1});
  g.available = available;
  const float fw = g.crop[2] - g.crop[0], fh = g.crop[3] - g.crop[1];
  float w = 480, h = 270;
  const bool known = natural && natural->first > 0 && natural->second > 0;
  const float cw = known ? natural->first * fw : 0, ch = known ? natural->second * fh : 0;
  if (width && *width > 0 && height && *height > 0) {
    w = *width;
    h = *height;
  } else if (width && *width > 0 && known) {
    w = *width;
    h = *width * ch / cw;
  } else if (known) {
    w = cw;
    h = ch;
  }
  // The width is limited first and the height follows at the same ratio: 1200 × 600 with 800
  // available becomes 800 × 400. If the crop keeps half the width, full_width is then 1600.
  g.width = std::min(std::max(w, 32.f), std::max(available, 32.f));
  g.height = h * g.width / w;
  g.full_width = g.width / fw;
  g.full_height = g.height / fh;
  return g;
}

const std::filesystem::path& ImageUi::remote() const {
  if (remote_dir.empty()) remote_dir = assets_dir() / "remote";
  return remote_dir;
}

std::optional<std::pair<float, float>> ImageUi::dims(const std::filesystem::path& path) const {
  auto key = path.string();
  if (auto it = dims_cache.find(key); it != dims_cache.end()) return it->second;
  std::optional<std::pair<float, float>> out;
  if (auto h = sniff_file(path)) out = std::pair{float(h->width), float(h->height)};
  dims_cache.emplace(std::move(key), out);
  return out;
}

namespace {

bool on_disk(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

// lstat looks at the link itself, so a link whose target is gone, which on_disk reports as absent,
// is still found.
bool is_link(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

Resolved ImageUi::resolve(const std::string& source) const {
  using K = Resolved::Kind;
  if (!source.starts_with("http://") && !source.starts_with("https://")) {
    auto path = store::image_path_in(store::Store::root_dir(), source);
    if (!path) return {K::Failed, {}};
    if (dims_cache.contains(path->string()) || on_disk(*path)) return {K::File, *path};
    return {K::Missing, {}};
  }
  auto state = remote_downloads.find(source);
  // A recorded failure is tested before the disk and the queue, so the source stays failed until
  // its entry changes.
  if (state != remote_downloads.end() && state->second == Remote::Failed) return {K::Failed, {}};
  std::filesystem::path local = remote() / remote_name(source);
  if (dims_cache.contains(local.string())) return {K::File, local};
  // The cached copy is the library's own file, never a link or anything else put in its
  // place: that is not shown (and not fetched over).
  if (on_disk(local) || is_link(local)) {
    auto found = library_files::find(local);
    if (found && found->node.kind == store::Kind::File) return {K::File, local};
    return {K::Failed, {}};
  }
  if (settings::prefs().remote_images || retry_at.contains(source)) {
    // Runs on every draw, so an entry already queued or running must be left as it is.
    remote_downloads.try_emplace(source, Remote::Queued);
    return {K::Downloading, {}};
  }
  return {K::NotDownloaded, {}};
}

ImageUi& ui(view::Editor& e) { return e.slot<ImageUi>(); }
const ImageUi& ui(const view::Editor& e) { return e.slot<ImageUi>(); }

}  // namespace editor::image
