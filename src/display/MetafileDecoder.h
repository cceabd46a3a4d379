#pragma once
// WMF and EMF pictures. The libraries that read them are old and parse untrusted bytes, so every
// picture is decoded in a short-lived child process (ChildProcess) that hands back pixels: a
// hostile or damaged file fails its item, but never crashes, hangs or grows the program.
#include <cstdint>
#include <span>
#include <functional>
#include <string>
#include <vector>

#include "display/ChildProcess.h"
#include "display/PictureDecoder.h"

namespace qs {

// The conversation between MetafileDecoder and its child, over the child's standard input and
// output (little-endian 32-bit words):
//   parent: kMetafileRequest, byte count, the file's bytes
//   child:  kMetafileOk, natural width, natural height   (or kMetafileFailed, text length, text)
//   parent: width, height to draw at (1 .. the natural size)
//   child:  kMetafileOk, width x height pixels 0xAARRGGBB (or kMetafileFailed, text length, text)
inline constexpr uint32_t kMetafileRequest = 0x31464D51;  // "QMF1"
inline constexpr uint32_t kMetafileOk = 0, kMetafileFailed = 1;
// Largest metafile accepted; real ones are far smaller.
inline constexpr int64_t kMaxMetafileBytes = int64_t{64} << 20;

// Decodes metafiles by starting `helper` (the program's own file, started with kMetafileChildSwitch)
// once per picture. Any thread; each Decode has its own child.
class MetafileDecoder final : public PictureDecoder {
public:
    // An empty helper leaves metafiles unreadable (Decode throws). `module`, when given, names the
    // renderer module the child is to open (its last argument), chosen on this side: the child
    // runs in a user namespace of its own, where it cannot see who owns a file.
    explicit MetafileDecoder(std::string helper, ChildLimits limits = {}, std::function<std::string()> module = {});
    DecodedPicture Decode(const std::string& path, PictureFormat format, const DecodeSizeHint& hint) override;

private:
    std::string helper_;
    ChildLimits limits_;
    std::function<std::string()> module_;
};

// The first argument that makes a program the metafile child instead of what it normally is.
inline constexpr const char* kMetafileChildSwitch = "--quillsaver-metafile-child";

}  // namespace qs
