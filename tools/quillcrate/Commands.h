#pragma once
// The quillcrate subcommands. Each lives in its own file and registers itself on the app;
// main.cpp only lists the Add...Command calls.
#include <stdexcept>
#include <string>

namespace CLI {
class App;
}

namespace qs::tool {

// Bad input (a damaged package, a missing file, a bad manifest): exit status 1, one line on
// standard error saying what and where.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bad usage of the command line: exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void AddBuildCommand(CLI::App& app);
void AddNewCommand(CLI::App& app);
void AddListCommand(CLI::App& app);
void AddExtractCommand(CLI::App& app);
void AddRenderCommand(CLI::App& app);
void AddTransitionCommand(CLI::App& app);
void AddEffectsCommand(CLI::App& app);
void AddInstallCommands(CLI::App& app);
void AddEditCommand(CLI::App& app);

// Folder of the running quillcrate binary (for finding the quillsaver player next to it).
std::string OwnFolder();

// The player a show is built on when none is named: quillsaver next to quillcrate, else the
// installed one, else the first on PATH; empty when there is none.
std::string DefaultPlayer();

}  // namespace qs::tool
