// Opens the Flash module at the first need (a show with a Flash item) and hands its players out.
// Without the module (a build without Qt WebEngine, a show far from any installed player) Flash
// items fail as they do without a player, and the show goes on.
#include <dlfcn.h>

#include <QCoreApplication>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "display/ItemKinds.h"
#include "package/Package.h"
#include "platform/ModulePlaces.h"
#include "platform/QtFlash.h"
#include "platform/QtMainWindow.h"
#include "platform/flash/FlashModule.h"

namespace qs {
namespace {

struct FlashModule {
    FlashModuleWarm Warm = nullptr;
    FlashModuleMake Make = nullptr;
};

template <typename Entry>
Entry Lookup(void* handle, const char* name) {
    return reinterpret_cast<Entry>(::dlsym(handle, name));
}

FlashModule Open() {
    std::string looked;
    const std::string place = FirstTrustedPlace(ModulePlaces(kFlashModuleFile), {}, looked);
    if (place.empty())
        throw FlashError("no Flash player on this system: " + std::string(kFlashModuleFile) + " is not in " + looked);
    // Never closed: its players and its web view live until the program ends.
    void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) throw FlashError(std::string("the Flash player cannot be loaded: ") + ::dlerror());
    const auto start = Lookup<FlashModuleStart>(handle, "qs_flash_start");
    FlashModule module{Lookup<FlashModuleWarm>(handle, "qs_flash_warm"), Lookup<FlashModuleMake>(handle, "qs_flash_make")};
    if (!start || !module.Warm || !module.Make)
        throw FlashError("the Flash player " + place + " is not one of this program's");
    start();
    return module;
}

// Opened once; a failure is kept and given again to every Flash item.
const FlashModule& Module() {
    static std::optional<FlashModule> module;
    static std::string failure;
    if (module) return *module;
    if (failure.empty()) {
        try {
            module = Open();
            return *module;
        } catch (const FlashError& e) {
            failure = e.what();
        }
    }
    throw FlashError(failure);
}

}  // namespace

bool PrepareFlashEngine(const std::string& showPath) {
    // The web engine wants shared GL contexts, which can only be asked for before the application;
    // they cost every start a GL context, so only a show with a Flash item asks for them. (The
    // table is scanned record by record: the whole package is read meanwhile, aside.)
    const auto hasFlash =
        AnyImage(showPath, [](const ItemEntry& e) { return ItemKindOf(e.Extension) == ItemKind::Flash; });
    if (!hasFlash || !hasFlash.value()) return false;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}

void PrepareFlashPlayer(MediaPanel& panel) { Module().Warm(panel); }

FlashPlayerFactory MakeFlashPlayerFactory(QtMainWindow& window) {
    return [&window](MediaPanel& panel) -> std::unique_ptr<FlashPlayer> {
        const FlashInput input{&window, [&window](QWidget* from) { window.ForwardInputFrom(from); }};
        return std::unique_ptr<FlashPlayer>(Module().Make(panel, input));
    };
}

}  // namespace qs
