#pragma once
// Inline objects of rich text (formulas, document links, files, buttons, reminder times):
// each U+FFFC becomes a measured box with its label shaped, its colours chosen and its
// vertical reach, shared by layout, prepaint and paint.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include "geometry.h"
#include "richtext/runs.h"
#include "richtext/text_style.h"
#include "text/text_system.h"

namespace gui {
class Window;
}

namespace editor::text {

// ---- Services of other parts of the editor, behind small interfaces ----
// The features that know formulas, files and buttons implement these; the editor's page hands
// them to each element it builds.

// A laid-out formula as this element uses it.
class Formula {
 public:
  virtual ~Formula() = default;
  virtual float width() const = 0;
  virtual float height() const = 0;  // above the baseline
  virtual float depth() const = 0;   // below the baseline
  virtual std::shared_ptr<const Formula> tag() const = 0;
  // Paints with the left end of the baseline at the origin.
  virtual void paint(gui::Point origin, gui::Window& window) const = 0;
};

// Formula typesetting: display-mode test, equation numbers, layout (none when rejected).
class MathService {
 public:
  virtual ~MathService() = default;
  virtual bool is_block(std::string_view latex) = 0;
  virtual uint32_t numbers_in(std::string_view latex) = 0;
  virtual std::shared_ptr<const Formula> layout(std::string_view latex, bool display, gui::Hsla colour, float size,
                                                uint32_t start, gui::TextSystem& ts) = 0;
};

// File kinds and their icons.
class FileIcons {
 public:
  virtual ~FileIcons() = default;
  virtual uint8_t kind_of(std::string_view file_name) = 0;
  virtual void paint_type_icon(uint8_t kind, gui::Bounds square, gui::Window& window) = 0;
};

// The seven colours of a button colour name.
struct ButtonPalette {
  gui::Hsla label, fill, hover_label, hover_fill, pressed_label, pressed_fill, disabled_fill;
};
class ButtonPalettes {
 public:
  virtual ~ButtonPalettes() = default;
  virtual ButtonPalette palette(std::string_view color_name) = 0;
};

// What a document link shows of the document it names.
struct DocTitle {
  std::string title;
  std::optional<std::string> icon;  // emoji
  bool operator==(const DocTitle&) const = default;
};
// Document id to title and icon: the documents one editor knows, replaced whole when its
// document list changes.
using DocTitles = std::unordered_map<std::string, DocTitle>;

struct ObjectServices {
  std::shared_ptr<MathService> math;
  std::shared_ptr<FileIcons> files;
  std::shared_ptr<ButtonPalettes> buttons;
  std::shared_ptr<const DocTitles> titles;  // none: every linked document reads as deleted
};
// The formula service each thread starts with. The formula pipeline installs its typesetter
// when the program loads, so rich text that nobody hands services to still typesets formulas.
using MakeMath = std::shared_ptr<MathService> (*)();
void set_default_math(MakeMath make);
// The services of this thread, for elements nobody handed their own: the default formula
// service and no file or button service until replaced (tests, the example program).
ObjectServices& object_services();
// Replaces the services for the life of the guard.
class ScopedServices {
 public:
  explicit ScopedServices(ObjectServices s) : old_(std::exchange(object_services(), std::move(s))) {}
  ~ScopedServices() { object_services() = std::move(old_); }
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  ObjectServices old_;
};

// ---- Geometry ----

// Laid-out formula.
struct GeomMath {
  std::shared_ptr<const Formula> math;
  gui::Point origin;  // left end of the baseline, from the reference point
  bool tag = false;
  gui::Point tag_origin;
};
// Formula placeholder text ("添加 LaTeX 公式", "无效公式").
struct GeomLabel {
  gui::ShapedLine label;
  gui::Point origin;  // x, and y of the baseline
  std::optional<gui::Point> icon;
};
struct GeomButton {
  gui::ShapedLine label;
  gui::Font font;
  float font_size = 13;
  std::string color;
  float chip_height = 20;
  float row_height = 20;  // H2
  float inset = 8;
  bool disabled = false;
  bool preview = false;
};
struct GeomFile {
  gui::ShapedLine label;
  gui::Font font;
  float font_size = 16;
  gui::Bounds icon;  // square, from the reference point
  float label_x = 0;
  uint8_t kind = 0;
};
struct GeomDoc {
  gui::ShapedLine label;
  gui::Font font;
  float font_size = 16;
  std::optional<gui::ShapedLine> icon_line;
  gui::Bounds icon;
  float label_x = 0;
  bool deleted = false;
};
struct GeomReminder {
  gui::ShapedLine label;
  gui::Hsla icon_color;
  gui::Bounds icon;
  float label_x = 0;
  bool filled = false;
};
using GeomKind = std::variant<GeomMath, GeomLabel, GeomButton, GeomFile, GeomDoc, GeomReminder>;

struct EqGeom {
  GeomKind kind;
  size_t key = 0;
  gui::Bounds box;  // from the reference point
  std::optional<std::pair<float, float>> extent;  // (top, bottom) from the row's text top
  float advance = 0;
  float height = 0;
  bool block = false;
  bool placeholder = false;
};

// Labels are cut to this many characters before shaping.
inline constexpr size_t MAX_LABEL_CHARS = 200;

EqGeom eq_geom(size_t key, std::string_view latex, gui::Hsla colour, uint32_t equation_number, float max_width,
               gui::TextSystem& ts, const ObjectServices& services = object_services());
EqGeom doc_geom(size_t key, std::string_view doc_id, const TextSpec& spec, gui::TextSystem& ts, float max_width,
                const ObjectServices& services = object_services());
EqGeom file_geom(size_t key, const ObjSrc::File& file, const TextSpec& spec, gui::TextSystem& ts, float max_width,
                 const ObjectServices& services = object_services());
EqGeom button_geom(size_t key, const ObjSrc::Button& button, bool preview, const TextSpec& spec, gui::TextSystem& ts,
                   float max_width, const ObjectServices& services = object_services());
// A chip wider than `max_width` ellipsises its label, down to the bare icon.
EqGeom reminder_geom(size_t key, const ObjSrc::Reminder& reminder, const TextSpec& spec, gui::TextSystem& ts,
                     float max_width = std::numeric_limits<float>::infinity());

// The reminder's label text ("明天 09:05", "下周三", "3月4日"...) against the clock.
std::string reminder_label(int64_t time_ms, bool all_day);

// Measures every object in text order, numbering equations from `first_equation`.
std::vector<std::shared_ptr<const EqGeom>> measure_objects(const std::vector<ObjSrc>& objects, const TextSpec& spec,
                                                           uint32_t first_equation, float max_width,
                                                           gui::TextSystem& ts,
                                                           const ObjectServices& services = object_services());

}  // namespace editor::text
