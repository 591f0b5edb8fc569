/*
 * Works out what a file drag contains, which papers a folder card shows, and how that card moves
 * from frame to frame. The kinds of dragged paths are counted once when the record is made, and
 * the overlay text and the importable check rest on those counts. For a card, the caller picks its
 * papers first and passes their ids to the frame step, which advances the folder's springs in
 * `HomeFolders::fx` and turns them into positions. Hover, the card drag and the file drag all feed
 * the same springs.
 */
#include "base/localize.h"
#include "home/folders.h"

#include <QString>
#include <algorithm>
#include <system_error>


namespace home_folder {

namespace {

enum class PathKind : uint8_t { Folder, Markdown, Xml, Other };

// Only A to Z change, so the bytes of UTF-8 characters pass through untouched.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Directories go first whatever their name, and a path that cannot be queried is judged by
// extension. The accepted extensions must match those in drag.cpp: the counts made here decide
// whether a drop goes ahead, the tests there decide what it imports.
PathKind classify(const std::filesystem::path& p) {
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) return PathKind::Folder;
  std::string ext = p.extension().string();
  if (!ext.empty()) ext = lower_ascii(ext.substr(1));
  if (ext == "md" || ext == "markdown" || ext == "mdown") return PathKind::Markdown;
  if (ext == "xml") return PathKind::Xml;
  return PathKind::Other;
}

// Slot rows of the sheets: x0, y0, a0, xe, ye, ae, xo, yo, ao.
constexpr float CARD_SLOTS[3][9] = {
    {0, 0.16f, 0, 0, -0.07f, 0, 0, -0.03f, 0},
    {0.03f, 0.135f, 2.5f, 0.03f, -0.055f, 2.0f, 0.01f, -0.02f, 1.5f},
    {-0.035f, 0.115f, -3.0f, -0.03f, -0.05f, -2.5f, -0.01f, -0.02f, -1.5f},
};

constexpr float DEG = 3.14159265358979f / 180.0f;

}  // namespace

double seconds(gui::Instant from, gui::Instant to) { return std::chrono::duration<double>(to - from).count(); }

// Queries the disk for each path, which is why the counts are stored and not worked out again per
// frame.
FileDrop FileDrop::make(std::vector<std::filesystem::path> paths, gui::Instant now) {
  FileDrop d;
  for (const auto& p : paths) {
    switch (classify(p)) {
      case PathKind::Folder:
        ++d.folders;
        break;
      case PathKind::Markdown:
        ++d.markdown;
        break;
      case PathKind::Xml:
        ++d.xml;
        break;
      case PathKind::Other:
        ++d.other;
        break;
    }
  }
  d.paths = std::move(paths);
  d.started = now;
  return d;
}

std::string FileDrop::summary() const {
  std::vector<std::string> parts;
  auto add = [&](uint64_t n, std::string_view pattern) {
    if (n == 0) return;
    parts.push_back(settings::counted(n, pattern));
  };
  add(markdown, "{} 个 Markdown 文件");
  add(xml, "{} 个 DocxXML 文件");
  add(folders, "{} 个文件夹");
  // Skipped files are mentioned only beside something importable; a drag of unsupported files
  // alone gives an empty summary.
  if (!parts.empty()) add(other, "{} 个不支持的文件会被跳过");
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? " · " : "") + parts[i];
  return out;
}

// Picks one path to stand for the whole drag: Markdown before XML, and a folder only when neither
// is present.
std::string FileDrop::representative() const {
  if (paths.empty()) return {};
  const std::filesystem::path* pick = nullptr;
  auto first_of = [&](PathKind kind) -> const std::filesystem::path* {
    for (const auto& p : paths)
      if (classify(p) == kind) return &p;
    return nullptr;
  };
  if (markdown == 0 && xml == 0)
    pick = first_of(PathKind::Folder);
  else if (markdown > 0)
    pick = first_of(PathKind::Markdown);
  else
    pick = first_of(PathKind::Xml);
  // Nothing matched, for instance when only unsupported files are dragged.
  if (!pick) pick = &paths.front();
  std::filesystem::path p = *pick;
  // A path ending in a separator has no filename: "/a/notes/" is first reduced to "/a/notes" and
  // then gives "notes".
  if (!p.has_filename()) p = p.parent_path();
  const std::string name = p.filename().string();
  // The round trip through QString replaces invalid UTF-8, so the result can be shown as text.
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toStdString();
}

// The result points into `listing`, which must outlive it and stay unchanged.
Papers folder_papers(const std::vector<store::Entry>& listing, const std::string& folder,
                     const std::optional<std::string>& front) {
  Papers out;
  home::EntryRefs kids;
  for (const store::Entry& e : listing)
    if (e.meta.parent && *e.meta.parent == folder) kids.push_back(&e);
  // Counted before the cut to three, so it covers all direct children.
  out.count = kids.size();
  auto key = [](const store::Entry* e) { return std::max(e->meta.modified, e->meta.opened); };
  // The requested front document comes first, then the most recently modified or opened; ties keep
  // the listing's order.
  std::stable_sort(kids.begin(), kids.end(), [&](const store::Entry* a, const store::Entry* b) {
    const bool fa = front && a->id == *front, fb = front && b->id == *front;
    if (fa != fb) return fa;
    return key(a) > key(b);
  });
  if (kids.size() > 3) kids.resize(3);
  out.sheets = std::move(kids);
  return out;
}

// A folder stops being a target as soon as the card drag is flying home, or the file drag has been
// dropped, is fading out or holds nothing importable.
bool is_drop_target(const HomeFolders& f, const std::string& folder) {
  if (f.drag && f.drag->started && !f.drag->ending && f.drag->target == folder) return true;
  if (f.file_drop && f.file_drop->dropped.kind == Dropped::Kind::NotYet && !f.file_drop->closing &&
      f.file_drop->importable() > 0 && f.file_drop->target == folder)
    return true;
  return false;
}

CardFrame step_card(HomeFolders& folders, const std::string& folder, const std::vector<std::string>& sheet_ids,
                    float height, gui::Instant now) {
  CardFrame out;
  const auto rect = folders.bounds->find(folder);
  // 236 stands in until the card's rectangle has been recorded.
  const float W = rect != folders.bounds->end() ? rect->second.size.w : 236.0f;
  const float H = height;
  out.w = W;
  out.h = H;
  const bool hovered = folders.hovered == folder;
  const bool target = is_drop_target(folders, folder);
  // Creates the record on the folder's first frame; the drag code only looks it up when it kicks
  // the bounce on hover.
  FolderFx& fx = folders.fx[folder];
  const float dt = frame_dt(fx.last_frame.has_value(), fx.last_frame ? seconds(*fx.last_frame, now) : 0);
  fx.last_frame = now;

  fx.hover.target = hovered || target ? 1.0f : 0.0f;
  fx.target.target = target ? 1.0f : 0.0f;
  // Sheets rise to 1 on hover and to 1.35 when the folder is a drop target.
  for (Fade& r : fx.rise) r.target = fx.hover.target + 0.35f * (target ? 1.0f : 0.0f);
  // Collected with |= so that each spring is stepped; a short-circuiting || would freeze the later
  // ones while an earlier one moves.
  bool moving = false;
  moving |= fx.hover.step(dt);
  moving |= fx.target.step(dt);
  moving |= fx.bounce.step(dt);
  for (Fade& r : fx.rise) moving |= r.step(dt);

  const float h = fx.hover.x, t = fx.target.x, b = fx.bounce.x;
  out.hover = h;
  out.target = t;
  out.bounce = b;
  // Settled as a drop target, h and t are 1: the lift is -7 and the top edge widens by 10 on each
  // side. With H = 200 the front's tab drops by 15, from 98 to 113 before lift, opening the
  // folder.
  const float c = -5 * h - 2 * t + 3 * b;
  const float a = H * (0.03f * h + 0.045f * t + 0.05f * b);
  out.lift = c;
  out.tab_top = 0.49f * H + a;
  out.body_top = 0.54f * H + a;
  out.x0 = -(3 * h + 7 * t);

  for (size_t k = 0; k < sheet_ids.size() && k < 3; ++k) {
    const float* s = CARD_SLOTS[k];
    const float e = fx.rise[k].x, o = t;
    Sheet p;
    // The front sheet rests with its centre at 0.48 H; being 0.64 H high, its top lies at 0.16 H.
    p.centre = {W * (0.5f + s[0] + s[3] * e + s[6] * o), 0.32f * H + H * (s[1] + s[4] * e + s[7] * o) + c};
    p.size = {0.8f * W, 0.64f * H};
    p.angle = (s[2] + s[5] * e + s[8] * o) * DEG;
    out.sheets.push_back(p);
  }

  if (fx.landing) {
    const float e0 = fx.rise[0].x;
    // This is the front slot's own rectangle for the current frame, so the sheet does not jump
    // when the flight ends and the slot takes over.
    fx.land.target = {0.1f * W, H * (0.16f - 0.07f * e0 - 0.03f * t) + c, 0.8f * W, 0.64f * H};
    const bool flying = fx.land.step(dt);
    // The flight replaces the front sheet only once the listing shows the landed document there;
    // until then the spring runs on unseen.
    if (!out.sheets.empty() && !sheet_ids.empty() && sheet_ids[0] == *fx.landing) {
      Sheet& p = out.sheets[0];
      p.centre = {fx.land.x[0] + fx.land.x[2] / 2, fx.land.x[1] + fx.land.x[3] / 2};
      p.size = {fx.land.x[2], fx.land.x[3]};
      p.angle = 0;
    }
    if (flying)
      moving = true;
    else
      fx.landing.reset();
  }
  out.moving = moving;
  return out;
}

}  // namespace home_folder
