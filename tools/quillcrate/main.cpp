// quillcrate: builds, lists and extracts shows (and renders what the player would show).
// Exit status: 0 success, 1 bad input, 2 bad usage.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <iostream>

#include "Commands.h"
#include "platform/MetafileChild.h"

namespace {

// Sets up the command line and turns every outcome into an exit status. Each Add function
// registers its subcommand with a callback, and app.parse runs the chosen one, so the work happens
// inside the try block. The first word is looked at before parsing, so that a missing or unknown
// subcommand gets the full usage.
constexpr const char* kVersionLine = "quillcrate " QS_VERSION;

// The usage, which ends with the version, for help and for a command line that names no
// subcommand we have.
void PrintUsage(const CLI::App& app, std::ostream& out) { out << app.help(); }

bool IsSubcommand(const CLI::App& app, const std::string& word) {
    // The empty filter asks CLI11 for all registered subcommands; without an argument it would
    // return those already parsed, none at this point.
    for (const CLI::App* sub : app.get_subcommands({}))
        if (sub->get_name() == word) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before any argument handling: a process started as the metafile child ends here with
    // that role's status.
    if (const std::optional<int> status = qs::RunAsMetafileChild(argc, argv)) return *status;
    CLI::App app{"quillcrate: build, inspect and render slide-show screen savers", "quillcrate"};
    app.require_subcommand(1);
    app.set_version_flag("--version", kVersionLine);
    app.footer(kVersionLine);
    qs::tool::AddNewCommand(app);
    qs::tool::AddBuildCommand(app);
    qs::tool::AddListCommand(app);
    qs::tool::AddExtractCommand(app);
    qs::tool::AddRenderCommand(app);
    qs::tool::AddTransitionCommand(app);
    qs::tool::AddEffectsCommand(app);
    qs::tool::AddInstallCommands(app);
    qs::tool::AddEditCommand(app);

    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "help") {
        PrintUsage(app, std::cout);
        return 0;
    }
    // Words starting with '-' pass through, so that CLI11 handles --help and --version itself.
    if (first.empty() || (first[0] != '-' && !IsSubcommand(app, first))) {
        if (!first.empty()) std::cerr << "quillcrate: unknown subcommand \"" << first << "\"\n";
        PrintUsage(app, std::cerr);
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // exit prints the message, but its own code is dropped for 2. The help and version types
        // derive from ParseError, so their clauses must stay above this one.
        app.exit(e);
        return 2;
    } catch (const qs::tool::UsageError& e) {
        std::cerr << "quillcrate: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "quillcrate: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
