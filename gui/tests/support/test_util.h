/*
 * Wraps a test's build callback in a view entity that calls it at each render, and reads image
 * pixels back as packed colours.
 */
#pragma once
// Helpers shared by the gui tests: a root view made from a function.
#include <QImage>
#include <functional>

#include "gui.h"
#include "testing/test_platform.h"

namespace gui_test {

using namespace gui;
using gui::testing::TestApp;
using gui::testing::TestWindow;

struct FnView {
  // Called again on every render, so anything it captures by reference must outlive the window.
  std::function<AnyElement(Window&, App&)> build;
  AnyElement render(Window& w, EntityCx<FnView>& cx) { return build(w, cx.app()); }
};

inline TestWindow open_fn(TestApp& t, Size size, std::function<AnyElement(Window&, App&)> f) {
  return t.open_window<FnView>(size, [f](Window&, App& app) { return app.insert_entity(FnView{f}); });
}

inline uint32_t pixel(const QImage& img, int x, int y) {
  QRgb p = img.pixel(x, y);
  // Red goes in the top byte and alpha in the lowest, unlike QRgb's 0xAARRGGBB: opaque red gives
  // 0xFF0000FF.
  return (uint32_t(qRed(p)) << 24) | (uint32_t(qGreen(p)) << 16) | (uint32_t(qBlue(p)) << 8) | uint32_t(qAlpha(p));
}

}  // namespace gui_test
