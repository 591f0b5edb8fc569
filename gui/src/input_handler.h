/*
 * Defines what a text field answers to the input method: its selection, its marked text, its
 * replacements, and the mapping between text positions and screen geometry. InputHandler is the
 * abstract form the window talks to. EntityInputHandler implements it by forwarding each call
 * through a weak handle into an update of T, which supplies member functions of the same names.
 * Queries come back through one helper that turns an update that did not run into an empty answer,
 * while edits simply do nothing then.
 */
#pragma once
// The text-input protocol of the input method, in half-open UTF-16 ranges.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "geometry.h"

namespace gui {

class App;
class Window;
// A declaration is enough here, because the type is used only inside templates; code that
// instantiates them needs its full definition.
template <class T>
class WeakEntity;

struct Range16 {
  size_t start = 0, end = 0;
  bool operator==(const Range16&) const = default;
  // Needs start <= end: the difference is unsigned and would otherwise wrap to a huge length.
  size_t length() const { return end - start; }
};

// The range stays in ascending order and the direction is kept apart: {2, 5} with reversed set has
// its head at 2 and its anchor at 5.
struct Utf16Selection {
  Range16 range;
  bool reversed = false;  // the head is at range.start
  size_t head() const { return reversed ? range.start : range.end; }
  size_t anchor() const { return reversed ? range.end : range.start; }
};

struct InputHandler {
  virtual ~InputHandler() = default;
  virtual std::optional<Utf16Selection> selected_text_range(Window&, App&) = 0;
  virtual std::optional<Range16> marked_text_range(Window&, App&) = 0;
  virtual std::optional<std::string> text_for_range(Range16, Range16& adjusted, Window&, App&) = 0;
  virtual void replace_text_in_range(std::optional<Range16>, std::string_view, Window&, App&) = 0;
  virtual void replace_and_mark_text_in_range(std::optional<Range16>, std::string_view,
                                              std::optional<Range16> selected_in_new, Window&, App&) = 0;
  virtual void unmark_text(Window&, App&) = 0;
  virtual std::optional<Bounds> bounds_for_range(Range16, Bounds element_bounds, Window&, App&) = 0;
  virtual std::optional<size_t> character_index_for_point(Point, Window&, App&) = 0;
};

// An entity that implements the protocol with the same member functions, each taking
// (..., Window&, EntityCx<T>&) instead of (..., Window&, App&); each call is one update of T.
template <class T, class E>
class EntityInputHandler final : public InputHandler {
 public:
  explicit EntityInputHandler(E weak) : weak_(std::move(weak)) {}
  std::optional<Utf16Selection> selected_text_range(Window& w, App& a) override {
    return call<std::optional<Utf16Selection>>(a, [&](T& t, auto& cx) { return t.selected_text_range(w, cx); });
  }
  std::optional<Range16> marked_text_range(Window& w, App& a) override {
    return call<std::optional<Range16>>(a, [&](T& t, auto& cx) { return t.marked_text_range(w, cx); });
  }
  std::optional<std::string> text_for_range(Range16 r, Range16& adj, Window& w, App& a) override {
    return call<std::optional<std::string>>(a, [&](T& t, auto& cx) { return t.text_for_range(r, adj, w, cx); });
  }
  void replace_text_in_range(std::optional<Range16> r, std::string_view s, Window& w, App& a) override {
    // The lambda captures the arguments by reference, the text view among them, so it has to run
    // before update returns.
    weak_.update(a, [&](T& t, auto& cx) { t.replace_text_in_range(r, s, w, cx); });
  }
  void replace_and_mark_text_in_range(std::optional<Range16> r, std::string_view s, std::optional<Range16> sel, Window& w,
                                      App& a) override {
    weak_.update(a, [&](T& t, auto& cx) { t.replace_and_mark_text_in_range(r, s, sel, w, cx); });
  }
  void unmark_text(Window& w, App& a) override {
    weak_.update(a, [&](T& t, auto& cx) { t.unmark_text(w, cx); });
  }
  std::optional<Bounds> bounds_for_range(Range16 r, Bounds eb, Window& w, App& a) override {
    return call<std::optional<Bounds>>(a, [&](T& t, auto& cx) { return t.bounds_for_range(r, eb, w, cx); });
  }
  std::optional<size_t> character_index_for_point(Point p, Window& w, App& a) override {
    return call<std::optional<size_t>>(a, [&](T& t, auto& cx) { return t.character_index_for_point(p, w, cx); });
  }

 private:
  template <class R, class F>
  R call(App& a, F&& f) {
    // Value-initialized, so the caller gets an empty optional when update does not run the lambda.
    R out{};
    weak_.update(a, [&](T& t, auto& cx) { out = f(t, cx); });
    return out;
  }
  E weak_;
};

template <class T>
std::shared_ptr<InputHandler> entity_input_handler(WeakEntity<T> weak) {
  return std::make_shared<EntityInputHandler<T, WeakEntity<T>>>(std::move(weak));
}

}  // namespace gui
