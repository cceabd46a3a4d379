// Effects 103-114: the new picture (or its halves or quarters) grows from a point or an edge until
// it fills its place, drawn nearest-pixel into FScratch and copied rectangle by rectangle.
#include "trans/Zooms.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/Numbers.h"
#include "core/Raster.h"
#include "trans/EffectFamilies.h"
#include "trans/TransThread.h"
#include "trans/Transition.h"

namespace qs {

TZoom::TZoom(double x0, double y0, int32_t steps, double dLeft, double dRight, double dTop, double dBottom,
             const Rect& srcRect, const Bitmap32& source, double width, double height)
    : FWidth(source.Width()),
      FHeight(source.Height()),
      FStepsLeft(steps),
      FX(x0),
      FY(y0),
      FSizeX(width),
      FSizeY(height),
      FDLeft(dLeft),
      FDRight(dRight),
      FDTop(dTop),
      FDBottom(dBottom),
      FSrcRect(srcRect),
      FSource(&source) {}

bool TZoom::Step() {
    if (FStepsLeft <= 0) return false;
    --FStepsLeft;
    FX += FDLeft;
    FY += FDTop;
    FSizeX += FDRight - FDLeft;
    FSizeY += FDBottom - FDTop;
    FDstRect = {RoundHalfEven(FX), RoundHalfEven(FY), RoundHalfEven(FX + FSizeX), RoundHalfEven(FY + FSizeY)};
    return FStepsLeft > 0;
}

namespace {

// Picture coordinates in quarters of its width or height: 0, W div 4, W div 2, W div 4 + W div 2, W.
enum Q : int8_t { Q0, Q1, Q2, Q3, Q4 };

// One zoom of a kind. Start (left, top, width, height) in quarter codes; edge movement per step in
// quarters of the real picture size divided by s (-2 = -W/2/s ... 4 = W/s); source in quarter codes.
struct ZoomSpec {
    Q X0, Y0, W0, H0;
    int8_t DLeft, DTop, DRight, DBottom;
    Q SrcLeft, SrcTop, SrcRight, SrcBottom;
};

struct ZoomKind {
    std::array<ZoomSpec, 4> Zooms;
    int Count;
};

constexpr ZoomSpec kWhole(Q x0, Q y0, Q w0, Q h0, int8_t dl, int8_t dt, int8_t dr, int8_t db) {
    return {x0, y0, w0, h0, dl, dt, dr, db, Q0, Q0, Q4, Q4};
}

// Rows in kind order, 1..12.
constexpr std::array<ZoomKind, 12> kZoomKinds = {{
    {{kWhole(Q2, Q2, Q0, Q0, -2, -2, 2, 2)}, 1},   // Zoom In
    {{kWhole(Q0, Q0, Q0, Q0, 0, 0, 4, 4)}, 1},     // Zoom From Up Left
    {{kWhole(Q4, Q0, Q0, Q0, -4, 0, 0, 4)}, 1},    // Zoom From Up Right
    {{kWhole(Q0, Q4, Q0, Q0, 0, -4, 4, 0)}, 1},    // Zoom From Bottom Left
    {{kWhole(Q4, Q4, Q0, Q0, -4, -4, 0, 0)}, 1},   // Zoom From Bottom Right
    {{kWhole(Q0, Q0, Q0, Q4, 0, 0, 4, 0)}, 1},     // Zoom From Left
    {{kWhole(Q0, Q0, Q4, Q0, 0, 0, 0, 4)}, 1},     // Zoom From Up
    {{kWhole(Q4, Q0, Q0, Q4, -4, 0, 0, 0)}, 1},    // Zoom From Right
    {{kWhole(Q0, Q4, Q4, Q0, 0, -4, 0, 0)}, 1},    // Zoom From Bottom
    // Zoom Door Close Horizontal
    {{{{Q0, Q0, Q0, Q4, 0, 0, 2, 0, Q0, Q0, Q2, Q4}, {Q4, Q0, Q0, Q4, -2, 0, 0, 0, Q2, Q0, Q4, Q4}}}, 2},
    // Zoom Door Close Vertical
    {{{{Q0, Q0, Q4, Q0, 0, 0, 0, 2, Q0, Q0, Q4, Q2}, {Q0, Q4, Q4, Q0, 0, -2, 0, 0, Q0, Q2, Q4, Q4}}}, 2},
    // Quattro Zoom In
    {{{{Q1, Q1, Q0, Q0, -1, -1, 1, 1, Q0, Q0, Q2, Q2},
       {Q3, Q1, Q0, Q0, -1, -1, 1, 1, Q2, Q0, Q4, Q2},
       {Q1, Q3, Q0, Q0, -1, -1, 1, 1, Q0, Q2, Q2, Q4},
       {Q3, Q3, Q0, Q0, -1, -1, 1, 1, Q2, Q2, Q4, Q4}}},
     4},
}};

int QuarterCoord(Q code, int full) {
    switch (code) {
        case Q0: return 0;
        case Q1: return Div(full, 4);
        case Q2: return Div(full, 2);
        case Q3: return Div(full, 4) + Div(full, 2);
        case Q4: return full;
    }
    return 0;
}

TZoom MakeZoom(const ZoomSpec& z, const Bitmap32& picture, int s) {
    const int w = picture.Width(), h = picture.Height();
    const double qx = w / 4.0 / s, qy = h / 4.0 / s;
    const Rect src{QuarterCoord(z.SrcLeft, w), QuarterCoord(z.SrcTop, h), QuarterCoord(z.SrcRight, w),
                   QuarterCoord(z.SrcBottom, h)};
    return TZoom(QuarterCoord(z.X0, w), QuarterCoord(z.Y0, h), s, z.DLeft * qx, z.DRight * qx, z.DTop * qy,
                 z.DBottom * qy, src, picture, QuarterCoord(z.W0, w), QuarterCoord(z.H0, h));
}

}  // namespace

void PlayZooms(TTransThread& worker, int kind) {
    if (kind < 1 || kind > static_cast<int>(kZoomKinds.size())) return;
    const ZoomKind& k = kZoomKinds[kind - 1];
    const int s = std::max<int32_t>(TransitionSteps, 1);
    std::vector<TZoom> zooms;
    for (int i = 0; i < k.Count; ++i) zooms.push_back(MakeZoom(k.Zooms[i], worker.NewPicture(), s));
    const Rect picture = worker.Scratch().BoundsRect();
    for (;;) {
        worker.BeginFrame();
        bool more = false;
        for (TZoom& zoom : zooms) {
            more = zoom.Step() || more;
            StretchNearest(worker.Scratch(), zoom.FDstRect, *zoom.FSource, zoom.FSrcRect);
            // Only what lies on the picture is drawn; the copy takes the same part.
            const Rect shown = zoom.FDstRect.Intersect(picture);
            if (shown.IsEmpty()) continue;
            worker.SetRects(shown, shown);
            worker.CopyFromScratch();
        }
        if (!more || TTransThread::StopRequested()) break;
        worker.WaitFrame();
    }
}

}  // namespace qs
