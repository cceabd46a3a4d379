#pragma once
// The program's own file doubles as its metafile decoder: MetafileDecoder starts it again with
// kMetafileChildSwitch, and main() hands over to the child before anything else starts.
#include <optional>
#include <string>

#include "platform/metafile/MetafileModule.h"

namespace qs {

// First thing in main(): with kMetafileChildSwitch as the first argument, runs the metafile child
// on standard input and output and gives its exit status; otherwise makes this program the
// helper its metafile decoders start, and gives nothing.
std::optional<int> RunAsMetafileChild(int argc, char** argv);

// The program QtPictureDecoder starts for metafiles; empty until RunAsMetafileChild or
// SetMetafileHelper named one (tests name quillcrate). Set before decoders are made.
const std::string& MetafileHelper();
void SetMetafileHelper(std::string program);

// The renderer module a child is to open: the first place of ModulePlaces beside the helper that
// may be trusted, or empty when there is none. Chosen by the program that starts the child, which
// can see who owns the files; QtPictureDecoder hands it to its MetafileDecoder.
std::string ChosenMetafileModule();

// The child's side of the conversation in MetafileDecoder.h, on the given descriptors. It opens
// the renderer module and confines itself (MetafileModuleConfine) before it reads the metafile;
// `reader` stands in for the module's reader under that same confinement (tests).
int MetafileChildMain(int in, int out, MetafileModuleOpen reader = nullptr);

}  // namespace qs
