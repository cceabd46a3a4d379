#pragma once
// Two screens side by side for Qt's offscreen platform, through its configuration file; call before
// the application object exists.
#include <cstdlib>
#include <fstream>
#include <string>

namespace qs::test {

// Writes the configuration as `folder`/screens.json: "left" at (0, 0) and "right" at (width, 0),
// each width x height.
inline void ConfigureTwoScreens(const std::string& folder, int width, int height) {
    const std::string config = folder + "/screens.json";
    const std::string w = std::to_string(width), h = std::to_string(height);
    const std::string rest = R"(, "width": )" + w + R"(, "height": )" + h + R"(, "logicalDpi": 96, "logicalBpi": 96, "dpr": 1})";
    std::ofstream(config) << R"({"screens": [)" << "\n"
                          << R"(    {"name": "left", "x": 0, "y": 0)" << rest << ",\n"
                          << R"(    {"name": "right", "x": )" << w << R"(, "y": 0)" << rest << "\n"
                          << "]}";
    ::setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
}

}  // namespace qs::test
