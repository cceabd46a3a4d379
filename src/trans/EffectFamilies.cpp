/*
 * Maps effect ids to the routines that draw them, through one constant table built on first use.
 * Its ranges adjoin without overlapping, so an id has at most one match: 70 finds the fifth entry,
 * while 0 and 121 give a null pointer.
 */
#include "trans/EffectFamilies.h"

namespace qs {

const std::array<EffectFamily, 12>& EffectFamilies() {
    static const std::array<EffectFamily, 12> families = {{
        {1, 22, "PlaySlides", PlaySlides},
        {23, 64, "PlayUnfolds", PlayUnfolds},
        {65, 68, "PlayLineDrops", PlayLineDrops},
        {69, 69, "PlayBoxOut", PlayBoxOut},
        {70, 70, "PlayBoxIn", PlayBoxIn},
        {71, 76, "PlayEllipses", PlayEllipses},
        {77, 95, "PlayShapes", PlayShapes},
        {96, 100, "PlayRandomPatterns", PlayRandomPatterns},
        {101, 102, "PlaySweeps", PlaySweeps},
        {103, 114, "PlayZooms", PlayZooms},
        {115, 116, "PlayFades", PlayFades},
        {117, 120, "PlayFadeUnfolds", PlayFadeUnfolds},
    }};
    return families;
}

const EffectFamily* FamilyOf(int32_t id) {
    for (const EffectFamily& family : EffectFamilies())
        if (id >= family.FirstId && id <= family.LastId) return &family;
    return nullptr;
}

}  // namespace qs
