#pragma once
// The element interface: every element, built-in or custom, goes through request layout,
// prepaint and paint once per frame, and lives for that frame only.
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geometry.h"
#include "layout.h"

namespace gui {

class App;
class Window;
template <class T>
class Entity;

// "catalogue" or {"cat-row", 3}.
struct ElementId {
  std::string name;
  std::optional<int64_t> index;
  ElementId() = default;
  ElementId(const char* n) : name(n) {}
  ElementId(std::string n) : name(std::move(n)) {}
  ElementId(std::string n, int64_t i) : name(std::move(n)), index(i) {}
  bool operator==(const ElementId&) const = default;
  std::string to_string() const { return index ? name + "#" + std::to_string(*index) : name; }
};

// The ids of an element's id-carrying ancestors, then its own.
struct GlobalId {
  std::vector<ElementId> path;
  bool operator==(const GlobalId&) const = default;
  std::string to_string() const;
  bool contains(const ElementId& id) const;
};

struct GlobalIdHash {
  size_t operator()(const GlobalId& g) const;
};

class Element {
 public:
  virtual ~Element() = default;
  virtual std::optional<ElementId> id() const { return std::nullopt; }
  // Children first, then its own node.
  virtual LayoutId request_layout(Window&, App&) = 0;
  // Hitboxes, per-id state, geometry; children's prepaint.
  virtual void prepaint(Bounds, Window&, App&) = 0;
  // Primitives, listeners.
  virtual void paint(Bounds, Window&, App&) = 0;
  // The text this element shows itself (not its children's), for the test harness.
  virtual std::string visible_text() const { return {}; }
};

class AnyElement;
template <class V>
AnyElement view_element(const Entity<V>& e);

// Owning, move-only handle to an element; pushes the element's id around each phase.
class AnyElement {
 public:
  AnyElement() = default;
  explicit AnyElement(std::unique_ptr<Element> e) : e_(std::move(e)) {}
  template <class E>
    requires std::derived_from<std::decay_t<E>, Element> && (!std::is_lvalue_reference_v<E>)
  AnyElement(E&& e) : e_(std::make_unique<std::decay_t<E>>(std::move(e))) {}
  AnyElement(std::string text);
  AnyElement(const char* text) : AnyElement(std::string(text)) {}
  template <class V>
  AnyElement(const Entity<V>& view) : AnyElement(view_element(view)) {}
  AnyElement(AnyElement&&) = default;
  AnyElement& operator=(AnyElement&&) = default;

  explicit operator bool() const { return bool(e_); }
  Element* get() const { return e_.get(); }

  LayoutId request_layout(Window&, App&);
  void prepaint(Window&, App&);
  void paint(Window&, App&);
  Bounds bounds() const { return bounds_; }
  LayoutId layout_id() const { return layout_id_; }

 private:
  std::unique_ptr<Element> e_;
  LayoutId layout_id_ = 0;
  Bounds bounds_;
};

// Text leaves come from the text system when one is linked; it installs its factory here.
// Without one, a string child is a placeholder that measures roughly and reports its text.
void set_text_element_factory(std::function<AnyElement(std::string)> factory);

AnyElement text(std::string s);

}  // namespace gui
