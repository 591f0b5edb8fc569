/*
 * Adapts the formula engine to the interface through which rich text measures and paints formulas.
 * The service forwards each question to the math functions and wraps a finished layout in an
 * immutable object that answers with its stored sizes and paints itself at a given origin. The
 * service keeps no state between calls.
 */
#include "math/text_service.h"

#include "math/math.h"
#include "window.h"

namespace editor::math {

namespace {

class Laid final : public editor::text::Formula {
 public:
  // The tag is wrapped once: painting asks for it every frame.
  explicit Laid(std::shared_ptr<const Math> m)
      : m_(std::move(m)), tag_(m_->tag ? std::make_shared<Laid>(m_->tag) : nullptr) {}
  float width() const override { return m_->w; }
  float height() const override { return m_->h; }
  float depth() const override { return m_->d; }
  std::shared_ptr<const editor::text::Formula> tag() const override { return tag_; }
  void paint(gui::Point origin, gui::Window& window) const override {
    m_->paint(window, window.app(), origin.x, origin.y);
  }

 private:
  // Declared before tag_, because the constructor reads m_ to build the tag and members are
  // initialised in declaration order.
  std::shared_ptr<const Math> m_;
  std::shared_ptr<const editor::text::Formula> tag_;
};

class Service final : public editor::text::MathService {
 public:
  bool is_block(std::string_view latex) override { return math::is_block(latex); }
  uint32_t numbers_in(std::string_view latex) override { return math::numbers_in(latex); }
  std::shared_ptr<const editor::text::Formula> layout(std::string_view latex, bool display, gui::Hsla colour,
                                                      float size, uint32_t start, gui::TextSystem& ts) override {
    auto m = math::layout(latex, display, colour, size, start, ts);
    // A failed layout is passed on as null, since the wrapper's constructor dereferences its
    // argument.
    if (!m) return nullptr;
    return std::make_shared<Laid>(std::move(m));
  }
};

}  // namespace

std::shared_ptr<editor::text::MathService> text_service() { return std::make_shared<Service>(); }

}  // namespace editor::math
