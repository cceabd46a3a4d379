/*
 * Converts between effect ids, list rows and selection strings, and draws the effect for the next
 * picture. A selection holds one byte per chosen effect, whose value is the id, so row and byte
 * differ by 1. ChooseNextEffect picks whose selection and speed level apply, then RandomEffect
 * draws from that selection, consulting the family table to leave out effects that have no
 * routine. An effect id of 0 stands for no effect drawn.
 */
#include "trans/EffectSelection.h"

#include <chrono>
#include <vector>

#include "trans/EffectFamilies.h"

namespace qs {
namespace {

// Row texts of the selection list, in id order. Ids 89 and 90 carry the same name on purpose:
// they are different quarter-clock effects.
constexpr std::array<const char*, kEffectCount> kEffectNames = {
    "Slide From Up Left",
    "Slide From Up Right",
    "Slide From Bottom Right",
    "Slide From Bottom Left",
    "Slide From Left",
    "Slide From Right",
    "Slide From Bottom",
    "Slide From Up",
    "Door Close",
    "Door Open",
    "Close From Corners",
    "Iris Close",
    "Sliding Jaws Vertical",
    "Falling Columns",
    "Sliding Jaws Horizontal",
    "Sliding Columns",
    "Vertical Two Part Slide",
    "Horizontal Two Part Slide",
    "Sliding Columns From Sides",
    "Sliding Columns From Up & Bottom",
    "Blinds Slide Right",
    "Blinds Slide Left",
    "Unfold From Left",
    "Unfold From Right",
    "Unfold From Up",
    "Unfold From Bottom",
    "Unfold From Up Left",
    "Unfold From Up Right",
    "Unfold From Bottom Right",
    "Unfold From Bottom Left",
    "Unfold From Both Sides",
    "Unfold From Middle To Sides",
    "Unfold From All Corners",
    "Unfolding Iris",
    "Unfolding Vertical Jaws",
    "Unfolding Falling Columns",
    "Unfolding Horizontal Jaws",
    "Unfolding Horizontal Columns",
    "Vertical Two Part Unfold",
    "Horizontal Two Part Unfold",
    "Unfolding Columns Horizontally",
    "Unfolding Columns Vertically",
    "Vertical Lines From Sides",
    "Horizontal Lines From Up & Bottom",
    "Vertical Lines From Left & Back",
    "Horizontal Lines From Up & Back",
    "Horizontal Lines From Left",
    "Horizontal Lines From Right",
    "Horizontal Lines From Left & Back",
    "Horizontal Lines From Right & Back",
    "Horizontal Lines From Both Sides",
    "Vertical Lines From Up",
    "Vertical Lines From Bottom",
    "Vertical Lines From Up & Back",
    "Vertical Lines From Bottom & Back",
    "Vertical Lines From Up & Bottom",
    "Cross Lines From Bottom Left",
    "Cross Lines From Up Left",
    "Cross Lines From Bottom Right",
    "Cross Lines From Up Right",
    "Sweep From Left",
    "Sweep From Up",
    "Download From Left",
    "Download From Up",
    "Line Drop From Right",
    "Line Drop From Left",
    "Line Drop From Bottom",
    "Line Drop From Up",
    "Box Out",
    "Box In",
    "Ellipse Out",
    "Ellipse In",
    "Ellipse From Left",
    "Ellipse From Right",
    "Ellipse From Up",
    "Ellipse From Bottom",
    "Diagonal Unfold From Up Left",
    "Diagonal Unfold From Up Right",
    "Diagonal Unfold From Bottom Right",
    "Diagonal Unfold From Bottom Left",
    "Propeller Clockwise",
    "Propeller Counter-Clockwise",
    "Clock",
    "Clock Counter-Clockwise",
    "Chaos Star",
    "Window Washer",
    "Triangles",
    "Quarter Clock To Bottom Right",
    "Quarter Clock To Up Left",
    "Quarter Clock To Up Left",
    "Quarter Clock To Bottom Left",
    "Diamond In",
    "Diamond Out",
    "Diagonal Unfold From Corners 1",
    "Diagonal Unfold From Corners 2",
    "Random Horizontal Lines",
    "Random Vertical Lines",
    "Random Rectangles",
    "Random Ellipses",
    "Random Large Ellipses",
    "Sweep From Inside Out",
    "Sweep From Outside In",
    "Zoom In",
    "Zoom From Up Left",
    "Zoom From Up Right",
    "Zoom From Bottom Left",
    "Zoom From Bottom Right",
    "Zoom From Left",
    "Zoom From Up",
    "Zoom From Right",
    "Zoom From Bottom",
    "Zoom Door Close Horizontal",
    "Zoom Door Close Vertical",
    "Quattro Zoom In",
    "Crossfade",
    "Fade To Black",
    "Fade Unfold From Left",
    "Fade Unfold From Right",
    "Fade Unfold From Up",
    "Fade Unfold From Bottom",
};

// An id is one more than its table index, so this check has to come before the lookups that
// subtract 1.
bool InRange(int32_t id) { return id >= 1 && id <= kEffectCount; }

}  // namespace

// The view points at a string literal, so it stays valid for the whole run; an id outside the
// table gives an empty one.
std::string_view EffectName(int32_t id) { return InRange(id) ? kEffectNames[id - 1] : std::string_view{}; }

// Asks the family table and not the name table, so an effect that has a name but no routine counts
// as unavailable.
bool EffectAvailable(int32_t id) {
    const EffectFamily* family = FamilyOf(id);
    return family != nullptr && family->Play != nullptr;
}

// Rows are visited in order, so the bytes come out ascending: checks on rows 0 and 4 give the
// bytes 1 and 5.
std::string SelectionFromChecks(const EffectChecks& checks) {
    std::string selection;
    for (int row = 0; row < kEffectCount; ++row)
        if (checks[row]) selection.push_back(static_cast<char>(row + 1));
    return selection;
}

// Bytes outside the id range are dropped and repeated ones set the same check, so a selection
// taken through checks and back comes out sorted and without duplicates.
EffectChecks ChecksFromSelection(std::string_view selection) {
    EffectChecks checks{};
    for (char byte : selection) {
        // char may be signed: without the cast a byte of 200 could read as -56.
        int id = static_cast<unsigned char>(byte);
        if (InRange(id)) checks[id - 1] = true;
    }
    return checks;
}

int32_t RandomAvailableEffect(std::mt19937& rng) {
    std::vector<int32_t> ids;
    for (int32_t id = 1; id <= kEffectCount; ++id)
        if (EffectAvailable(id)) ids.push_back(id);
    // Has to come before the draw, because size() - 1 on an empty vector would wrap round to the
    // largest size_t.
    if (ids.empty()) return 0;
    return ids[std::uniform_int_distribution<size_t>(0, ids.size() - 1)(rng)];
}

// Repeated bytes stay separate candidates, so an id stored twice is drawn twice as often as one
// stored once.
int32_t RandomEffect(std::string_view selection, std::mt19937& rng) {
    if (selection.empty()) return 0;
    // Effects whose family is not built would play nothing; draw only among the others.
    std::vector<int32_t> candidates;
    for (char byte : selection) {
        int32_t id = static_cast<unsigned char>(byte);
        // Leaves out just the ids that are in range but have no routine. A byte outside the range
        // stays a candidate and can be returned, so the result is not sure to be a valid id.
        if (!InRange(id) || EffectAvailable(id)) candidates.push_back(id);
    }
    // Reached when every selected id lacks a routine; the draw then widens to all available
    // effects.
    if (candidates.empty()) return RandomAvailableEffect(rng);
    return candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(rng)];
}

int32_t RandomEffect(std::string_view selection) {
    // One generator per thread, seeded from the clock at that thread's first call. Later calls
    // continue its sequence, and no lock is needed.
    thread_local std::mt19937 rng(
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return RandomEffect(selection, rng);
}

EffectChoice ChooseNextEffect(std::string_view itemSelection, int32_t itemLevel, std::string_view userSelection,
                              int32_t userLevel, int32_t windowWidth, std::mt19937& rng) {
    // Level -1 means the item has no choice of its own. Selection and level switch together: an
    // item with its own level but an empty selection gets effect 0, not a draw from the user's
    // selection.
    bool itemOwn = itemLevel != -1;
    EffectChoice choice;
    choice.EffectId = RandomEffect(itemOwn ? itemSelection : userSelection, rng);
    choice.Steps = StepsForSpeed(itemOwn ? itemLevel : userLevel, windowWidth);
    return choice;
}

}  // namespace qs
