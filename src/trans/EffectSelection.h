#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "trans/Transition.h"

namespace qs {

// One flag per effect row of the selection list: index r is effect id r + 1.
using EffectChecks = std::array<bool, kEffectCount>;

// The effect's display name (the list row's text); id must be 1..120.
std::string_view EffectName(int32_t id);

// True when the effect's family is built into this program; absent effects are never drawn at
// random and should not be offered as working.
bool EffectAvailable(int32_t id);

// The stored "Effect" byte string from the list: byte r + 1 for each checked row r, ascending.
std::string SelectionFromChecks(const EffectChecks& checks);

// The list from a stored byte string: every byte b in 1..120 checks row b - 1; other bytes are
// skipped.
EffectChecks ChecksFromSelection(std::string_view selection);

// The next effect id from a selection: 0 for an empty one, else the byte at a uniformly random
// position (a repeated byte is more likely). Bytes of effects that are not available are passed
// over; when only such bytes remain, an available effect is drawn at random. A byte outside 1..120
// is returned as is (the engine plays a random effect for it).
int32_t RandomEffect(std::string_view selection, std::mt19937& rng);

// The same with the calling thread's generator, seeded from the clock.
int32_t RandomEffect(std::string_view selection);

// A uniformly random id among the available effects.
int32_t RandomAvailableEffect(std::mt19937& rng);

// The effect and step count for the next item: the item's own selection and level when its level
// is not -1, else the user's.
struct EffectChoice {
    int32_t EffectId = 0;
    int32_t Steps = 0;
};
EffectChoice ChooseNextEffect(std::string_view itemSelection, int32_t itemLevel, std::string_view userSelection,
                              int32_t userLevel, int32_t windowWidth, std::mt19937& rng);

}  // namespace qs
