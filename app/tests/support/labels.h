#pragma once
// Where labels were drawn in the last frame: the glyph runs inside an element, and whether a
// label lies whole, on one row, inside the element that holds it.
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <string>
#include <string_view>
#include <vector>

#include "scene.h"
#include "testing/test_platform.h"
#include "window.h"

namespace test_labels {

struct Run {
  std::string text;
  QRectF ink;
  float baseline = 0;
};

// The glyph runs of the last frame whose ink centre lies inside `box`, in paint order. A
// line is drawn in several runs where its script or face changes.
inline std::vector<Run> runs_in(const gui::testing::TestWindow& w, gui::Bounds box) {
  std::vector<Run> out;
  for (const auto& item : w.window().scene().items) {
    const auto* g = std::get_if<gui::GlyphRunPrim>(&item.prim);
    if (!g || g->run->positions().isEmpty()) continue;
    const QRectF ink = g->run->boundingRect();
    const QPointF c = ink.center();
    if (c.x() < box.left() || c.x() > box.right() || c.y() < box.top() || c.y() > box.bottom()) continue;
    out.push_back(Run{g->text, ink, float(g->run->positions().front().y())});
  }
  return out;
}

// `label` is drawn in the element `id` on one row, every glyph inside the element.
inline ::testing::AssertionResult fits(const gui::testing::TestWindow& w, const gui::ElementId& id, std::string_view label) {
  const std::optional<gui::Bounds> box = w.bounds(id);
  if (!box) return ::testing::AssertionFailure() << "no element " << id.to_string();
  const std::vector<Run> runs = runs_in(w, *box);
  std::string text;
  QRectF all;
  bool one_row = true;
  for (const Run& r : runs) {
    text += r.text;
    all = all.isNull() ? r.ink : all.united(r.ink);
    one_row = one_row && r.baseline == runs.front().baseline;
  }
  auto failure = [&] {
    ::testing::AssertionResult f = ::testing::AssertionFailure();
    f << id.to_string() << " at x " << box->left() << ".." << box->right() << ", y " << box->top() << ".."
      << box->bottom() << " holds";
    for (const Run& r : runs)
      f << " [" << r.text << "] at x " << r.ink.left() << ".." << r.ink.right() << " baseline " << r.baseline << ";";
    return f;
  };
  // Spaces at either end are not drawn and do not count.
  const auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  if (trim(text) != trim(label)) return failure() << " instead of \"" << label << "\"";
  if (!one_row) return failure() << " on more than one row";
  constexpr float slack = 0.5f;
  if (all.left() < box->left() - slack || all.right() > box->right() + slack || all.top() < box->top() - slack ||
      all.bottom() > box->bottom() + slack)
    return failure() << " reaching out of it";
  return ::testing::AssertionSuccess();
}

}  // namespace test_labels
