#pragma once
#include "core/Bitmap32.h"
#include "display/PictureDecoder.h"

namespace qs {

// Draws a decoded picture at its natural (decoded) size with its top-left at (x, y), the way a
// picture object draws on a canvas: blended by its alpha when it has transparency, otherwise its
// colours copied opaque. Clipped to target.
void DrawPicture(Bitmap32& target, int x, int y, const DecodedPicture& picture);

// A new bitmap of the picture's size, opaque black, with the picture drawn at (0, 0): every alpha
// is 255. Takes the pixels over instead of copying them when the picture has no transparency.
Bitmap32 OpaquePicture(DecodedPicture&& picture);

}  // namespace qs
