/*
 * Edits the playlist lines and moves the selection along with them. Edits that can change the
 * number of lines end in UpdateButtons, which settles the selection and the button state; the two
 * moves keep the count and skip it.
 */
#include "sound/PlaylistEditorModel.h"

#include <utility>

namespace qs {

void PlaylistEditorModel::UpdateButtons() {
    if (Lines.empty()) {
        Selected = -1;
        ButtonsEnabled = false;
        return;
    }
    if (Selected < 0) Selected = 0;
    ButtonsEnabled = true;
}

void PlaylistEditorModel::Add(const std::vector<std::string>& paths) {
    Lines.insert(Lines.end(), paths.begin(), paths.end());
    UpdateButtons();
}

void PlaylistEditorModel::Remove() {
    const int count = static_cast<int>(Lines.size());
    if (Selected >= 0 && Selected < count) {
        const int i = Selected;
        Lines.erase(Lines.begin() + i);
        // With three lines, removing index 1 keeps 1 selected, now the former third line; removing
        // index 2 selects 1, the new last line.
        if (i < count - 1) Selected = i;
        else Selected = Lines.empty() ? -1 : i - 1;
    }
    UpdateButtons();
}

void PlaylistEditorModel::RemoveAll() {
    Lines.clear();
    UpdateButtons();
}

void PlaylistEditorModel::Up() {
    if (Selected <= 0 || Selected >= static_cast<int>(Lines.size())) return;
    std::swap(Lines[static_cast<size_t>(Selected)], Lines[static_cast<size_t>(Selected - 1)]);
    --Selected;
}

void PlaylistEditorModel::Down() {
    if (Selected < 0 || Selected >= static_cast<int>(Lines.size()) - 1) return;
    std::swap(Lines[static_cast<size_t>(Selected)], Lines[static_cast<size_t>(Selected + 1)]);
    ++Selected;
}

}  // namespace qs
