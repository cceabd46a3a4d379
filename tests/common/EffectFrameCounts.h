#pragma once
// Frames drawn by effects 23-95 on a 61 x 37 picture, worked out by hand from the effects' rules:
// at s = 4 and at s = 40, where W div 2 = 30 and H div 2 = 18 clamp the striped kinds.
#include <array>

namespace qs::test {

constexpr int kCountWidth = 61, kCountHeight = 37;

struct EffectFrameCount {
    int Id;
    int AtFour;
    int AtForty;
};

inline constexpr std::array<EffectFrameCount, 73> kEffectFrameCounts = {{
    // Unfolds: s or s + 1 (one band s + 2), staircases 9 (s div 2) + s, two-sided round(1.35 s) + s.
    {23, 4, 40}, {24, 5, 41}, {25, 4, 40}, {26, 5, 41}, {27, 4, 40}, {28, 5, 41}, {29, 5, 41}, {30, 5, 41},
    {31, 5, 41}, {32, 5, 41}, {33, 6, 42}, {34, 5, 41}, {35, 5, 41}, {36, 22, 220}, {37, 5, 41}, {38, 22, 220},
    {39, 5, 41}, {40, 5, 41}, {41, 9, 94}, {42, 9, 94},
    // m = min(s, 30) across, min(s, 18) down; the "& Back" kinds 2m.
    {43, 4, 30}, {44, 4, 18}, {45, 8, 60}, {46, 8, 36},
    // 32 lines: 2s with a late line from the near edge, 2s + 1 from the far one, s + 1 for both sides.
    {47, 8, 80}, {48, 9, 81}, {49, 9, 81}, {50, 8, 80}, {51, 5, 41},
    {52, 8, 80}, {53, 9, 81}, {54, 9, 81}, {55, 8, 80}, {56, 5, 41},
    // Cross lines 2m with m = min(s, 18); sweeps 10q + 1 with q = max(4, s div 3); downloads 4q with
    // q = min(s div 4, 37 div 4).
    {57, 8, 36}, {58, 8, 36}, {59, 8, 36}, {60, 8, 36}, {61, 41, 131}, {62, 41, 131}, {63, 4, 36}, {64, 4, 36},
    // Line drops s - 1; boxes ceil(30 / d) with d = 61 div s; ellipses floor(2s/3) + 2 and floor(1.5 s) + 2.
    {65, 3, 39}, {66, 3, 39}, {67, 3, 39}, {68, 3, 39}, {69, 2, 30}, {70, 2, 30},
    {71, 4, 28}, {72, 4, 28}, {73, 8, 62}, {74, 8, 62}, {75, 8, 62}, {76, 8, 62},
    // Shapes s + 1; "Triangles" ceil(s/2) + 2.
    {77, 5, 41}, {78, 5, 41}, {79, 5, 41}, {80, 5, 41}, {81, 5, 41}, {82, 5, 41}, {83, 5, 41}, {84, 5, 41},
    {85, 5, 41}, {86, 5, 41}, {87, 4, 22}, {88, 5, 41}, {89, 5, 41}, {90, 5, 41}, {91, 5, 41}, {92, 5, 41},
    {93, 5, 41}, {94, 5, 41}, {95, 5, 41},
}};

}  // namespace qs::test
