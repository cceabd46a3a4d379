// quillcrate extract SHOW (--item N | --mask N | --sound N | --melody N | --section NAME) -o FILE
#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>

#include "Commands.h"
#include "Manifest.h"
#include "package/Extract.h"

namespace qs::tool {

namespace {

// Copies one stored part of a show out to a file. The callback reads the package, Choose turns the
// single selector given into a DataLocation, and ExtractTo has ExtractItem unpack from that place.
// Bad input at any step ends in an exception, thrown before the output name is touched. The
// numbers are optional so that index 0 differs from an option not given.
struct ExtractOptions {
    std::string show, out, section;
    std::optional<int64_t> item, mask, sound, melody;
};

template <class Record>
const Record& Pick(const std::vector<Record>& table, int64_t index, const char* option, const char* what) {
    // Indexes count from 0: with 3 images, 0 to 2 pass and 3 throws "--item 3: the package has 3
    // images". The comparison is signed, so -1 is refused too, and an empty table refuses every
    // index.
    if (index < 0 || index >= static_cast<int64_t>(table.size()))
        throw InputError(std::string(option) + " " + std::to_string(index) + ": the package has " +
                         std::to_string(table.size()) + " " + what);
    return table[static_cast<size_t>(index)];
}

DataLocation Choose(const Package& p, const ExtractOptions& o) {
    if (o.item) return LocateImage(p, Pick(p.Images, *o.item, "--item", "images"));
    if (o.mask) return LocateMask(p, Pick(p.Masks, *o.mask, "--mask", "masks"));
    if (o.sound) return LocateSound(p, Pick(p.Sounds, *o.sound, "--sound", "sounds"));
    if (o.melody) return LocateMelody(p, Pick(p.Melodies, *o.melody, "--melody", "melodies"));
    // Reached only when no number was given, so the callback's count guarantees a section name,
    // which the IsMember check has already limited.
    const Section section = *SectionByName(o.section);
    if (SectionSize(p, section) == 0) throw InputError("section " + o.section + " is absent (size 0)");
    return LocateSection(p, section);
}

// Extracts into a temporary file beside the output and renames it into place only when the item
// came out whole, so a damaged item never replaces a good file.
void ExtractTo(const std::string& show, const DataLocation& at, const std::string& out) {
    // mkstemp overwrites the six X in place, hence the writable data(). Sitting beside the output
    // keeps both names on one file system, which rename needs.
    std::string temp = out + ".partial-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw InputError("cannot create " + out);
    ::close(fd);
    const ExtractResult r = ExtractItem(show, temp, at.Compressed, at.UnpackedSize, at.PackedSize, at.Offset);
    if (!r.Ok) {
        ::unlink(temp.c_str());
        throw InputError(show + ": item at offset " + std::to_string(at.Offset) + ": " + r.Error);
    }
    // mkstemp made the file private; the extracted copy gets the user's usual mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temp.c_str(), 0666 & ~mask);
    if (::rename(temp.c_str(), out.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw InputError("cannot write " + out);
    }
}

}  // namespace

void AddExtractCommand(CLI::App& app) {
    // Shared with the callback, which runs during parsing, after this function has returned.
    auto o = std::make_shared<ExtractOptions>();
    CLI::App* cmd = app.add_subcommand("extract", "Write one item or section of a show to a file");
    cmd->add_option("SHOW", o->show, "The show file")->required();
    cmd->add_option("-o,--output", o->out, "The file to write")->required();
    auto* item = cmd->add_option("--item", o->item, "Image item N");
    auto* mask = cmd->add_option("--mask", o->mask, "Mask N");
    auto* sound = cmd->add_option("--sound", o->sound, "Enter sound N");
    auto* melody = cmd->add_option("--melody", o->melody, "Melody N");
    auto* section = cmd->add_option("--section", o->section, "A whole section (compressed ones are inflated)")
                        ->check(CLI::IsMember(WholeSectionNames()));
    const std::vector<CLI::Option*> choices{item, mask, sound, melody, section};
    for (auto* a : choices)
        for (auto* b : choices)
            if (a != b) a->excludes(b);
    cmd->callback([o, choices] {
        int given = 0;
        for (auto* c : choices) given += c->count() > 0;
        // The pairwise excludes already reject two selectors while parsing, so this catches the
        // case of none, where given is 0.
        if (given != 1) throw UsageError("extract needs one of --item, --mask, --sound, --melody, --section");
        auto package = ReadPackage(o->show);
        if (!package) throw InputError(o->show + ": " + package.error().Message());
        ExtractTo(o->show, Choose(*package, *o), o->out);
    });
}

}  // namespace qs::tool
