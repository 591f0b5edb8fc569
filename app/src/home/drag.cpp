/*
 * Holds the state changes behind two drags on the home page. A card drag is armed by a press,
 * started once the pointer has moved far enough, retargeted on moves, and on release either handed
 * over to a folder's landing flight or sent back to its card; the ghost is stepped once per frame
 * in between. An outside-file drag creates a record on its first move or drop, turns into an
 * import plan when dropped, and is animated and finally removed by the frame step. Both work on
 * `HomeFolders`, hit-testing against the recorded card rectangles and kicking the folders' bounce
 * springs.
 */
#include "base/localize.h"
#include "home/drag.h"

#include <algorithm>
#include <cmath>
#include <numbers>


namespace home_folder {

namespace {

bool contains(const gui::Bounds& b, gui::Point p) {
  return b.origin.x <= p.x && p.x <= b.origin.x + b.size.w && b.origin.y <= p.y && p.y <= b.origin.y + b.size.h;
}

// The extension includes its dot, so ".xml" in any letter case has exactly four characters; the
// length check also keeps the three index reads in range.
bool is_xml(const std::filesystem::path& p) {
  const std::string ext = p.extension().string();
  if (ext.size() != 4) return false;
  auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return low(ext[1]) == 'x' && low(ext[2]) == 'm' && low(ext[3]) == 'l';
}

// A file called just ".md" has no extension in std::filesystem terms and is therefore not
// accepted.
bool is_markdown(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  if (ext.empty()) return false;
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == ".md" || ext == ".markdown" || ext == ".mdown";
}

// Each row is one sheet: resting x, y and angle, then the change per unit of rise, then the change
// per unit of hover over the zone. Offsets are fractions of a 196 by 150 area, angles are degrees.
constexpr float DROP_SLOTS[3][9] = {
    {0, 0.16f, 0, 0, -0.07f, 0, 0, -0.03f, 0},
    {0.03f, 0.135f, 2.5f, 0.03f, -0.055f, 2.0f, 0.06f, -0.02f, 4.0f},
    {-0.035f, 0.115f, -3.0f, -0.03f, -0.05f, -2.5f, -0.06f, -0.02f, -4.0f},
};

// A tilt channel steps as a spring of stiffness 420 and damping 31.
bool step_tilt(Fade& f, float dt) {
  // Four substeps per frame keep the stiff spring stable. Velocity is updated before position:
  // from rest with target 1 and dt 0.016, the first substep gives v = 1.68 and x = 0.00672.
  const float h = dt * 0.25f;
  for (int i = 0; i < 4; ++i) {
    f.v += ((f.target - f.x) * 420.0f - f.v * 31.0f) * h;
    f.x += f.v * h;
  }
  // Close enough and slow enough snaps to the target, so the channel comes to rest; false means at
  // rest.
  if (std::fabs(f.x - f.target) < 0.05f && std::fabs(f.v) < 0.1f) {
    f.x = f.target;
    f.v = 0;
    return false;
  }
  return true;
}

}  // namespace

void arm_drag(HomeFolders& folders, const std::string& id, gui::Point position) {
  const auto it = folders.bounds->find(id);
  if (it == folders.bounds->end()) return;
  const gui::Bounds r = it->second;
  HomeDrag d;
  d.id = id;
  d.press = d.pointer = position;
  // The grab point is kept as a fraction because the ghost shrinks from card size to ghost size: a
  // press 55 px into a 220 px wide card gives 0.25, which is 27.5 px into the 110 px ghost. A
  // rectangle without extent gives 0.
  auto frac = [](float v, float len) { return len > 0 ? std::clamp(v / len, 0.0f, 1.0f) : 0.0f; };
  d.grab = {frac(position.x - r.origin.x, r.size.w), frac(position.y - r.origin.y, r.size.h)};
  d.home = r;
  // The ghost starts exactly on the card, so it appears to lift off from there.
  d.ghost = SpringN<4>::at({r.origin.x, r.origin.y, r.size.w, r.size.h});
  folders.drag = std::move(d);
}

Track track_press(HomeFolders& folders, gui::Point position, bool left_held) {
  if (!folders.drag || folders.drag->started) return Track::Nothing;
  // The release may have happened where the grid did not see it; a move without the button
  // discards the armed drag.
  if (!left_held) {
    folders.drag.reset();
    return Track::Removed;
  }
  HomeDrag& d = *folders.drag;
  d.pointer = position;
  // Distance is measured from the press, not from the previous move, so slow motion adds up. An
  // offset of (3, 4) is exactly 5 and starts the drag.
  if (std::hypot(d.pointer.x - d.press.x, d.pointer.y - d.press.y) >= 5.0f) {
    d.started = true;
    return Track::Started;
  }
  return Track::Moved;
}

std::optional<std::string> hit_folder(const HomeFolders& folders, const home::EntryRefs& shown, gui::Point p) {
  for (const store::Entry* e : shown) {
    if (!e->meta.folder) continue;
    // Folders without a recorded rectangle cannot be hit; where rectangles overlap, the order of
    // `shown` decides.
    const auto it = folders.bounds->find(e->id);
    if (it != folders.bounds->end() && contains(it->second, p)) return e->id;
  }
  return std::nullopt;
}

void move_drag(HomeFolders& folders, const home::EntryRefs& shown, gui::Point position) {
  if (!folders.drag || !folders.drag->started || folders.drag->ending) return;
  std::optional<std::string> hit = hit_folder(folders, shown, position);
  HomeDrag& d = *folders.drag;
  d.pointer = position;
  // The pointer is already stored, so the ghost keeps following; the kick below happens only when
  // the target changes, not on each move within one card.
  if (hit == d.target) return;
  if (hit) {
    // Uses find, so a folder that has not been stepped yet gets no animation record here.
    const auto fx = folders.fx.find(*hit);
    if (fx != folders.fx.end()) fx->second.bounce.v -= 1.6f;
  }
  d.target = std::move(hit);
}

std::optional<CardDrop> end_drag(HomeFolders& folders, bool droppable) {
  // A release before the drag started is a plain click, and a release during the flight home ends
  // that flight at once.
  if (!folders.drag || !folders.drag->started || folders.drag->ending) {
    folders.drag.reset();
    return std::nullopt;
  }
  HomeDrag& d = *folders.drag;
  if (droppable && d.target) {
    const auto rect = folders.bounds->find(*d.target);
    if (rect != folders.bounds->end()) {
      const gui::Bounds R = rect->second;
      const auto& G = d.ghost.x;
      CardDrop drop{d.id, *d.target};
      folders.drag.reset();
      FolderFx& fx = folders.fx[drop.folder];
      fx.landing = drop.doc;
      fx.land = SpringN<4>::at({G[0] - R.origin.x, G[1] - R.origin.y, G[2], G[3]});
      fx.front = drop.doc;
      fx.bounce.v += 5.5f;
      return drop;
    }
  }
  // Reached when the document may not go into folders, no folder is targeted, or its rectangle is
  // gone. The record stays alive so that step_ghost can fly it back to the rectangle taken at the
  // press.
  d.ending = true;
  d.ghost.target = {d.home.origin.x, d.home.origin.y, d.home.size.w, d.home.size.h};
  return std::nullopt;
}

std::optional<gui::Bounds> step_ghost(HomeFolders& folders, gui::Instant now, bool& moving) {
  moving = false;
  if (!folders.drag || !folders.drag->started) return std::nullopt;
  HomeDrag& d = *folders.drag;
  std::optional<gui::Point> pull;
  if (d.target) {
    const auto it = folders.bounds->find(*d.target);
    if (it != folders.bounds->end()) {
      const gui::Bounds& T = it->second;
      // The pull point centres the ghost on the folder and puts its bottom edge at 56% of the
      // folder's height. For a folder 236 by 200 at the origin that is x = 63, y = about -11.
      pull = gui::Point{T.origin.x + 0.5f * T.size.w - GHOST_W / 2, T.origin.y + 0.56f * T.size.h - GHOST_H};
    }
  }
  const float dt = frame_dt(d.last_frame.has_value(), d.last_frame ? seconds(*d.last_frame, now) : 0);
  d.last_frame = now;
  if (!d.ending) {
    gui::Point t{d.pointer.x - d.grab[0] * GHOST_W, d.pointer.y - d.grab[1] * GHOST_H};
    // Over a folder the ghost rests 45% of the way from the pointer to the pull point, so it leans
    // in but still answers to the pointer.
    if (pull) t = t + (*pull - t) * 0.45f;
    d.ghost.target = {t.x, t.y, GHOST_W, GHOST_H};
  }
  // step returns true while the spring is moving, so `still` means "still in motion". The record
  // is removed only when the flight home has settled.
  const bool still = d.ghost.step(dt);
  if (!still && d.ending) {
    folders.drag.reset();
    return std::nullopt;
  }
  // Frames are requested for as long as the record lives, even while the ghost rests under an
  // unmoving pointer.
  moving = true;
  return gui::Bounds{{d.ghost.x[0], d.ghost.x[1]}, {d.ghost.x[2], d.ghost.x[3]}};
}

void file_drag_move(HomeFolders& folders, const std::vector<std::filesystem::path>& paths, gui::Point position,
                    const home::EntryRefs& shown, gui::Instant now) {
  // A record whose drop has already happened belongs to a finished import and is replaced; one
  // that is merely fading out is kept and reopened below.
  if (!folders.file_drop || folders.file_drop->dropped.kind != Dropped::Kind::NotYet)
    folders.file_drop = FileDrop::make(paths, now);
  std::optional<std::string> hit = hit_folder(folders, shown, position);
  FileDrop& d = *folders.file_drop;
  d.closing = false;
  if (hit != d.target) {
    if (hit) {
      const auto fx = folders.fx.find(*hit);
      if (fx != folders.fx.end()) fx->second.bounce.v -= 1.6f;
    }
    d.target = std::move(hit);
  }
  d.pointer = position;
  // `zone` points to an optional rectangle; while that is empty the pointer counts as outside.
  d.over_zone = d.zone->has_value() && contains(**d.zone, position);
}

ImportPlan file_drop_paths(const std::vector<std::filesystem::path>& paths) {
  ImportPlan plan;
  for (const auto& p : paths) {
    std::error_code ec;
    // The error_code overload makes an unreadable path count as "not a directory" instead of
    // throwing. Directories are tested first, so a folder named "notes.md" is imported as a
    // folder.
    if (std::filesystem::is_directory(p, ec))
      plan.folders.push_back(p);
    else if (is_markdown(p) || is_xml(p))
      plan.files.push_back(p);
  }
  return plan;
}

std::optional<ImportPlan> file_dropped(HomeFolders& folders, const std::vector<std::filesystem::path>& paths,
                                       const std::optional<std::string>& page_folder, gui::Instant now) {
  // A drop can arrive without any move before it.
  if (!folders.file_drop) folders.file_drop = FileDrop::make(paths, now);
  FileDrop& d = *folders.file_drop;
  if (d.importable() == 0) {
    d.shake.v += 34;
    d.closing = true;
    return std::nullopt;
  }
  // The folder under the pointer wins over the folder whose page is shown; with neither, the
  // import goes to the top level.
  const std::optional<std::string> destination = d.target ? d.target : page_folder;
  d.dropped = destination ? Dropped{Dropped::Kind::Folder, *destination} : Dropped{Dropped::Kind::TopLevel, {}};
  d.landed.target = 1;
  d.bounce.v += 5.5f;
  if (d.target) {
    const auto fx = folders.fx.find(*d.target);
    if (fx != folders.fx.end()) fx->second.bounce.v += 5.5f;
  }
  // Built from the record's own paths, the ones the overlay has counted; `paths` matters only when
  // no record existed.
  ImportPlan plan = file_drop_paths(d.paths);
  plan.destination = destination;
  return plan;
}

std::optional<DropFrame> step_file_drop(HomeFolders& folders, bool drag_in_progress, gui::Instant now) {
  if (!folders.file_drop) return std::nullopt;
  FileDrop& d = *folders.file_drop;
  const bool dropped = d.dropped.kind != Dropped::Kind::NotYet;
  // The drag left the window or was cancelled without a drop, so the overlay fades out.
  if (!drag_in_progress && !dropped) d.closing = true;
  const float dt = frame_dt(d.last_frame.has_value(), d.last_frame ? seconds(*d.last_frame, now) : 0);
  d.last_frame = now;

  const bool importable = d.importable() > 0;
  d.shown.target = d.closing ? 0.0f : 1.0f;
  if (d.closing)
    d.veil.target = 0;
  else if (importable && d.target && (!dropped || d.dropped == Dropped{Dropped::Kind::Folder, *d.target}))
    d.veil.target = 0.12f;
  else
    d.veil.target = 1;
  d.over.target = d.closing || !importable ? 0.0f : (d.over_zone || dropped ? 1.0f : 0.0f);
  constexpr float RISE[3] = {1, 0.88f, 0.76f};
  // The sheets sink back only after a cancelled drag; after a drop they stay raised while the
  // overlay fades.
  for (size_t k = 0; k < 3; ++k) d.rise[k].target = d.closing && !dropped ? 0.0f : RISE[k];
  if (d.zone->has_value() && d.over_zone && !dropped) {
    const gui::Bounds z = **d.zone;
    const float cx = z.origin.x + z.size.w / 2, cy = z.origin.y + z.size.h / 2;
    // Tilt runs from -1 at one edge to 1 at the other: 50 px right of the centre of a 200 px wide
    // zone gives 0.5.
    d.tilt[0].target = z.size.w > 0 ? std::clamp((d.pointer.x - cx) / (z.size.w / 2), -1.0f, 1.0f) : 0.0f;
    d.tilt[1].target = z.size.h > 0 ? std::clamp((d.pointer.y - cy) / (z.size.h / 2), -1.0f, 1.0f) : 0.0f;
  } else {
    d.tilt[0].target = d.tilt[1].target = 0;
  }

  d.shown.step(dt);
  d.veil.step(dt);
  d.over.step(dt);
  d.bounce.step(dt);
  d.landed.step(dt);
  d.shake.step(dt);
  step_tilt(d.tilt[0], dt);
  step_tilt(d.tilt[1], dt);
  for (Fade& r : d.rise) r.step(dt);

  // Fading starts only once the landing is nearly complete. The fade targets were set above, so it
  // takes effect from the next frame.
  if (dropped && d.landed.x > 0.97f && !d.closing) d.closing = true;
  if (d.closing && d.shown.x < 0.01f && d.veil.x < 0.01f) {
    folders.file_drop.reset();
    return std::nullopt;
  }

  DropFrame f;
  f.vis = std::clamp(d.shown.x, 0.0f, 1.0f);
  f.over = d.over.x;
  f.bounce = d.bounce.x;
  f.landed = d.landed.x;
  f.shake = d.shake.x;
  f.veil = d.veil.x;
  f.importable = importable;
  const float t = static_cast<float>(seconds(d.started, now));
  f.pulse = std::sin(2 * std::numbers::pi_v<float> * t / 1.8f);
  f.wobble = 0.35f * f.shake * std::sin(46 * t);
  f.hover = std::max(f.over, 0.35f * f.vis);
  // Negative lift is upwards. Settled over the zone, hover and over are both 1 and lift is -7; a
  // finished landing adds 6 and leaves -1.
  f.lift = -5 * f.hover - 2 * f.over + 3 * f.bounce + 6 * f.landed;

  // One sheet per dragged item, skipped ones included: the summary announces those too.
  const uint64_t count = std::clamp<uint64_t>(d.paths.size(), 1, 3);
  const float C = f.over, E = f.landed, tx = d.tilt[0].x, ty = d.tilt[1].x;
  constexpr float DEG = std::numbers::pi_v<float> / 180.0f;
  for (uint64_t k = 0; k < count; ++k) {
    const float* s = DROP_SLOTS[k];
    // The spread factor for a fully risen sheet is 1.6 at rest and 2.7 over the zone; landing
    // takes off 2.4, closing the fan to 0.3.
    const float e = d.rise[k].x * (1.6f + 1.1f * C) - 2.4f * E;
    const float kf = static_cast<float>(k);
    Sheet p;
    // Tilt shifts sheets further the deeper they lie, by 5, 8 and 11 px at full tilt, and fades
    // out as the landing completes.
    p.centre = {98 + 196 * (s[0] + s[3] * e + s[6] * C) + (3 * kf + 5) * tx * (1 - E),
                46.5f + 150 * (s[1] + s[4] * e + s[7] * C) + f.lift + 3 * ty * (1 - E)};
    p.size = {0.62f * 196, 0.62f * 150};
    p.angle = (s[2] + s[5] * e + s[8] * C + 2.5f * tx * (1 - E)) * DEG;
    f.sheets.push_back(p);
  }
  return f;
}

DropTexts drop_texts(const FileDrop& d, const std::optional<std::string>& page_folder,
                     const std::function<std::optional<std::string>(const std::string&)>& title_of) {
  DropTexts out;
  if (d.importable() == 0) {
    out.title = settings::localized("这些文件不能导入");
    out.subtitle = settings::localized("支持 Markdown、DocxXML 文件和文件夹");
    return out;
  }
  const std::string top = settings::localized("我的文档");
  // Both a missing id and a folder that `title_of` does not know fall back to the top-level name.
  auto name_of = [&](const std::optional<std::string>& id) {
    if (!id) return top;
    return title_of(*id).value_or(top);
  };
  std::string name;
  // After the drop the name comes from the recorded destination, no longer from the hovered folder
  // or the page.
  const bool dropped = d.dropped.kind != Dropped::Kind::NotYet;
  if (dropped)
    name = d.dropped.kind == Dropped::Kind::Folder ? name_of(d.dropped.folder) : top;
  else if (d.target)
    name = name_of(d.target);
  else
    name = name_of(page_folder);
  if (dropped)
    out.title = settings::filled("已导入到「{}」", {name});
  else if (d.target)
    out.title = settings::filled("松手放入「{}」", {name});
  else
    out.title = settings::filled("松手导入到「{}」", {name});
  out.subtitle = d.summary();
  return out;
}

}  // namespace home_folder
