/*
 * Paints the backdrop of a run into one bitmap: a gradient or a copy of the desktop, with an
 * optional picture on top. Initialise must run first, because it sizes the bitmap and decodes the
 * picture; Renew then only draws new random values and repaints with that same picture. Paint
 * reads the colours and style that Randomise leaves in the members, so Randomise comes before it
 * in both.
 */
#include "display/Background.h"

#include "core/Raster.h"
#include "display/Colors.h"
#include "display/Compose.h"
#include "display/Fitting.h"
#include "display/Gradient.h"
#include "display/PictureDraw.h"
#include "display/RandomSource.h"
#include "display/ScreenGrabber.h"

namespace qs {
namespace {

int32_t RandomColor(RandomSource& random) {
    // The three draws stand in one declaration, which fixes their order as red, green, blue. As
    // arguments of one call their order would be unspecified, and the same random sequence could
    // give different colours.
    const int red = random.Random(256), green = random.Random(256), blue = random.Random(256);
    return ColorValue(red, green, blue);
}

void DrawTiled(Bitmap32& canvas, int width, int height, const DecodedPicture& picture) {
    const int w = picture.Pixels.Width(), h = picture.Pixels.Height();
    // A zero width or height would leave the loop steps below at 0, and the loops would not end.
    if (w <= 0 || h <= 0) return;
    for (int y = 0; y < height; y += h)
        for (int x = 0; x < width; x += w) DrawPicture(canvas, x, y, picture);
}

// The picture scaled into r; around r the canvas keeps its background.
void DrawFitted(Bitmap32& canvas, int width, int height, const Rect& r, const DecodedPicture& picture) {
    if (width <= 0 || height <= 0 || r.IsEmpty()) return;
    try {
        Bitmap32 source(picture.Pixels.Width(), picture.Pixels.Height());
        DrawPicture(source, 0, 0, picture);
        // DrawPicture makes an opaque picture's alpha 255 already; a transparent one blended onto
        // the empty bitmap still needs it.
        ComposePicture(source, canvas, r, picture.HasAlpha, nullptr);
    } catch (const std::bad_alloc&) {
        // The background stays as painted.
    }
}

}  // namespace

void DrawBackgroundPicture(Bitmap32& canvas, int width, int height, int32_t mode, const DecodedPicture& picture) {
    // Fitting and centring go by the natural size, whereas DrawTiled steps by the size of the
    // decoded pixels.
    const int w = picture.Natural.Width, h = picture.Natural.Height;
    if (mode == 0) {
        DrawTiled(canvas, width, height, picture);
        return;
    }
    const Rect fitted = FitRect(width, height, w, h);
    if (mode == 1) {
        DrawFitted(canvas, width, height, fitted, picture);
        return;
    }
    // On a canvas 800 wide, a picture 600 wide gets x = 100; one 1000 wide gets -100 and is scaled
    // to fit instead.
    const int x = (width - w) / 2, y = (height - h) / 2;
    if (x >= 0 && y >= 0)
        DrawPicture(canvas, x, y, picture);
    else
        DrawFitted(canvas, width, height, fitted, picture);
}

Background::Background(const PackageHeader& header)
    : header_(header), color1_(header.BackColor1), color2_(header.BackColor2), style_(header.BackStyle) {}

// Paint would cover a copied desktop with the gradient, so a desktop background is kept for the
// whole run.
bool Background::RenewsPerItem() const { return header_.RenewBackPerItem && !header_.BackFromDesktop; }

void Background::Randomise(RandomSource& random) {
    if (header_.RandomBackColors) {
        color1_ = RandomColor(random);
        color2_ = RandomColor(random);
    }
    if (header_.RandomBackStyle) style_ = random.Random(kGradientStyleCount) + 1;
}

void Background::Paint() {
    PaintGradient(bitmap_, style_, color1_, color2_, bitmap_.Width(), bitmap_.Height());
    if (picture_)
        DrawBackgroundPicture(bitmap_, bitmap_.Width(), bitmap_.Height(), header_.BackPictureMode, *picture_);
}

int32_t Background::Initialise(int width, int height, const DisplayServices& services) {
    Randomise(*services.Random);
    bitmap_.SetSize(width, height);
    // Drops the picture of an earlier call, which would otherwise still be drawn when this package
    // brings none.
    picture_.reset();
    if (header_.BackPictureSize > 0) {
        const ExtractedFile file = ExtractForDisplay(services, TempName::Background, header_.BackPictureExt,
                                                     LocateSection(*services.Show, Section::BackPicture));
        picture_ = std::make_shared<const DecodedPicture>(ReadExtracted(services, file, header_.BackPictureExt));
    }
    if (header_.BackFromDesktop) {
        // Opaque black shows wherever the grab does not reach, and over the whole bitmap when
        // there is no screen grabber.
        FillRect(bitmap_, bitmap_.BoundsRect(), 0xFF000000u);
        CopyDesktop(bitmap_, services.Screen);
        if (picture_) DrawBackgroundPicture(bitmap_, width, height, header_.BackPictureMode, *picture_);
    } else {
        Paint();
    }
    // The window takes the first colour (the random one when colours are random).
    return color1_;
}

void Background::Renew(RandomSource& random) {
    Randomise(random);
    Paint();
}

void CopyDesktop(Bitmap32& target, ScreenGrabber* screen) {
    if (!screen) return;
    const Bitmap32 grab = screen->GrabScreen();
    CopyPixels(target, 0, 0, grab, grab.BoundsRect());
}

}  // namespace qs
