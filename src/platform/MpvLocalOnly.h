#pragma once

struct mpv_handle;

namespace qs {

// Sets the options that keep an mpv handle to the one local file it is told to open, before
// mpv_initialize: a package's media are data, and mpv otherwise follows what a file's bytes say
// (playlists, EDL, CUE sheets, HLS and SDP descriptions, archives) to other files and to network
// addresses, whatever the file's extension. Also no configuration, scripts, input bindings or
// on-screen controls of the user's or mpv's own. False when mpv refused one (the reason is printed).
bool SetLocalOnlyOptions(mpv_handle* mpv);

}  // namespace qs
