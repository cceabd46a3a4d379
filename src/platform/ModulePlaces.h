#pragma once
// Where the player's modules (quillsaver-flash.so, quillsaver-metafile.so) are looked for.
#include <string>
#include <vector>

namespace qs {

// Beside the program (the build, a show kept beside its player), else where the player is
// installed: relative to the program, the configured place, the Debian package's place.
std::vector<std::string> ModulePlaces(const std::string& file);

// The places as one line, for the message when the module is in none of them.
std::string JoinPlaces(const std::vector<std::string>& places);

}  // namespace qs
