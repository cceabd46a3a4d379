#pragma once
// What a closed saver left in its private temporary folder.
#include <filesystem>
#include <string>
#include <vector>

#include "package/TempFiles.h"

namespace qs::test {

// Names in the temporary folder other than the background, logo and exit banner, which are
// meant to stay between runs. The folder is found as the saver finds it (this process's
// XDG_RUNTIME_DIR); an unusable one is reported as a leftover.
inline std::vector<std::string> LeftoverTempFiles() {
    const auto folder = TempFolder();
    if (!folder) return {"(temporary folder: " + folder.error() + ")"};
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(*folder)) {
        const std::string name = entry.path().filename().string();
        bool lasting = false;
        for (TempName kept : {TempName::Background, TempName::Logo, TempName::ExitBanner})
            lasting |= name.starts_with(TempFileBase(kept));
        if (!lasting) left.push_back(name);
    }
    return left;
}

}  // namespace qs::test
