#include "core/Raster.h"

#include "core/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The hottest loops are cloned for AVX2 and picked at run time, so the binary still runs on any
// x86-64. Sanitizer builds go without: their runtimes are not up yet when the ifunc resolvers run.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QS_NO_CLONES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(QS_NO_CLONES)
#define QS_HOT_LOOP
#else
#define QS_HOT_LOOP __attribute__((target_clones("avx2", "default")))
#endif

namespace qs {
namespace {

// The source index under the centre of destination pixel i of n, for a source extent of m.
inline int NearestIndex(int i, int n, int m) {
    return static_cast<int>((static_cast<int64_t>(2 * i + 1) * m) / (2 * static_cast<int64_t>(n)));
}

// Bilinear sampling along one axis: the two source indices (relative to the source rectangle,
// clamped to it) and the weight of the second in 1/256.
struct AxisSample {
    int I0;
    int I1;
    uint32_t W;
};

AxisSample BilinearSample(int i, int n, int m) {
    double f = (i + 0.5) * m / n - 0.5;
    f = std::clamp(f, 0.0, static_cast<double>(m - 1));
    int i0 = static_cast<int>(f);
    int i1 = std::min(i0 + 1, m - 1);
    auto w = static_cast<uint32_t>((f - i0) * 256.0 + 0.5);
    return {i0, i1, w};
}

inline uint32_t BlendPixel(uint32_t s, uint32_t d, uint32_t master) {
    return BlendByAlpha(s, d, Div255Round((s >> 24) * master));
}

// d[i] := s[i] blended onto u[i]. u may be d itself (blending in place).
void BlendRowPlain(uint32_t* d, const uint32_t* u, const uint32_t* s, int n, uint32_t master) {
    for (int i = 0; i < n; ++i) d[i] = BlendPixel(s[i], u[i], master);
}

#if defined(__x86_64__)
// round(x / 255) in each 16-bit lane, for x <= 65025: ((x + 128) * 257) >> 16 equals Div255Round.
__attribute__((target("avx2"))) inline __m256i Div255Round16(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// Four pixels widened to 16-bit lanes (B, G, R, A each): the blended colour, the alpha lane kept.
__attribute__((target("avx2"))) inline __m256i BlendLanes(__m256i s, __m256i d, __m256i master) {
    // Each pixel's A copied into its B, G, R lanes and 0 into its A lane: a zero weight keeps d's alpha.
    const __m256i spreadAlpha = _mm256_setr_epi8(6, -1, 6, -1, 6, -1, -1, -1, 14, -1, 14, -1, 14, -1, -1, -1,  //
                                                 6, -1, 6, -1, 6, -1, -1, -1, 14, -1, 14, -1, 14, -1, -1, -1);
    const __m256i a = Div255Round16(_mm256_mullo_epi16(_mm256_shuffle_epi8(s, spreadAlpha), master));
    const __m256i ia = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return Div255Round16(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, ia)));
}

// Eight pixels a round with exact integer arithmetic, so it matches BlendRowPlain bit for bit.
__attribute__((target("avx2"))) void BlendRowAvx2(uint32_t* d, const uint32_t* u, const uint32_t* s, int n,
                                                  uint32_t master) {
    const __m256i m = _mm256_set1_epi16(static_cast<int16_t>(master));
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i));
        const __m256i lo = BlendLanes(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(dv, zero), m);
        const __m256i hi = BlendLanes(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(dv, zero), m);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_packus_epi16(lo, hi));
    }
    BlendRowPlain(d + i, u + i, s + i, n - i, master);
}

using BlendRowFn = void (*)(uint32_t*, const uint32_t*, const uint32_t*, int, uint32_t);

// Picked once: a plain function pointer works in sanitizer builds too, unlike an ifunc clone.
BlendRowFn PickBlendRow() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? BlendRowAvx2 : BlendRowPlain;
}

void BlendRow(uint32_t* d, const uint32_t* u, const uint32_t* s, int n, uint32_t master) {
    static const BlendRowFn row = PickBlendRow();
    row(d, u, s, n, master);
}
#else
void BlendRow(uint32_t* d, const uint32_t* u, const uint32_t* s, int n, uint32_t master) {
    BlendRowPlain(d, u, s, n, master);
}
#endif

QS_HOT_LOOP void GatherRow(uint32_t* __restrict d,
                                                                const uint32_t* __restrict s,
                                                                const int* __restrict columns, int n) {
    for (int i = 0; i < n; ++i) d[i] = s[columns[i]];
}

// The bilinear stretch in two passes per destination row, each a loop the compiler vectorises:
// the two source rows blended vertically into 16-bit channels (at most 255 * 256), then each
// destination pixel from two of those. The weighted sum is the one of the per-pixel form, with no
// rounding in between, so the result is the same. Channels are the bytes of a little-endian pixel.
QS_HOT_LOOP void VerticalLerp(uint16_t* __restrict v, const uint8_t* __restrict row0,
                              const uint8_t* __restrict row1, int n, uint32_t wy) {
    const auto w1 = static_cast<uint16_t>(wy), w0 = static_cast<uint16_t>(256 - wy);
    for (int i = 0; i < n; ++i) v[i] = static_cast<uint16_t>(row0[i] * w0 + row1[i] * w1);
}

QS_HOT_LOOP void HorizontalLerp(uint32_t* __restrict d, const uint16_t* __restrict v,
                                const AxisSample* __restrict xs, int n, int first) {
    for (int i = 0; i < n; ++i) {
        const uint16_t* p0 = v + 4 * (xs[i].I0 - first);
        const uint16_t* p1 = v + 4 * (xs[i].I1 - first);
        const uint32_t w1 = xs[i].W, w0 = 256 - w1;
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) out |= ((p0[c] * w0 + p1[c] * w1 + 32768) >> 16) << (8 * c);
        d[i] = out;
    }
}

// Clips a same-size transfer of srcRect to (dx, dy) against both bitmaps; false when nothing is left.
bool ClipTransfer(const Bitmap32& dst, int& dx, int& dy, const Bitmap32& src, Rect& srcRect) {
    Rect s = srcRect.Intersect(src.BoundsRect());
    if (s.IsEmpty()) return false;
    dx += s.Left - srcRect.Left;
    dy += s.Top - srcRect.Top;
    Rect d = Rect::FromSize(dx, dy, s.Width(), s.Height()).Intersect(dst.BoundsRect());
    if (d.IsEmpty()) return false;
    srcRect = Rect::FromSize(s.Left + d.Left - dx, s.Top + d.Top - dy, d.Width(), d.Height());
    dx = d.Left;
    dy = d.Top;
    return true;
}

// The destination columns [x0, x1) of dstRect whose nearest source column lies inside src.
bool NearestSpan(int dstLeft, int dstLen, int clipLo, int clipHi, int srcLeft, int srcLen, int srcLimit,
                 int& lo, int& hi) {
    lo = std::max(dstLeft, clipLo);
    hi = std::min(dstLeft + dstLen, clipHi);
    while (lo < hi && srcLeft + NearestIndex(lo - dstLeft, dstLen, srcLen) < 0) ++lo;
    while (lo < hi && srcLeft + NearestIndex(hi - 1 - dstLeft, dstLen, srcLen) >= srcLimit) --hi;
    return lo < hi;
}

}  // namespace

void CopyPixels(Bitmap32& dst, int dx, int dy, const Bitmap32& src, const Rect& srcRect) {
    Rect s = srcRect;
    if (!ClipTransfer(dst, dx, dy, src, s)) return;
    const size_t bytes = static_cast<size_t>(s.Width()) * 4;
    for (int y = 0; y < s.Height(); ++y) std::memmove(dst.Row(dy + y) + dx, src.Row(s.Top + y) + s.Left, bytes);
}

void StretchNearest(Bitmap32& dst, const Rect& dstRect, const Bitmap32& src, const Rect& srcRect) {
    const int dw = dstRect.Width(), dh = dstRect.Height(), sw = srcRect.Width(), sh = srcRect.Height();
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    int x0, x1, y0, y1;
    if (!NearestSpan(dstRect.Left, dw, 0, dst.Width(), srcRect.Left, sw, src.Width(), x0, x1)) return;
    if (!NearestSpan(dstRect.Top, dh, 0, dst.Height(), srcRect.Top, sh, src.Height(), y0, y1)) return;
    std::vector<int> columns(static_cast<size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x) columns[x - x0] = srcRect.Left + NearestIndex(x - dstRect.Left, dw, sw);
    for (int y = y0; y < y1; ++y) {
        const uint32_t* s = src.Row(srcRect.Top + NearestIndex(y - dstRect.Top, dh, sh));
        GatherRow(dst.Row(y) + x0, s, columns.data(), x1 - x0);
    }
}

void CopyRect(Bitmap32& dst, const Rect& dstRect, const Bitmap32& src, const Rect& srcRect) {
    if (dstRect.Width() == srcRect.Width() && dstRect.Height() == srcRect.Height())
        CopyPixels(dst, dstRect.Left, dstRect.Top, src, srcRect);
    else
        StretchNearest(dst, dstRect, src, srcRect);
}

void BlendDraw(Bitmap32& dst, int dx, int dy, const Bitmap32& src, const Rect& srcRect, uint8_t masterAlpha) {
    Rect s = srcRect;
    if (masterAlpha == 0 || !ClipTransfer(dst, dx, dy, src, s)) return;
    for (int y = 0; y < s.Height(); ++y) {
        uint32_t* row = dst.Row(dy + y) + dx;
        BlendRow(row, row, src.Row(s.Top + y) + s.Left, s.Width(), masterAlpha);
    }
}

void BlendComposite(Bitmap32& dst, const Bitmap32& under, const Bitmap32& over, uint8_t masterAlpha) {
    const int w = std::min({dst.Width(), under.Width(), over.Width()});
    const int h = std::min({dst.Height(), under.Height(), over.Height()});
    if (w <= 0 || h <= 0) return;
    for (int y = 0; y < h; ++y) {
        if (masterAlpha == 0)
            std::memmove(dst.Row(y), under.Row(y), static_cast<size_t>(w) * 4);
        else
            BlendRow(dst.Row(y), under.Row(y), over.Row(y), w, masterAlpha);
    }
}

void StretchBilinear(Bitmap32& dst, const Rect& dstRect, const Bitmap32& src, const Rect& srcRect) {
    const int dw = dstRect.Width(), dh = dstRect.Height();
    const Rect s = srcRect.Intersect(src.BoundsRect());
    const Rect d = dstRect.Intersect(dst.BoundsRect());
    if (dw <= 0 || dh <= 0 || s.IsEmpty() || d.IsEmpty()) return;
    std::vector<AxisSample> xs(static_cast<size_t>(d.Width()));
    for (int x = d.Left; x < d.Right; ++x) {
        AxisSample a = BilinearSample(x - dstRect.Left, dw, s.Width());
        xs[x - d.Left] = {a.I0 + s.Left, a.I1 + s.Left, a.W};
    }
    // Samples grow with x: the destination rows read source columns [first, last] only.
    const int first = xs.front().I0, columns = xs.back().I1 - first + 1;
    const int64_t pixels = static_cast<int64_t>(d.Width()) * d.Height();
    SplitRows(d.Height(), pixels, [&](int begin, int end) {
        std::vector<uint16_t> blended(static_cast<size_t>(columns) * 4);
        for (int y = d.Top + begin; y < d.Top + end; ++y) {
            const AxisSample a = BilinearSample(y - dstRect.Top, dh, s.Height());
            const auto* row0 = reinterpret_cast<const uint8_t*>(src.Row(s.Top + a.I0) + first);
            const auto* row1 = reinterpret_cast<const uint8_t*>(src.Row(s.Top + a.I1) + first);
            VerticalLerp(blended.data(), row0, row1, columns * 4, a.W);
            HorizontalLerp(dst.Row(y) + d.Left, blended.data(), xs.data(), d.Width(), first);
        }
    });
}

void FillRect(Bitmap32& dst, const Rect& rect, uint32_t argb) {
    Rect r = rect.Intersect(dst.BoundsRect());
    for (int y = r.Top; y < r.Bottom; ++y) std::fill(dst.Row(y) + r.Left, dst.Row(y) + r.Right, argb);
}

void SetAlpha(Bitmap32& bitmap, uint8_t alpha) {
    uint32_t* p = bitmap.Bits();
    const size_t n = static_cast<size_t>(bitmap.Width()) * bitmap.Height();
    const uint32_t a = static_cast<uint32_t>(alpha) << 24;
    for (size_t i = 0; i < n; ++i) p[i] = (p[i] & 0x00FFFFFFu) | a;
}

namespace reference {

void StretchNearest(Bitmap32& dst, const Rect& dstRect, const Bitmap32& src, const Rect& srcRect) {
    const int dw = dstRect.Width(), dh = dstRect.Height(), sw = srcRect.Width(), sh = srcRect.Height();
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    for (int y = dstRect.Top; y < dstRect.Bottom; ++y)
        for (int x = dstRect.Left; x < dstRect.Right; ++x) {
            if (x < 0 || y < 0 || x >= dst.Width() || y >= dst.Height()) continue;
            // Centre of the destination pixel mapped into the source rectangle.
            double fx = (x - dstRect.Left + 0.5) * sw / dw;
            double fy = (y - dstRect.Top + 0.5) * sh / dh;
            int sx = srcRect.Left + static_cast<int>(fx);
            int sy = srcRect.Top + static_cast<int>(fy);
            if (sx < 0 || sy < 0 || sx >= src.Width() || sy >= src.Height()) continue;
            dst.SetPixel(x, y, src.Pixel(sx, sy));
        }
}

void BlendDraw(Bitmap32& dst, int dx, int dy, const Bitmap32& src, const Rect& srcRect, uint8_t masterAlpha) {
    for (int y = srcRect.Top; y < srcRect.Bottom; ++y)
        for (int x = srcRect.Left; x < srcRect.Right; ++x) {
            int tx = dx + x - srcRect.Left, ty = dy + y - srcRect.Top;
            if (x < 0 || y < 0 || x >= src.Width() || y >= src.Height()) continue;
            if (tx < 0 || ty < 0 || tx >= dst.Width() || ty >= dst.Height()) continue;
            uint32_t s = src.Pixel(x, y), d = dst.Pixel(tx, ty);
            double a = std::round((s >> 24) * masterAlpha / 255.0);
            uint32_t out = d & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                double c = (((s >> shift) & 255) * a + ((d >> shift) & 255) * (255 - a)) / 255.0;
                out |= static_cast<uint32_t>(std::round(c)) << shift;
            }
            dst.SetPixel(tx, ty, out);
        }
}

void BlendComposite(Bitmap32& dst, const Bitmap32& under, const Bitmap32& over, uint8_t masterAlpha) {
    const Rect common = dst.BoundsRect().Intersect(under.BoundsRect()).Intersect(over.BoundsRect());
    qs::CopyPixels(dst, 0, 0, under, common);
    reference::BlendDraw(dst, 0, 0, over, common, masterAlpha);
}

void StretchBilinear(Bitmap32& dst, const Rect& dstRect, const Bitmap32& src, const Rect& srcRect) {
    Rect s = srcRect.Intersect(src.BoundsRect());
    if (dstRect.IsEmpty() || s.IsEmpty()) return;
    for (int y = dstRect.Top; y < dstRect.Bottom; ++y)
        for (int x = dstRect.Left; x < dstRect.Right; ++x) {
            if (x < 0 || y < 0 || x >= dst.Width() || y >= dst.Height()) continue;
            AxisSample ax = BilinearSample(x - dstRect.Left, dstRect.Width(), s.Width());
            AxisSample ay = BilinearSample(y - dstRect.Top, dstRect.Height(), s.Height());
            uint32_t p00 = src.Pixel(s.Left + ax.I0, s.Top + ay.I0), p01 = src.Pixel(s.Left + ax.I1, s.Top + ay.I0);
            uint32_t p10 = src.Pixel(s.Left + ax.I0, s.Top + ay.I1), p11 = src.Pixel(s.Left + ax.I1, s.Top + ay.I1);
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                double top = ((p00 >> shift) & 255) * (256.0 - ax.W) + ((p01 >> shift) & 255) * ax.W;
                double bottom = ((p10 >> shift) & 255) * (256.0 - ax.W) + ((p11 >> shift) & 255) * ax.W;
                out |= static_cast<uint32_t>(std::floor((top * (256.0 - ay.W) + bottom * ay.W) / 65536.0 + 0.5)) << shift;
            }
            dst.SetPixel(x, y, out);
        }
}

}  // namespace reference
}  // namespace qs
