/*
 * Composes show items onto a stage bitmap in two steps. Prepare is const and gathers everything it
 * makes (stage, picture, mask, renewed background, failure) in a PreparedItem; Commit moves that
 * into the pipeline and adds what depends on the settings of the turn, or Drop discards it.
 * StartRun has to come first, since the stage takes its size from the background. Big bitmaps
 * circulate through spare_, from which TakeBuffers hands them to the next Prepare.
 */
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

// Call it only inside a catch handler: it rethrows the exception being handled to find its type,
// and with none in flight the bare throw would end the process.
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

// Keeps the larger of two buffers in slot: its memory, not its content, serves the next item.
void Keep(Bitmap32& slot, Bitmap32&& bitmap) {
    // The product is formed in 64 bits so that large sides cannot overflow int.
    const auto pixels = [](const Bitmap32& b) { return static_cast<int64_t>(b.Width()) * b.Height(); };
    if (pixels(bitmap) > pixels(slot)) slot = std::move(bitmap);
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

// background_ reads services_ after the parameter was moved from, which works because services_ is
// declared before it in the class. Show must already be set here.
DisplayPipeline::DisplayPipeline(DisplayServices services)
    : services_(std::move(services)), background_(services_.Show->Header) {}

int32_t DisplayPipeline::StartRun(int width, int height) {
    const int32_t windowColor = background_.Initialise(width, height, services_);
    logo_ = LoadLogo(services_);
    // The logo is scaled once per run; DrawDecorations then passes the same scale for the offsets
    // only.
    if (logo_ && services_.DecorationScale < 1.0) logo_ = ScaledLogo(*logo_, services_.DecorationScale);
    return windowColor;
}

void DisplayPipeline::ResetItemBitmaps() {
    itemBitmap_ = Bitmap32();
    itemMask_.reset();
    itemBitmapValid_ = false;
}

// The caption goes on after the logo and so lies on top where they overlap.
void DisplayPipeline::DrawDecorations(int32_t index, Bitmap32& target) const {
    DrawLogo(services_.Show->Header, LogoBitmap(), target, services_.DecorationScale);
    if (services_.Text) DrawCaption(services_.Show->Images, index, target, *services_.Text, services_.DecorationScale);
}

Bitmap32 DisplayPipeline::MakeGifBackdrop(const Background& background, int32_t index) const {
    // Works on a copy, so the background itself keeps its pixels without logo and caption.
    Bitmap32 backdrop = background.Bitmap();
    SetAlpha(backdrop, 255);
    DrawDecorations(index, backdrop);
    return backdrop;
}

// Decodes the item, places it and draws it onto the stage. Picture, mask and placement stay in
// `out` for Commit to take over; an exception goes up to Prepare, which clears the picture and
// mask again.
void DisplayPipeline::ComposeItem(PreparedItem& out, const ItemEntry& entry, int32_t mode,
                                  const ExtractedFile& itemFile, Bitmap32& stage, RandomSource& random,
                                  Bitmap32& decoded) const {
    // Set before anything can throw, so that Commit drops the previous picture even when this one
    // fails to decode.
    out.ReplacesItemBitmaps = true;
    const int w = stage.Width(), h = stage.Height();
    // The placement needs only the picture's natural size, so a JPEG decoder can already scale
    // down to it; Random is drawn once either way.
    std::optional<Rect> placement;
    const DecodeSizeHint hint = [&](PictureSize natural) {
        placement = PictureRect(mode, w, h, natural.Width, natural.Height, random);
        return PictureSize{placement->Width(), placement->Height()};
    };
    if (out.IsGif) {
        // The GIF stays loaded for its animation (the item file is deleted after the load).
        out.Item.Gif = ReadExtractedGif(itemFile);
        placement = PictureRect(mode, w, h, out.Item.Gif->Width(), out.Item.Gif->Height(), random);
        // A renewed background is not in background_ until Commit, so its colour has to come from
        // `out`.
        out.ItemBitmap = GifItemBitmap(out.Item.Gif, (out.Renewed ? *out.Renewed : background_).BackColor1());
    } else {
        DecodedPicture picture = ReadExtracted(services_, itemFile, entry.Extension, hint, &decoded);
        // Reached without a placement when the reader did not call the hint; the natural size then
        // gives it here.
        if (!placement) placement = PictureRect(mode, w, h, picture.Natural.Width, picture.Natural.Height, random);
        out.ItemBitmap = OpaquePicture(std::move(picture));
    }
    ApplyImageFlags(out.ItemBitmap, entry.ImageFlags);
    out.ItemBitmapValid = true;
    // A mask that cannot be loaded still fills ItemMask, with an empty bitmap, and so hides the
    // picture; a negative index leaves ItemMask unset and the picture is drawn whole.
    if (entry.MaskIndex >= 0) out.ItemMask = LoadMask(services_, entry.MaskIndex);
    out.Placement = *placement;
    // A picture is opaque already; a GIF's cut-out colour stays transparent.
    ComposePicture(out.ItemBitmap, stage, out.Placement, false, out.ItemMask ? &*out.ItemMask : nullptr);
}

LoadedItem DisplayPipeline::LoadImage(int32_t index, bool desktopStart, const ItemLoadSettings& settings) {
    return Commit(Prepare(index, desktopStart, settings.Stretch, *services_.Random, TakeBuffers()), settings);
}

PreparedItem DisplayPipeline::Prepare(int32_t index, bool desktopStart, int32_t stretch, RandomSource& random,
                                      ItemBuffers buffers, const std::atomic<bool>* cancel) const {
    const Package& show = *services_.Show;
    PreparedItem out;
    out.Index = index;
    out.DesktopStart = desktopStart;
    const bool inTable = index >= 0 && static_cast<size_t>(index) < show.Images.size();
    // Outside the table the load fails below before the kind is looked at.
    const ItemKind kind = inTable ? ItemKindOf(show.Images[index].Extension) : ItemKind::Picture;
    Bitmap32& stage = buffers.Stage;
    try {
        // The renewal runs on a copy, because the pipeline must not change before Commit.
        if (background_.RenewsPerItem()) {
            out.Renewed = background_;
            out.Renewed->Renew(random);
        }
        out.IsGif = kind == ItemKind::Gif;
        const Background& background = out.Renewed ? *out.Renewed : background_;
        // Into the buffer's memory when it has the size (a fresh one is sized first, in large pages).
        const Bitmap32& back = background.Bitmap();
        if (stage.Width() != back.Width() || stage.Height() != back.Height()) stage.SetSize(back.Width(), back.Height());
        CopyPixels(stage, 0, 0, back, back.BoundsRect());
        if (out.IsGif) out.GifBackdrop = MakeGifBackdrop(background, index);
    } catch (...) {
        // Stored rather than thrown, so that the buffers get back to the pipeline and the failure
        // surfaces in Commit.
        out.OuterFailure = std::current_exception();
        out.Spare = std::move(buffers);
        return out;
    }

    LoadedItem& result = out.Item;
    try {
        if (desktopStart) {
            CopyDesktop(stage, services_.Screen);
            result.DesktopSnapshot = stage;
        }
        // Leaves before StopGifAndFlash is set, so a running animation goes on; a desktop snapshot
        // taken above is still returned.
        if (index < 0) {
            result.Status = ItemLoadStatus::NoItem;
            out.Spare = std::move(buffers);
            return out;
        }
        result.StopGifAndFlash = true;
        const ItemEntry& entry = show.Images.at(static_cast<size_t>(index));
        // -1 means the item has no size mode of its own and takes the user's.
        const int32_t mode = entry.ItemSizeMode != -1 ? entry.ItemSizeMode : stretch;
        const ExtractedFile itemFile =
            ExtractForDisplay(services_, TempName::Image, entry.Extension, LocateImage(show, entry), cancel);
        // Noted before the checks below can throw, so that Drop can find the file whatever happens
        // next.
        out.ItemFile = itemFile.Path;
        // Also stopped when the process ends on a signal: the item must not be shown half-made.
        if (itemFile.Cancelled || (cancel && cancel->load())) throw std::runtime_error("preparation cancelled");

        // A media item gets the logo but no caption, and its file stays on disk for the player.
        // ItemFile keeps the path too, so Drop deletes it if the item is never shown.
        if (kind == ItemKind::Video || kind == ItemKind::Flash) {
            DrawLogo(show.Header, LogoBitmap(), stage, services_.DecorationScale);
            result.Stage = std::move(stage);
            result.Status = ItemLoadStatus::Media;
            result.Kind = kind;
            result.MediaFile = itemFile.Path;
            result.MediaMode = mode;
            out.Spare.Decoded = std::move(buffers.Decoded);
            return out;
        }
        if (!desktopStart) {
            ComposeItem(out, entry, mode, itemFile, stage, random, buffers.Decoded);
            result.CurrentPicture = index;
            result.CurrentItem = index;
            DrawDecorations(index, stage);
        }
        result.IsGif = out.IsGif;
        ::unlink(itemFile.Path.c_str());
        // Cleared because file names repeat between items with the same extension: a later Drop
        // could otherwise delete another item's file.
        out.ItemFile.clear();
        result.Stage = std::move(stage);
        result.Status = ItemLoadStatus::Composed;
    } catch (...) {
        // The screen keeps what it showed; the item file stays until the next item replaces it.
        result = LoadedItem();
        // The reset above wiped this flag along with any snapshot, so it is set again for every
        // index from 0 up.
        result.StopGifAndFlash = index >= 0;
        result.Status = ItemLoadStatus::Failed;
        result.Error = CurrentExceptionText();
        out.ItemBitmapValid = false;
        out.ItemBitmap = Bitmap32();
        out.ItemMask.reset();
    }
    out.Spare.Stage = std::move(buffers.Stage);
    out.Spare.Decoded = std::move(buffers.Decoded);
    return out;
}

LoadedItem DisplayPipeline::Commit(PreparedItem item, const ItemLoadSettings& settings) {
    // The background and the buffers are taken over before a stored failure is rethrown, so they
    // are not lost with it.
    if (item.Renewed) background_ = std::move(*item.Renewed);
    Keep(spare_.Stage, std::move(item.Spare.Stage));
    Keep(spare_.Decoded, std::move(item.Spare.Decoded));
    if (item.OuterFailure) std::rethrow_exception(item.OuterFailure);
    isGifItem_ = item.IsGif;
    if (item.IsGif) gifBackdrop_ = std::move(item.GifBackdrop);
    if (item.ReplacesItemBitmaps) {
        // The old picture's memory is offered for reuse before ResetItemBitmaps lets go of it.
        Keep(spare_.Decoded, std::move(itemBitmap_));
        ResetItemBitmaps();
    }
    if (item.ItemBitmapValid) {
        itemBitmap_ = std::move(item.ItemBitmap);
        itemMask_ = std::move(item.ItemMask);
        itemBitmapValid_ = true;
        lastPlacement_ = item.Placement;
    }
    LoadedItem result = std::move(item.Item);
    // Items that were not composed return here, so they neither switch the monitor nor start a
    // sound.
    if (result.Status != ItemLoadStatus::Composed) return result;
    const ItemEntry& entry = services_.Show->Images.at(static_cast<size_t>(item.Index));
    if (!item.DesktopStart) {
        // With two monitors the display alternates from item to item: the flag starts false, so
        // the first item gives true, the second false, the third true. With one it is held at
        // true. A desktop start does not count as a turn.
        usePrimaryMonitor_ = settings.DualMonitor ? !usePrimaryMonitor_ : true;
        result.UsePrimaryMonitor = usePrimaryMonitor_;
    }
    if (entry.EnterSoundIndex >= 0 && !settings.Mute) result.EnterSoundIndex = entry.EnterSoundIndex;
    // The item's speed decides for both values: at -1 its own effect selection is ignored as well
    // and the user's pair applies.
    const bool ownEffects = entry.ItemEffectSpeed != -1;
    result.EffectSelection = ownEffects ? entry.ItemEffects : settings.Effect;
    result.EffectSpeed = ownEffects ? entry.ItemEffectSpeed : settings.EffectSpeed;
    return result;
}

// Background, picture and mask of the pipeline stay as they were; random numbers the preparation
// drew are not given back.
void DisplayPipeline::Drop(PreparedItem item) {
    if (!item.ItemFile.empty()) ::unlink(item.ItemFile.c_str());
    Keep(spare_.Stage, std::move(item.Item.Stage));
    Keep(spare_.Stage, std::move(item.Spare.Stage));
    Keep(spare_.Decoded, std::move(item.ItemBitmap));
    Keep(spare_.Decoded, std::move(item.Spare.Decoded));
}

// The slots are emptied explicitly, so the pipeline and the taker never share a buffer.
ItemBuffers DisplayPipeline::TakeBuffers() {
    ItemBuffers buffers = std::move(spare_);
    spare_ = ItemBuffers();
    return buffers;
}

void DisplayPipeline::RecycleStage(Bitmap32 stage) { Keep(spare_.Stage, std::move(stage)); }

}  // namespace qs
