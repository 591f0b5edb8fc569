#pragma once
// Vector paths in window coordinates (canvas arrows, corners, waves, folder shapes).
#include <optional>
#include <vector>

#include "color.h"
#include "geometry.h"

namespace gui {

class Path {
 public:
  enum class Verb : uint8_t { Move, Line, Quad, Cubic, Close };
  struct Segment {
    Verb verb;
    Point p[3];
  };

  Path& move_to(Point p);
  Path& line_to(Point p);
  Path& quad_to(Point ctrl, Point to);
  Path& cubic_to(Point c1, Point c2, Point to);
  Path& close();

  // A path holding a non-finite coordinate is not valid and is never painted.
  bool valid() const { return valid_ && !segments_.empty(); }
  const std::vector<Segment>& segments() const { return segments_; }
  Bounds bounds() const;

 private:
  std::vector<Segment> segments_;
  bool valid_ = true;
  void check(Point p);
};

}  // namespace gui
