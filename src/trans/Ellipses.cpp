// Effects 71-76: ellipses. Each frame adds the new picture inside a rounded rectangle: one that grows
// from the centre ("Ellipse Out"), the outside of one that shrinks ("Ellipse In"), or a half ellipse
// growing from an edge whose corners then sharpen until it covers the picture.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "core/Numbers.h"
#include "trans/EffectFamilies.h"
#include "trans/RegionCompose.h"
#include "trans/TransThread.h"
#include "trans/Transition.h"

namespace qs {
namespace {

enum class Growth {
    Out,       // from the centre
    In,        // the old picture inside a shrinking ellipse
    FromEdge,  // a half ellipse from an edge, then sharpening corners
};

enum class Edge { Left, Right, Up, Bottom };

struct EllipseKind {
    Growth Shape;
    Edge From = Edge::Left;
};

// Rows in kind order, 1..6.
constexpr std::array<EllipseKind, 6> kEllipseKinds = {{
    {Growth::Out},
    {Growth::In},
    {Growth::FromEdge, Edge::Left},
    {Growth::FromEdge, Edge::Right},
    {Growth::FromEdge, Edge::Up},
    {Growth::FromEdge, Edge::Bottom},
}};

struct Geometry {
    int W, H, W2, H2, S;
    int Cw, Ch;  // the growth per frame: ceil(W / s), ceil(H / s)
};

// The corner size of the sharpening phase for a side of the given length.
int Sharpened(int length, int i, int s) {
    return std::max(0, length - CeilInt((i - 0.9 * s) * (double(length) / s) * 2));
}

std::optional<Region> CentreRegion(const Geometry& g, Growth shape, int i) {
    if (shape == Growth::Out) {
        if (i == 0) return std::nullopt;
        return RoundRectRegion(g.W2 - i * g.Cw, g.H2 - i * g.Ch, g.W2 + i * g.Cw, g.H2 + i * g.Ch, g.W, g.H);
    }
    // At l = -1 (the last frame) the corners come reversed, which is the same ellipse as l = 1.
    const int l = RoundHalfEven(g.S / 1.5 - i);
    return Region::FromRect({0, 0, g.W, g.H})
        .Subtract(RoundRectRegion(g.W2 - l * g.Cw, g.H2 - l * g.Ch, g.W2 + l * g.Cw, g.H2 + l * g.Ch, g.W, g.H));
}

std::optional<Region> EdgeRegion(const Geometry& g, Edge edge, int i) {
    if (i == 0) return std::nullopt;
    const int w = g.W, h = g.H, s = g.S, cw = g.Cw, ch = g.Ch;
    switch (edge) {
        case Edge::Left:
            if (i * cw <= w) return RoundRectRegion(-i * cw, 0, i * cw, h + 1, w, h);
            return RoundRectRegion(-w, 0, w, h + 1, Sharpened(w, i, s), Sharpened(h, i, s));
        case Edge::Right:
            if (i * cw <= w) return RoundRectRegion(w - i * cw, 0, w + i * cw, h + 1, w, h);
            return RoundRectRegion(0, 0, 2 * w, h + 1, Sharpened(w, i, s), Sharpened(h, i, s));
        case Edge::Up: {
            // Grows over one row more than the picture.
            const int tall = h + 1, chTall = CeilInt(double(tall) / s);
            if (i * chTall <= tall) return RoundRectRegion(0, -i * chTall, w + 1, i * chTall, w, tall);
            return RoundRectRegion(0, -tall, w + 1, tall, Sharpened(w, i, s), Sharpened(tall, i, s));
        }
        case Edge::Bottom:
            // Switches phase on the width, as the side edges do.
            if (i * cw <= w) return RoundRectRegion(0, h - std::min(h, i * ch), w + 1, h + i * ch, w, h);
            return RoundRectRegion(0, 0, w + 1, 2 * h, Sharpened(w, i, s), Sharpened(h, i, s));
    }
    return std::nullopt;
}

}  // namespace

void PlayEllipses(TTransThread& worker, int kind) {
    if (kind < 1 || kind > static_cast<int>(kEllipseKinds.size())) return;
    const EllipseKind& k = kEllipseKinds[kind - 1];
    const int s = std::max<int32_t>(TransitionSteps, 1);
    const int w = worker.Width(), h = worker.Height();
    const Geometry g{w, h, Div(w, 2), Div(h, 2), s, CeilInt(double(w) / s), CeilInt(double(h) / s)};
    // The last frame is the first i past s / 1.5 (centre kinds) or 1.5 s (edge kinds).
    const double last = k.Shape == Growth::FromEdge ? 1.5 * s : s / 1.5;
    RegionComposer composer(worker);
    for (int i = 0; !TTransThread::StopRequested(); ++i) {
        worker.BeginFrame();
        // Regions are clipped to the picture; kind 5's area one row taller changes nothing on it.
        const std::optional<Region> region =
            k.Shape == Growth::FromEdge ? EdgeRegion(g, k.From, i) : CentreRegion(g, k.Shape, i);
        if (region) composer.Add(*region);
        composer.Show();
        if (i > last) break;
        worker.WaitFrame();
    }
}

}  // namespace qs
