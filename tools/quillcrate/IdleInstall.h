#pragma once
// The Wayland side of `quillcrate install`: quillsaver-idle's settings (idle.toml) and its start
// with the session (a systemd user unit, or an XDG autostart entry where no user manager runs).
#include <string>

namespace CLI {
class App;
}

namespace qs::tool {

struct IdleInstallOptions {
    bool Wayland = false;  // set up the idle host even outside a Wayland session
    double Minutes = 0;    // idle minutes; 0 keeps the stored value (else 5)
};

// Adds --wayland and --minutes to the install subcommand.
void AddIdleInstallOptions(CLI::App& install, IdleInstallOptions& options);

// After the show is in place at `installedShow`: in a Wayland session (or with --wayland) writes
// the settings and enables the idle host. Does nothing elsewhere. Idempotent.
void InstallIdleHost(const IdleInstallOptions& options, const std::string& installedShow);

// When the idle host's settings name `installedShow`: removes them and the host's start; true
// when it took something away.
bool UninstallIdleHost(const std::string& installedShow);

}  // namespace qs::tool
