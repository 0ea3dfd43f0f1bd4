#include "platform/sdl/scaled_picture.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/toolkit/application.h"
#include "platform/toolkit/error.h"

namespace rotorix::platform {

namespace {

// More separate areas than this cost more in calls to the display than
// they save in pixels: they are drawn as one.
constexpr std::size_t kMostAreas = 16;

const std::uint16_t* Row565(const SDL_Surface* s, int y) {
  return reinterpret_cast<const std::uint16_t*>(static_cast<const char*>(s->pixels) + y * s->pitch);
}

// A 16-bit colour as 32 bits, each channel widened by repeating its top
// bits so white stays white; opaque. Plain arithmetic, which the compiler
// vectorises.
inline std::uint32_t To8888(std::uint32_t c) {
  return 0xFF000000u | ((c & 0xF800) << 8) | ((c & 0xE000) << 3) | ((c & 0x07E0) << 5) | ((c & 0x0600) >> 1) |
         ((c & 0x001F) << 3) | ((c & 0x001C) >> 2);
}

struct Widen {
  using Pixel = std::uint32_t;
  static void Row(const std::uint16_t* from, Pixel* to, int n) {
    for (int i = 0; i < n; ++i) to[i] = To8888(from[i]);
  }
};

struct Same {
  using Pixel = std::uint16_t;
  static void Row(const std::uint16_t* from, Pixel* to, int n) { std::memcpy(to, from, n * sizeof(Pixel)); }
};

// Spreads game columns x0..x1-1 of a converted row over the target row
// `out` (the picture's column 0), column x covering out[starts[x]] up to
// out[starts[x + 1] - 1]. Each column covers K or K + 1 pixels (K >= 1); K + 1 are
// written, and when it covers K the last one is written over by the next
// column, which keeps the loop free of branches. The area's last column is
// written exactly, so nothing right of the area is touched.
template <int K, typename Pixel>
void SpreadRow(const Pixel* row, const int* starts, int x0, int x1, Pixel* out) {
  for (int x = x0; x < x1 - 1; ++x) {
    const Pixel v = row[x];
    Pixel* d = out + starts[x];
    for (int k = 0; k <= K; ++k) d[k] = v;
  }
  for (int t = starts[x1 - 1]; t < starts[x1]; ++t) out[t] = row[x1 - 1];
}

template <typename Pixel>
void SpreadAnyRow(const Pixel* row, const int* starts, int x0, int x1, Pixel* out) {
  for (int x = x0; x < x1; ++x) std::fill(out + starts[x], out + starts[x + 1], row[x]);
}

template <typename Convert>
void Draw(const SDL_Surface* frame, const GameRect& a, const PixelTarget& target, const Letterbox& box) {
  using Pixel = typename Convert::Pixel;
  auto targetRow = [&](int ty) {
    return reinterpret_cast<Pixel*>(static_cast<char*>(target.pixels) +
                                    static_cast<std::ptrdiff_t>(ty) * target.pitch) +
           box.x;
  };
  if (box.w == kScreenWidth && box.h == kScreenHeight) {  // one to one: convert in place
    for (int y = a.y; y < a.y + a.h; ++y)
      Convert::Row(Row565(frame, y) + a.x, targetRow(box.y + y) + a.x, a.w);
    return;
  }
  // Where each of the area's columns starts, by game column; only the area's own are worked out.
  const int x1 = a.x + a.w;
  std::array<int, kScreenWidth + 1> starts;
  for (int x = a.x; x <= x1; ++x) starts[static_cast<std::size_t>(x)] = box.ColumnStart(x);
  std::array<Pixel, kScreenWidth> row;
  const int k = box.w / kScreenWidth;
  const std::size_t bytes =
      static_cast<std::size_t>(starts[static_cast<std::size_t>(x1)] - starts[static_cast<std::size_t>(a.x)]) *
      sizeof(Pixel);
  for (int y = a.y; y < a.y + a.h; ++y) {
    const int top = box.RowStart(y), bottom = box.RowStart(y + 1);
    if (top == bottom) continue;  // a picture smaller than 800x600 drops this row
    Convert::Row(Row565(frame, y) + a.x, row.data() + a.x, a.w);
    Pixel* out = targetRow(box.y + top);
    switch (k) {
      case 1:
        SpreadRow<1>(row.data(), starts.data(), a.x, x1, out);
        break;
      case 2:
        SpreadRow<2>(row.data(), starts.data(), a.x, x1, out);
        break;
      case 3:
        SpreadRow<3>(row.data(), starts.data(), a.x, x1, out);
        break;
      default:  // smaller than 800 wide (columns dropped), or very large
        SpreadAnyRow(row.data(), starts.data(), a.x, x1, out);
        break;
    }
    // The rows below that show the same game row are copies of this one.
    const Pixel* first = out + starts[static_cast<std::size_t>(a.x)];
    for (int ty = top + 1; ty < bottom; ++ty)
      std::memcpy(targetRow(box.y + ty) + starts[static_cast<std::size_t>(a.x)], first, bytes);
  }
}

bool Is8888(std::uint32_t format) {
  return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
}

// First and last 16-bit pixel at which two rows differ; false when equal.
bool RowDifference(const std::uint16_t* a, const std::uint16_t* b, int n, int* first, int* last) {
  if (std::memcmp(a, b, static_cast<std::size_t>(n) * 2) == 0) return false;
  int f = 0;
  while (a[f] == b[f]) ++f;
  int l = n - 1;
  while (a[l] == b[l]) --l;
  *first = f;
  *last = l;
  return true;
}

}  // namespace

FrameChanges::FrameChanges() = default;
FrameChanges::~FrameChanges() = default;

void FrameChanges::AddRow(int y, int first, int last) {
  if (!areas_.empty()) {
    GameRect& band = areas_.back();
    if (band.y + band.h == y) {  // the band of the row above grows
      const int right = std::max(band.x + band.w, last + 1);
      band.x = std::min(band.x, first);
      band.w = right - band.x;
      ++band.h;
      return;
    }
  }
  areas_.push_back({first, y, last - first + 1, 1});
}

const std::vector<GameRect>& FrameChanges::Since(const SDL_Surface* frame) {
  areas_.clear();
  if (!last_) {
    last_.reset(SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 16, SDL_PIXELFORMAT_RGB565));
    if (!last_) throw GameError(std::string("Surface cannot be made: ") + SDL_GetError());
  }
  if (whole_) {
    whole_ = false;
    for (int y = 0; y < kScreenHeight; ++y)
      std::memcpy(const_cast<std::uint16_t*>(Row565(last_.get(), y)), Row565(frame, y), kScreenWidth * 2);
    areas_.push_back({0, 0, kScreenWidth, kScreenHeight});
    return areas_;
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint16_t* now = Row565(frame, y);
    auto* before = const_cast<std::uint16_t*>(Row565(last_.get(), y));
    int first = 0, last = 0;
    if (!RowDifference(now, before, kScreenWidth, &first, &last)) continue;
    std::memcpy(before + first, now + first, static_cast<std::size_t>(last - first + 1) * 2);
    AddRow(y, first, last);
  }
  if (areas_.size() > kMostAreas) {
    GameRect all = areas_.front();
    int right = all.x + all.w;
    for (const GameRect& r : areas_) {
      all.x = std::min(all.x, r.x);
      right = std::max(right, r.x + r.w);
    }
    all.w = right - all.x;
    all.h = areas_.back().y + areas_.back().h - all.y;
    areas_.assign(1, all);
  }
  return areas_;
}

bool CanDrawScaled(std::uint32_t format) {
  return Is8888(format) || format == SDL_PIXELFORMAT_RGB565;
}

GameRect Covered(const GameRect& a, const Letterbox& box) {
  const int left = box.ColumnStart(a.x), top = box.RowStart(a.y);
  return {box.x + left, box.y + top, box.ColumnStart(a.x + a.w) - left, box.RowStart(a.y + a.h) - top};
}

GameRect DrawScaled(const SDL_Surface* frame, const GameRect& area, const PixelTarget& target,
                    const Letterbox& box) {
  if (box.Empty() || area.w <= 0 || area.h <= 0) return {};
  if (Is8888(target.format)) {
    Draw<Widen>(frame, area, target, box);
  } else {
    Draw<Same>(frame, area, target, box);
  }
  return Covered(area, box);
}

namespace {

// Each byte of o is a + (b - a) * w / 256 of the bytes of a and b, w its own weight (0..256) or one for all.
// Plain 16-bit arithmetic on bytes, which the compiler vectorises; a weight of 0 gives a exactly.
void BlendBytes(const std::uint8_t* a, const std::uint8_t* b, const std::uint16_t* w, std::uint8_t* o,
                std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    o[i] = static_cast<std::uint8_t>((a[i] * (256 - w[i]) + b[i] * w[i]) >> 8);
}

void BlendBytes(const std::uint8_t* a, const std::uint8_t* b, unsigned w, std::uint8_t* o, std::size_t n) {
  const unsigned v = 256 - w;
  for (std::size_t i = 0; i < n; ++i) o[i] = static_cast<std::uint8_t>((a[i] * v + b[i] * w) >> 8);
}

const std::uint8_t* Bytes(const std::uint32_t* p) {
  return reinterpret_cast<const std::uint8_t*>(p);
}

}  // namespace

FilteredPicture::FilteredPicture() = default;
FilteredPicture::~FilteredPicture() = default;

FilteredPicture::Axis FilteredPicture::Weights(int target, int game, settings::Filter filter) {
  Axis axis;
  axis.first.resize(static_cast<std::size_t>(target));
  axis.second.resize(static_cast<std::size_t>(target));
  axis.weight.resize(static_cast<std::size_t>(target));
  const std::int64_t T = target, G = game;
  for (std::int64_t t = 0; t < T; ++t) {
    const auto i = static_cast<std::size_t>(t);
    int g0 = static_cast<int>(t * G / T), g1 = g0, weight = 0;
    if (filter == settings::Filter::Sharp) {
      // The target pixel covers game x from t*G/T to (t+1)*G/T: one game pixel, or the end of one and the
      // start of the next, blended by how much of each it covers.
      g1 = std::min(g0 + 1, static_cast<int>(((t + 1) * G - 1) / T));  // two at most: the picture grows
      if (g1 > g0) weight = static_cast<int>(256 * ((t + 1) * G - g1 * T) / G);
    } else if (filter == settings::Filter::Linear) {
      // Between the centres of the two game pixels round the target pixel's centre.
      const std::int64_t centre = std::max<std::int64_t>(0, (2 * t + 1) * G - T);  // 2T times its game x
      g0 = static_cast<int>(centre / (2 * T));
      g1 = std::min(g0 + 1, game - 1);
      weight = g1 == g0 ? 0 : static_cast<int>(256 * (centre % (2 * T)) / (2 * T));
    }
    axis.first[i] = std::min(g0, game - 1);
    axis.second[i] = std::min(g1, game - 1);
    axis.weight[i] = axis.first[i] == axis.second[i] ? 0 : weight;
  }
  return axis;
}

const std::uint32_t* FilteredPicture::FilteredRow(const SDL_Surface* frame, int gy, int tx0, int tx1) {
  for (int r = 0; r < 2; ++r) {
    if (rowOf_[r] == gy) return rows_[r].data();
  }
  const int r = next_;
  next_ = 1 - next_;
  rowOf_[r] = gy;
  Widen::Row(Row565(frame, gy), wide_.data(), kScreenWidth);
  std::uint32_t* out = rows_[r].data();
  if (filter_ == settings::Filter::Sharp) {
    // A blended target pixel mixes a game pixel with the next at that edge's one weight: each edge is mixed
    // once, after the row, and every target pixel is then a copy of a game pixel or of an edge.
    std::uint32_t* edges = wide_.data() + kScreenWidth;
    BlendBytes(Bytes(wide_.data()), Bytes(wide_.data() + 1), edgeWeights_.data(),
               reinterpret_cast<std::uint8_t*>(edges), (kScreenWidth - 1) * 4);
    for (int t = tx0; t < tx1; ++t)
      out[t] = wide_[static_cast<std::size_t>(sources_[static_cast<std::size_t>(t)])];
    return out;
  }
  for (int t = tx0; t < tx1; ++t) {
    const auto i = static_cast<std::size_t>(t);
    left_[i] = wide_[static_cast<std::size_t>(xs_.first[i])];
    right_[i] = wide_[static_cast<std::size_t>(xs_.second[i])];
  }
  BlendBytes(Bytes(left_.data() + tx0), Bytes(right_.data() + tx0), byteWeights_.data() + 4 * tx0,
             reinterpret_cast<std::uint8_t*>(out + tx0), static_cast<std::size_t>(tx1 - tx0) * 4);
  return out;
}

GameRect FilteredPicture::Draw(const SDL_Surface* frame, const GameRect& a, const PixelTarget& target,
                               const Letterbox& box, settings::Filter filter) {
  if (box.Empty() || a.w <= 0 || a.h <= 0) return {};
  if (box.w != w_ || box.h != h_ || filter != filter_) {
    xs_ = Weights(box.w, kScreenWidth, filter);
    ys_ = Weights(box.h, kScreenHeight, filter);
    byteWeights_.resize(4 * xs_.weight.size());
    for (std::size_t i = 0; i < byteWeights_.size(); ++i)
      byteWeights_[i] = static_cast<std::uint16_t>(xs_.weight[i / 4]);
    // Sharp: where each target pixel is copied from, a game pixel (0..799) or the edge after one (800..1599),
    // and each edge's weight.
    wide_.assign(2 * kScreenWidth, 0);
    sources_.resize(xs_.weight.size());
    edgeWeights_.assign(4 * kScreenWidth, 0);
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      const int edge = xs_.weight[i] != 0;
      sources_[i] = xs_.first[i] + edge * kScreenWidth;
      if (edge) {
        for (int c = 0; c < 4; ++c)
          edgeWeights_[4 * static_cast<std::size_t>(xs_.first[i]) + c] =
              static_cast<std::uint16_t>(xs_.weight[i]);
      }
    }
    for (auto* row : {&left_, &right_, &rows_[0], &rows_[1]}) row->resize(xs_.weight.size());
    w_ = box.w;
    h_ = box.h;
    filter_ = filter;
  }
  rowOf_[0] = rowOf_[1] = -1;
  // The target pixels that blend in any game pixel of the area: the tables only grow along a side.
  const auto span = [](const Axis& axis, int from, int to) {
    const auto lo = std::lower_bound(axis.second.begin(), axis.second.end(), from) - axis.second.begin();
    const auto hi = std::upper_bound(axis.first.begin(), axis.first.end(), to - 1) - axis.first.begin();
    return std::pair<int, int>(static_cast<int>(lo), static_cast<int>(hi));
  };
  const auto [tx0, tx1] = span(xs_, a.x, a.x + a.w);
  const auto [ty0, ty1] = span(ys_, a.y, a.y + a.h);
  for (int ty = ty0; ty < ty1; ++ty) {
    const auto j = static_cast<std::size_t>(ty);
    auto* out = reinterpret_cast<std::uint32_t*>(static_cast<char*>(target.pixels) +
                                                 static_cast<std::ptrdiff_t>(box.y + ty) * target.pitch) +
                box.x;
    const std::uint32_t* top = FilteredRow(frame, ys_.first[j], tx0, tx1);
    if (ys_.weight[j] == 0) {
      std::memcpy(out + tx0, top + tx0, static_cast<std::size_t>(tx1 - tx0) * 4);
      continue;
    }
    // Both rows are held: the one below may take the older buffer, never this one.
    const std::uint32_t* below = FilteredRow(frame, ys_.second[j], tx0, tx1);
    top = rows_[rowOf_[0] == ys_.first[j] ? 0 : 1].data();
    BlendBytes(Bytes(top + tx0), Bytes(below + tx0), static_cast<unsigned>(ys_.weight[j]),
               reinterpret_cast<std::uint8_t*>(out + tx0), static_cast<std::size_t>(tx1 - tx0) * 4);
  }
  return {box.x + tx0, box.y + ty0, tx1 - tx0, ty1 - ty0};
}

}  // namespace rotorix::platform
