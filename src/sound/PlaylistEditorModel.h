#pragma once
#include <string>
#include <vector>

namespace qs {

// The list of the personal playlist editor and the rules of its buttons, without the widgets:
// the window shows Lines with Selected selected and enables its six list buttons by ButtonsEnabled.
struct PlaylistEditorModel {
    std::vector<std::string> Lines;
    int Selected = -1;             // -1: no line selected
    bool ButtonsEnabled = false;   // Remove, Remove All, Up, Down, Play, Stop

    // Empty list: the six buttons off. Otherwise line 0 is selected when none is, and all six on.
    void UpdateButtons();
    void Add(const std::vector<std::string>& paths);
    void Remove();
    void RemoveAll();
    void Up();
    void Down();
};

}  // namespace qs
