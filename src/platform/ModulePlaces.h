#pragma once
// Where the player's own files are looked for: its modules (quillsaver-flash.so,
// quillsaver-metafile.so) and its data (the Ruffle folder). A show can be run from any folder,
// so a place is taken only when no one but the user and root can have put the file there.
#include <string>
#include <vector>

namespace qs {

// Beside the program (the build, a show kept beside its player), else where the player is
// installed: relative to the program, the configured place, the build tree's bin folder (a show
// built there works before it is installed), the Debian package's place. A place whose file is
// there but may not be trusted (WhyNotTrusted) is left out, and said so on standard error.
// `program` names another program to look beside than the running one.
std::vector<std::string> ModulePlaces(const std::string& file, const std::string& program = {});

// The same for a file or folder of the player's data (share/quillsaver/<name> when installed).
std::vector<std::string> DataPlaces(const std::string& name);

// Why `path` may not be loaded, or empty when it may: it, the folder holding it and every folder
// above must belong to the user or root, and the path and its folder be writable by no one else
// (a folder above with the sticky bit, such as /tmp, aside). A show in /tmp or a shared download
// folder would otherwise load a module another user put beside it.
std::string WhyNotTrusted(const std::string& path);

// The first place where `inside` (the place itself when empty) is a regular file and the place
// and that file may be trusted. Empty when there is none; `looked` then tells where it was looked
// for and why a place that had it was passed over.
std::string FirstTrustedPlace(const std::vector<std::string>& places, const std::string& inside, std::string& looked);

// Whether QS_NO_INSTALLED_PLACES is set (to anything but "" or "0"): then only the places relative
// to the program count, so that tests do not depend on what the machine has installed.
bool InstalledPlacesOff();

// The places as one line, for the message when the module is in none of them.
std::string JoinPlaces(const std::vector<std::string>& places);

}  // namespace qs
