/*
 * Runs the decoding side of a two-process exchange: the child loads the renderer module, confines
 * itself, reads one metafile, answers with its natural size, then reads the wanted size and sends
 * the pixels. The starting side uses the same code to name the helper program and pick the module.
 * Numbers travel as 32-bit little-endian words. The exit status is 0 after a full answer, 1 after
 * a reported failure and 2 when the exchange broke off.
 */
#include "platform/MetafileChild.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "display/MetafileDecoder.h"
#include "package/PosixFile.h"
#include "platform/ModulePlaces.h"
#include "platform/metafile/MetafileModule.h"

namespace qs {
namespace {

// Built on first use, so it does not depend on the order in which other static objects are
// initialised.
std::string& Helper() {
    static std::string helper;
    return helper;
}

// A pipe may deliver less than asked, so this loops until size bytes are in. End of input and a
// read error both give false, and a size of 0 succeeds at once.
bool ReadAll(int fd, void* buffer, size_t size) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Assembled byte by byte, whatever the machine's own order: 16, 39, 0, 0 gives 16 + 39 * 256 =
// 10000. value stays untouched on failure.
bool ReadWord(int fd, uint32_t& value) {
    uint8_t b[4];
    if (!ReadAll(fd, b, 4)) return false;
    value = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return true;
}

// Low byte first, the inverse of ReadWord: 300 goes out as 44, 1, 0, 0. All the words are gathered
// into one WriteAll.
bool WriteWords(int fd, std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t v : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return WriteAll(fd, out.data(), out.size());
}

// Sends the failure word, the text's length in bytes, then the text without a terminating zero.
// The result is the child's exit status.
int Report(int out, const std::string& text) {
    WriteWords(out, {kMetafileFailed, static_cast<uint32_t>(text.size())});
    WriteAll(out, text.data(), text.size());
    return 1;
}

struct RendererModule {
    MetafileModuleOpen Open = nullptr;
    MetafileModuleConfine Confine = nullptr;
};

// The module the starting program chose (the child's last argument), when it named one.
std::optional<std::string>& GivenModule() {
    static std::optional<std::string> module;
    return module;
}

// The renderer module's entry points. Throws PictureError when it is nowhere to be had.
RendererModule OpenMetafileModule() {
    std::string looked;
    // A module named on the command line is taken as it is, without the search.
    const std::string place =
        GivenModule() ? *GivenModule() : FirstTrustedPlace(ModulePlaces(kMetafileModuleFile), {}, looked);
    if (place.empty())
        throw PictureError("no metafile decoder on this system: " + std::string(kMetafileModuleFile) + " is not in " +
                           (looked.empty() ? JoinPlaces(ModulePlaces(kMetafileModuleFile)) : looked));
    // The child ends after one metafile: the module stays open until then.
    void* handle = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw PictureError(std::string("the metafile decoder cannot be loaded: ") + ::dlerror());
    RendererModule module;
    module.Open = reinterpret_cast<MetafileModuleOpen>(::dlsym(handle, "qs_metafile_open"));
    module.Confine = reinterpret_cast<MetafileModuleConfine>(::dlsym(handle, "qs_metafile_confine"));
    // Both entry points are required, so a returned RendererModule has no null member.
    if (!module.Open || !module.Confine)
        throw PictureError("the metafile decoder " + place + " is not one of this program's");
    return module;
}

// The reader to use, with the process confined; null and why when there is none.
MetafileModuleOpen ConfinedReader(MetafileModuleOpen reader, std::string& failure) {
    // The module is opened even when a reader is passed in, because Confine comes from it.
    // Exceptions end here as text in failure, which MetafileChildMain reports once it has read the
    // request.
    try {
        const RendererModule module = OpenMetafileModule();
        if (const char* why = module.Confine()) throw PictureError(std::string("cannot confine the metafile decoder: ") + why);
        return reader ? reader : module.Open;
    } catch (const std::exception& e) {
        failure = e.what();
        return nullptr;
    }
}

}  // namespace

std::optional<int> RunAsMetafileChild(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], kMetafileChildSwitch) == 0) {
        // Must be stored before MetafileChildMain runs, since OpenMetafileModule reads it there.
        if (argc >= 3) GivenModule() = argv[2];
        return MetafileChildMain(0, 1);
    }
    // On Linux this link leads to the running executable, whatever path it was started by.
    SetMetafileHelper("/proc/self/exe");
    return std::nullopt;
}

const std::string& MetafileHelper() { return Helper(); }

std::string ChosenMetafileModule() {
    std::string looked;
    return FirstTrustedPlace(ModulePlaces(kMetafileModuleFile, Helper()), {}, looked);
}

void SetMetafileHelper(std::string program) { Helper() = std::move(program); }

int MetafileChildMain(int in, int out, MetafileModuleOpen reader) {
    // Confined before a byte of the metafile is read; the request is still read in full when that
    // fails, so the parent hears why instead of a closed connection.
    std::string failure;
    const MetafileModuleOpen open = ConfinedReader(reader, failure);
    uint32_t magic = 0, size = 0;
    // The size is checked before the buffer is allocated, so a wrong length cannot ask for more
    // than kMaxMetafileBytes.
    if (!ReadWord(in, magic) || magic != kMetafileRequest || !ReadWord(in, size) || size > kMaxMetafileBytes)
        return 2;
    std::vector<uint8_t> bytes(size);
    if (!ReadAll(in, bytes.data(), bytes.size())) return 2;
    if (!open) return Report(out, failure);
    try {
        const std::unique_ptr<MetafileDrawing> metafile(open(bytes.data(), bytes.size()));
        const PictureSize natural = metafile->Natural();
        CheckPictureSize("metafile", natural.Width, natural.Height);
        if (!WriteWords(out, {kMetafileOk, static_cast<uint32_t>(natural.Width), static_cast<uint32_t>(natural.Height)}))
            return 2;
        uint32_t w = 0, h = 0;
        if (!ReadWord(in, w) || !ReadWord(in, h)) return 2;
        // The upper bounds also keep w and h within int for the casts below.
        if (w < 1 || h < 1 || w > static_cast<uint32_t>(natural.Width) || h > static_cast<uint32_t>(natural.Height))
            return Report(out, "asked for a size outside the picture");
        // Widened before multiplying: 70000 by 70000 is 4900000000, which would wrap in 32 bits.
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        // Rendering finishes before the second kMetafileOk goes out, so an exception here still
        // reaches the parent as a failure in place of that word.
        metafile->Render({static_cast<int>(w), static_cast<int>(h)}, pixels.data());
        if (!WriteWords(out, {kMetafileOk})) return 2;
        return WriteAll(out, pixels.data(), pixels.size() * 4) ? 0 : 2;
    } catch (const std::exception& e) {
        return Report(out, e.what());
    }
}

}  // namespace qs
