/*
 * Decodes a PNG with libpng and averages it down to a smaller QImage as its rows arrive.
 * read_scaled owns the libpng structs and a Read; decode sets the transforms that bring the input
 * to four bytes a pixel and feeds the rows to Shrink, which writes finished lines straight into
 * the image in Read. An error in libpng jumps back to decode, so the buffers and the Shrink live
 * in Read, outside the frames that the jump skips. Shrink needs the rows from top to bottom, once
 * each.
 */
#include "export/png_scaled.h"

#include <png.h>

#include <QByteArray>
#include <QColorSpace>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace print_png {

namespace {

// Averages source rows of RGBA pixels (8 bits a channel, straight alpha) into the rows of `out`,
// each output pixel weighted by how much of each source pixel it covers.
class Shrink {
 public:
  // Works out once which source pixels each output column covers, and how much of those at its
  // ends. From 5 pixels to 2 the step is 2.5: column 0 takes pixels 0 and 1 whole and half of 2,
  // column 1 the other half of 2 and all of 3 and 4. `out` is kept by reference, so it must
  // outlive this object.
  Shrink(uint32_t width, uint32_t height, QImage& out, bool alpha)
      : out_(out), alpha_(alpha), ow_(uint32_t(out.width())), oh_(uint32_t(out.height())), height_(height) {
    const double sx = double(width) / ow_;
    spans_.reserve(ow_);
    for (uint32_t ox = 0; ox < ow_; ++ox) {
      const double from = ox * sx, to = ox + 1 == ow_ ? double(width) : (ox + 1) * sx;
      Span s;
      s.first = uint32_t(from);
      // An end on a pixel border, such as 4.0, gives 3 here, so the pixel after the border is left
      // out.
      s.last = std::min(width - 1, uint32_t(std::ceil(to)) - 1);
      s.first_weight = float(std::min(double(s.first) + 1, to) - from);
      s.last_weight = float(to - std::max(double(s.last), from));
      s.total = float(to - from);
      spans_.push_back(s);
    }
    sy_ = double(height) / oh_;
    line_.assign(size_t(ow_) * 4, 0);
    acc_.assign(size_t(ow_) * 4, 0);
  }

  // The next source row: `width` pixels.
  void row(const uint8_t* rgba) {
    reduce(rgba);
    const double top = y_, bottom = y_ + 1.0;
    ++y_;
    while (oy_ < oh_) {
      // A source row can straddle output rows. From 5 rows to 2, the third one (2 to 3) gives half
      // its weight to row 0, which ends at 2.5 and is written, then the loop gives the other half
      // to row 1.
      const double start = oy_ * sy_, end = oy_ + 1 == oh_ ? double(height_) : (oy_ + 1) * sy_;
      const double weight = std::min(bottom, end) - std::max(top, start);
      if (weight > 0) {
        const float w = float(weight);
        for (size_t i = 0; i < acc_.size(); ++i) acc_[i] += line_[i] * w;
        acc_weight_ += weight;
      }
      // The tolerance keeps rounding in oy_ * sy_ from moving a border that both grids share.
      if (bottom < end - 1e-9) break;
      emit();
      if (bottom <= end + 1e-9) break;
    }
  }

  // Rows the source ended without: whatever was gathered for them (a picture cut short).
  void finish() {
    while (oy_ < oh_) emit();
  }

 private:
  struct Span {
    uint32_t first = 0, last = 0;
    float first_weight = 0, last_weight = 0, total = 0;
  };

  // The row reduced across, premultiplied by its alpha.
  void reduce(const uint8_t* rgba) {
    for (uint32_t ox = 0; ox < ow_; ++ox) {
      const Span& s = spans_[ox];
      float sum[4] = {0, 0, 0, 0};
      for (uint32_t x = s.first; x <= s.last; ++x) {
        // The first test wins when a span is a single pixel, so that pixel counts once.
        const float w = x == s.first ? s.first_weight : x == s.last ? s.last_weight : 1.0f;
        const uint8_t* p = rgba + size_t(x) * 4;
        // Weighting by alpha keeps the colour of transparent pixels out of the average: opaque red
        // beside transparent green becomes half-transparent red.
        const float a = alpha_ ? p[3] / 255.0f : 1.0f;
        sum[0] += w * p[0] * a;
        sum[1] += w * p[1] * a;
        sum[2] += w * p[2] * a;
        sum[3] += w * (alpha_ ? p[3] : 255.0f);
      }
      float* l = &line_[size_t(ox) * 4];
      for (int c = 0; c < 4; ++c) l[c] = sum[c] / s.total;
    }
  }

  // Divides by the weight gathered, then clears the sums for the next output row. A row that
  // gathered nothing becomes zeros, or black where there is no alpha.
  void emit() {
    auto* line = reinterpret_cast<QRgb*>(out_.scanLine(int(oy_)));
    const float k = acc_weight_ > 0 ? float(1.0 / acc_weight_) : 0.0f;
    for (uint32_t ox = 0; ox < ow_; ++ox) {
      const float* a = &acc_[size_t(ox) * 4];
      auto channel = [&](float v) { return int(std::clamp(std::lround(v * k), 0L, 255L)); };
      const int alpha = alpha_ ? channel(a[3]) : 255;
      // A premultiplied colour may not exceed its alpha; the cap holds that against float
      // rounding.
      line[ox] = qRgba(std::min(channel(a[0]), alpha), std::min(channel(a[1]), alpha), std::min(channel(a[2]), alpha),
                       alpha);
    }
    std::fill(acc_.begin(), acc_.end(), 0.0f);
    acc_weight_ = 0;
    ++oy_;
  }

  QImage& out_;
  bool alpha_;
  uint32_t ow_, oh_, height_;
  std::vector<Span> spans_;
  double sy_ = 1;
  std::vector<float> line_, acc_;
  double acc_weight_ = 0;
  // The next source row, and the output row being gathered.
  uint32_t y_ = 0, oy_ = 0;
};

// libpng requires that its error handler does not return.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// Hands libpng the device's bytes; a short read is its error.
void read_data(png_structp png, png_bytep data, size_t n) {
  auto* in = static_cast<QIODevice*>(png_get_io_ptr(png));
  size_t got = 0;
  while (got < n) {
    const qint64 r = in->read(reinterpret_cast<char*>(data) + got, qint64(n - got));
    if (r <= 0) png_error(png, "the picture ends early");
    got += size_t(r);
  }
}

// What one read needs, made before the jump point and freed after it.
struct Read {
  QIODevice* in = nullptr;
  QSize size;
  size_t whole_limit = 0;
  const std::atomic<bool>* stop = nullptr;
  QImage out;
  std::vector<uint8_t> rows;  // one row, or an interlaced picture whole
  std::vector<png_bytep> pointers;
  std::optional<Shrink> shrink;
};

bool stopped(const Read& r) { return r.stop && r.stop->load(std::memory_order_relaxed); }

QColorSpace colour_space(png_structp png, png_infop info) {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  // An embedded profile that Qt accepts comes first, then the sRGB mark, then the bare gamma.
  if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length > 0) {
    QColorSpace space = QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(profile), qsizetype(length)));
    if (space.isValid()) return space;
  }
  int intent = 0;
  if (png_get_sRGB(png, info, &intent)) return QColorSpace(QColorSpace::SRgb);
  double gamma = 0;
  // The file stores the encoding exponent, Qt takes the decoding one: 0.45455 becomes 2.2.
  if (png_get_gAMA(png, info, &gamma) && gamma > 0) return QColorSpace(QColorSpace::Primaries::SRgb, float(1.0 / gamma));
  return {};
}

// The jump point of libpng's errors: only plain values live in this frame, and no frame of ours
// with anything to destroy lies between it and libpng.
bool decode(png_structp png, png_infop info, Read& r) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, r.in, read_data);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
  if (!width || !height || r.size.width() <= 0 || r.size.height() <= 0 || png_uint_32(r.size.width()) > width ||
      png_uint_32(r.size.height()) > height)
    return false;
  // Asked before the transforms, since a tRNS chunk becomes a real alpha channel through
  // png_set_expand.
  const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_expand(png);
  png_set_scale_16(png);
  if (!(colour & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // Must come before png_read_update_info; gives 7 passes for an interlaced picture, otherwise 1.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  // Shrink steps through a row by four bytes a pixel, so any other layout is refused.
  if (row_bytes != size_t(width) * 4) return false;
  const bool whole = passes > 1;
  if (whole && uint64_t(row_bytes) * height > r.whole_limit) return false;
  r.out = QImage(r.size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  if (r.out.isNull()) return false;
  r.out.setColorSpace(colour_space(png, info));
  r.rows.resize(whole ? row_bytes * height : row_bytes);
  Shrink& shrink = r.shrink.emplace(width, height, r.out, alpha);
  if (whole) {
    r.pointers.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) r.pointers[y] = r.rows.data() + size_t(y) * row_bytes;
    // Each pass fills in only its own pixels of the same rows, so averaging waits for the last
    // pass.
    for (int pass = 0; pass < passes; ++pass) {
      if (stopped(r)) return false;
      png_read_rows(png, r.pointers.data(), nullptr, height);
    }
    for (png_uint_32 y = 0; y < height; ++y) shrink.row(r.pointers[y]);
  } else {
    for (png_uint_32 y = 0; y < height; ++y) {
      if ((y & 63) == 0 && stopped(r)) return false;
      png_read_row(png, r.rows.data(), nullptr);
      shrink.row(r.rows.data());
    }
  }
  shrink.finish();
  return true;
}

}  // namespace

QImage read_scaled(QIODevice& in, QSize size, size_t whole_limit, const std::atomic<bool>* stop) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return {};
  }
  Read r;
  r.in = &in;
  r.size = size;
  r.whole_limit = whole_limit;
  r.stop = stop;
  const bool ok = decode(png, info, r);
  // Runs for success, error and stop alike, as decode returns normally in each case.
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return {};
  return std::move(r.out);
}

}  // namespace print_png
