// quillcrate effects [--all]
// Lists the transition effects built into this program, one "ID<TAB>NAME" line each, in id order;
// --all lists every id 1..120 with a third column "built" or "missing". Scripts (the effect
// gallery) use it to play exactly what is there.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <string>

#include "Commands.h"
#include "trans/EffectSelection.h"

namespace qs::tool {

void AddEffectsCommand(CLI::App& app) {
    auto all = std::make_shared<bool>(false);
    CLI::App* cmd = app.add_subcommand("effects", "List the transition effects built into this program");
    cmd->add_flag("--all", *all, "List every effect id with whether it is built");
    cmd->callback([all] {
        for (int32_t id = 1; id <= kEffectCount; ++id) {
            const bool built = EffectAvailable(id);
            if (!built && !*all) continue;
            std::cout << id << '\t' << EffectName(id);
            if (*all) std::cout << '\t' << (built ? "built" : "missing");
            std::cout << '\n';
        }
    });
}

}  // namespace qs::tool
