// Effects 96-100: the new picture appears cell by cell in a random order (lines, rectangles,
// ellipses). Each frame uncovers the next few cells on FScratch and copies the whole frame.
#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "core/Numbers.h"
#include "core/Raster.h"
#include "core/Region.h"
#include "trans/EffectFamilies.h"
#include "trans/TransThread.h"
#include "trans/Transition.h"

namespace qs {
namespace {

enum class Cells {
    Rows,      // d full-width rows
    Columns,   // d full-height columns
    Grid,      // (d+1) x (d+1) rectangles of a d x d grid; the last row and column lie outside
    Ellipses,  // (d+1) x (d+1) ellipses centred on the grid points, reaching one cell each way
};

struct PatternKind {
    Cells Shape;
    // Grid size: min(s, extent div Divisor) of the picture's height (width for columns), or Fixed.
    int Divisor;
    int Fixed;
    // Several cells a frame: (d div 4) x 4, at least 1; otherwise one.
    bool Batched;
};

// Rows in kind order, 1..5.
constexpr std::array<PatternKind, 5> kPatternKinds = {{
    {Cells::Rows, 1, 0, false},      // Random Horizontal Lines
    {Cells::Columns, 1, 0, false},   // Random Vertical Lines
    {Cells::Grid, 4, 0, true},       // Random Rectangles
    {Cells::Ellipses, 8, 0, true},   // Random Ellipses
    {Cells::Ellipses, 0, 10, false}, // Random Large Ellipses
}};

int GridSize(const PatternKind& kind, int w, int h, int s) {
    if (kind.Fixed > 0) return kind.Fixed;
    const int extent = kind.Shape == Cells::Columns ? w : h;
    // A picture under Divisor pixels high would give 0 and divide by it: one cell then.
    return std::max(1, std::min(s, Div(extent, kind.Divisor)));
}

// The cell at list position e: for lines the e-th line, for grids (f, g) at e = f + (d+1) g.
Rect CellBounds(const PatternKind& kind, int e, int d, int w, int h) {
    switch (kind.Shape) {
        case Cells::Rows: return {0, h * e / d, w, h * (e + 1) / d};
        case Cells::Columns: return {w * e / d, 0, w * (e + 1) / d, h};
        case Cells::Grid: {
            const int f = e % (d + 1), g = e / (d + 1);
            return {w * f / d, h * g / d, w * (f + 1) / d, h * (g + 1) / d};
        }
        case Cells::Ellipses: {
            const int f = e % (d + 1), g = e / (d + 1);
            return {w * (f - 1) / d, h * (g - 1) / d, w * (f + 1) / d, h * (g + 1) / d};
        }
    }
    return {};
}

// The cells listed in order, then each position swapped with a uniformly random one of the whole
// list (not a Fisher-Yates shuffle: the order of the show's own draw is kept).
std::vector<int> ShuffledCells(int count, std::mt19937& rng) {
    std::vector<int> cells(static_cast<size_t>(count));
    for (int e = 0; e < count; ++e) cells[e] = e;
    std::uniform_int_distribution<int> any(0, count - 1);
    for (int k = 0; k < count; ++k) std::swap(cells[k], cells[any(rng)]);
    return cells;
}

// Copies the new picture into FScratch under one cell. Copying cell by cell leaves the same pixels
// as copying through the union of the frame's cells.
void UncoverCell(TTransThread& worker, const PatternKind& kind, const Rect& bounds) {
    if (kind.Shape == Cells::Ellipses)
        CopyThroughRegion(worker.Scratch(), worker.NewPicture(), Region::Ellipse(bounds));
    else
        CopyPixels(worker.Scratch(), bounds.Left, bounds.Top, worker.NewPicture(), bounds);
}

}  // namespace

void PlayRandomPatterns(TTransThread& worker, int kind) {
    if (kind < 1 || kind > static_cast<int>(kPatternKinds.size())) return;
    const PatternKind& k = kPatternKinds[kind - 1];
    const int w = worker.Width(), h = worker.Height();
    const int s = std::max<int32_t>(TransitionSteps, 1);
    if (w <= 0 || h <= 0) return;
    const int d = GridSize(k, w, h, s);
    const bool lines = k.Shape == Cells::Rows || k.Shape == Cells::Columns;
    const int count = lines ? d : (d + 1) * (d + 1);
    const int perFrame = k.Batched ? std::max(1, Div(d, 4) * 4) : 1;
    const int64_t frameCap = static_cast<int64_t>(s) * s * s;

    std::vector<int> cells = ShuffledCells(count, worker.Random());
    CopyPixels(worker.Scratch(), 0, 0, worker.OldScreen(), worker.OldScreen().BoundsRect());
    const Rect whole{0, 0, w, h};
    for (int64_t frame = 0; !cells.empty() && frame < frameCap && !TTransThread::StopRequested(); ++frame) {
        worker.BeginFrame();
        // Cells are taken from the end of the list backwards.
        for (int i = 0; i < perFrame && !cells.empty(); ++i) {
            UncoverCell(worker, k, CellBounds(k, cells.back(), d, w, h));
            cells.pop_back();
        }
        worker.SetRects(whole, whole);
        worker.CopyFromScratch();
        worker.WaitFrame();
    }
}

}  // namespace qs
