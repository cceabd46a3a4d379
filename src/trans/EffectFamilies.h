#pragma once
#include <array>
#include <cstdint>

namespace qs {

class TTransThread;

// A family routine plays its kind (1..n) through the worker and returns when its animation is over
// or a stop flag is raised. It never draws the final full picture.
using FamilyRoutine = void (*)(TTransThread& worker, int kind);

struct EffectFamily {
    int32_t FirstId;
    int32_t LastId;
    const char* Name;
    FamilyRoutine Play;  // nullptr: not built into this program
};

// All twelve families in id order; kind = id - FirstId + 1.
const std::array<EffectFamily, 12>& EffectFamilies();

// The family holding id, or nullptr for an id outside 1..120.
const EffectFamily* FamilyOf(int32_t id);

// Family routines (one file per family).
void PlaySlides(TTransThread& worker, int kind);
void PlayUnfolds(TTransThread& worker, int kind);
void PlayLineDrops(TTransThread& worker, int kind);
void PlayBoxOut(TTransThread& worker, int kind);
void PlayBoxIn(TTransThread& worker, int kind);
void PlayEllipses(TTransThread& worker, int kind);
void PlayShapes(TTransThread& worker, int kind);
void PlayRandomPatterns(TTransThread& worker, int kind);
void PlaySweeps(TTransThread& worker, int kind);
void PlayZooms(TTransThread& worker, int kind);
void PlayFades(TTransThread& worker, int kind);
void PlayFadeUnfolds(TTransThread& worker, int kind);

}  // namespace qs
