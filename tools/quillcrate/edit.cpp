// quillcrate edit [FOLDER|MANIFEST]: the show editor, a window over the same manifest, checks
// and builder as the other commands.
#include <CLI/CLI.hpp>

#include <QApplication>
#include <memory>

#include "Commands.h"
#include "editor/EditorWindow.h"
#include "platform/Signals.h"

namespace qs::tool {

void AddEditCommand(CLI::App& app) {
    auto path = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand("edit", "Open the show editor on a folder of pictures or a manifest");
    cmd->add_option("FOLDER|MANIFEST", *path, "A folder (its media in name order) or a manifest to open");
    cmd->callback([path] {
        // Without a display Qt would stop the program with advice about reinstalling it.
        auto set = [](const char* name) { return !qEnvironmentVariableIsEmpty(name); };
        if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY"))
            throw InputError("the show editor needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set");
        static int argc = 1;
        static char name[] = "quillcrate";
        static char* argv[] = {name, nullptr};
        QApplication application(argc, argv);
        QApplication::setApplicationName("quillcrate");
        // A signal (a logout, a kill) ends the editor at once, without asking about unsaved
        // changes, but through its destructors, so a tried show stops and its files go.
        TerminationSignals termination([](int) { QCoreApplication::exit(0); });
        EditorWindow window(QString::fromStdString(*path));
        if (!window.OpenError().isEmpty()) throw InputError(window.OpenError().toStdString());
        window.show();
        if (const int status = QApplication::exec(); status != 0) throw InputError("the editor ended with status " + std::to_string(status));
    });
}

}  // namespace qs::tool
