#include "display/DisplayPipeline.h"

#include <unistd.h>

#include <exception>

#include "core/Raster.h"
#include "display/Caption.h"
#include "display/Colors.h"
#include "display/Compose.h"
#include "display/Decorations.h"
#include "display/Fitting.h"
#include "display/GifAnimator.h"
#include "display/ImageFlags.h"
#include "display/ItemKinds.h"
#include "display/PictureDraw.h"
#include "display/ScreenGrabber.h"

namespace qs {
namespace {

std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

// The GIF's first frame as an item picture: its transparent parts keep alpha 0 and take the
// background colour's RGB (which only shows where bilinear scaling mixes edge pixels).
Bitmap32 GifItemBitmap(const std::shared_ptr<const GifImage>& gif, int32_t backColor1) {
    Bitmap32 bitmap = GifAnimator(gif).Render(0);
    if (gif->Transparent()) ClearTransparentColor(bitmap, GifTransparentPixel(*gif, 0), ColorToPixel(backColor1));
    return bitmap;
}

}  // namespace

ItemLoadSettings ItemLoadSettingsFrom(const UserSettings& settings, bool dualMonitor) {
    ItemLoadSettings load;
    load.Stretch = settings.Stretch;
    load.Effect = settings.Effect;
    load.EffectSpeed = settings.EffectSpeed;
    load.Mute = settings.Mute;
    load.DualMonitor = dualMonitor;
    return load;
}

DisplayPipeline::DisplayPipeline(DisplayServices services)
    : services_(std::move(services)), background_(services_.Show->Header) {}

int32_t DisplayPipeline::StartRun(int width, int height) {
    const int32_t windowColor = background_.Initialise(width, height, services_);
    logo_ = LoadLogo(services_);
    if (logo_ && services_.DecorationScale < 1.0) logo_ = ScaledLogo(*logo_, services_.DecorationScale);
    return windowColor;
}

void DisplayPipeline::ResetItemBitmaps() {
    itemBitmap_ = Bitmap32();
    itemMask_.reset();
    itemBitmapValid_ = false;
}

void DisplayPipeline::DrawDecorations(int32_t index, Bitmap32& target) const {
    DrawLogo(services_.Show->Header, LogoBitmap(), target, services_.DecorationScale);
    if (services_.Text) DrawCaption(services_.Show->Images, index, target, *services_.Text, services_.DecorationScale);
}

void DisplayPipeline::PrepareGifBackdrop(int32_t index) {
    gifBackdrop_ = background_.Bitmap();
    SetAlpha(gifBackdrop_, 255);
    DrawDecorations(index, gifBackdrop_);
}

void DisplayPipeline::ComposeItem(const ItemEntry& entry, int32_t index, int32_t mode, const ExtractedFile& itemFile,
                                  Bitmap32& stage) {
    ResetItemBitmaps();
    gif_.reset();
    const int w = stage.Width(), h = stage.Height();
    // The placement needs only the picture's natural size, so a JPEG decoder can already scale
    // down to it; Random is drawn once either way.
    std::optional<Rect> placement;
    const DecodeSizeHint hint = [&](PictureSize natural) {
        placement = PictureRect(mode, w, h, natural.Width, natural.Height, *services_.Random);
        return PictureSize{placement->Width(), placement->Height()};
    };
    if (isGifItem_) {
        // The GIF stays loaded for its animation (the item file is deleted after the load).
        gif_ = ReadExtractedGif(itemFile);
        placement = PictureRect(mode, w, h, gif_->Width(), gif_->Height(), *services_.Random);
        itemBitmap_ = GifItemBitmap(gif_, background_.BackColor1());
    } else {
        DecodedPicture picture = ReadExtracted(services_, itemFile, entry.Extension, hint);
        if (!placement)
            placement = PictureRect(mode, w, h, picture.Natural.Width, picture.Natural.Height, *services_.Random);
        itemBitmap_ = OpaquePicture(std::move(picture));
    }
    ApplyImageFlags(itemBitmap_, entry.ImageFlags);
    itemBitmapValid_ = true;
    if (entry.MaskIndex >= 0) itemMask_ = LoadMask(services_, entry.MaskIndex);
    lastPlacement_ = *placement;
    // A picture is opaque already; a GIF's cut-out colour stays transparent.
    ComposePicture(itemBitmap_, stage, lastPlacement_, false, itemMask_ ? &*itemMask_ : nullptr);
}

LoadedItem DisplayPipeline::LoadImage(int32_t index, bool desktopStart, const ItemLoadSettings& settings) {
    const Package& show = *services_.Show;
    const bool inTable = index >= 0 && static_cast<size_t>(index) < show.Images.size();
    if (background_.RenewsPerItem()) background_.Renew(*services_.Random);
    // Outside the table the load fails below before the kind is looked at.
    const ItemKind kind = inTable ? ItemKindOf(show.Images[index].Extension) : ItemKind::Picture;
    isGifItem_ = kind == ItemKind::Gif;
    const Bitmap32& backgroundBitmap = background_.Bitmap();
    Bitmap32 stage = backgroundBitmap;
    if (isGifItem_) PrepareGifBackdrop(index);

    LoadedItem result;
    try {
        if (desktopStart) {
            CopyDesktop(stage, services_.Screen);
            result.DesktopSnapshot = stage;
        }
        if (index < 0) {
            result.Status = ItemLoadStatus::NoItem;
            return result;
        }
        result.StopGifAndFlash = true;
        const ItemEntry& entry = show.Images.at(static_cast<size_t>(index));
        const int32_t mode = entry.ItemSizeMode != -1 ? entry.ItemSizeMode : settings.Stretch;
        const ExtractedFile itemFile =
            ExtractForDisplay(services_, TempName::Image, entry.Extension, LocateImage(show, entry));

        if (kind == ItemKind::Video || kind == ItemKind::Flash) {
            DrawLogo(show.Header, LogoBitmap(), stage, services_.DecorationScale);
            result.Stage = std::move(stage);
            result.Status = ItemLoadStatus::Media;
            result.Kind = kind;
            result.MediaFile = itemFile.Path;
            result.MediaMode = mode;
            return result;
        }
        if (!desktopStart) {
            ComposeItem(entry, index, mode, itemFile, stage);
            result.CurrentPicture = index;
            result.CurrentItem = index;
            DrawDecorations(index, stage);
            usePrimaryMonitor_ = settings.DualMonitor ? !usePrimaryMonitor_ : true;
            result.UsePrimaryMonitor = usePrimaryMonitor_;
        }
        if (entry.EnterSoundIndex >= 0 && !settings.Mute) result.EnterSoundIndex = entry.EnterSoundIndex;
        const bool ownEffects = entry.ItemEffectSpeed != -1;
        result.EffectSelection = ownEffects ? entry.ItemEffects : settings.Effect;
        result.EffectSpeed = ownEffects ? entry.ItemEffectSpeed : settings.EffectSpeed;
        result.IsGif = isGifItem_;
        result.Gif = std::move(gif_);
        ::unlink(itemFile.Path.c_str());
        result.Stage = std::move(stage);
        result.Status = ItemLoadStatus::Composed;
    } catch (...) {
        // The screen keeps what it showed; the item file stays until the next item replaces it.
        result.Status = ItemLoadStatus::Failed;
        result.Error = CurrentExceptionText();
        result.Stage = Bitmap32();
    }
    return result;
}

}  // namespace qs
