#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "core/Bitmap32.h"
#include "core/Rect.h"
#include "display/Background.h"
#include "display/DisplayServices.h"
#include "display/GifImage.h"
#include "display/ItemKinds.h"
#include "package/Settings.h"

namespace qs {

// The effective settings item loading reads.
struct ItemLoadSettings {
    int32_t Stretch = 0;      // size-and-position code of items without their own
    std::string Effect;       // the user's effect selection
    int32_t EffectSpeed = 5;  // the user's speed level
    bool Mute = false;
    bool DualMonitor = false;  // two monitors in use (and not disabled)
};

ItemLoadSettings ItemLoadSettingsFrom(const UserSettings& settings, bool dualMonitor);

enum class ItemLoadStatus {
    NoItem,            // index -1: nothing composed; ShowDirect keeps its value
    Composed,          // Stage is ready to be shown (directly or by a transition); then ShowDirect := false
    Media,             // a video or Flash item: Stage (background and logo) goes at once onto every
                       // monitor, then the caller plays MediaFile in the media panel; when it
                       // cannot, the load fails there
    Failed,            // nothing more is shown; ShowDirect keeps its value
};

// What one LoadImage call composed and what the caller does with it.
struct LoadedItem {
    ItemLoadStatus Status = ItemLoadStatus::Failed;
    std::string Error;  // why the item failed (Failed)
    // Desktop start: the snapshot to put on the screen at once, before anything else.
    std::optional<Bitmap32> DesktopSnapshot;
    // The caller clears FlashShowing and stops the GIF animation (reached for every real item).
    bool StopGifAndFlash = false;
    Bitmap32 Stage;  // StageBitmap: the composed item (Composed, Media)
    // Media: the item's kind, its extracted file (deleted by whoever plays it) and its size mode.
    ItemKind Kind = ItemKind::Picture;
    std::string MediaFile;
    int32_t MediaMode = 0;
    // Set when a picture was composed (not when a desktop start skipped the decoding).
    std::optional<int32_t> CurrentPicture;
    std::optional<int32_t> CurrentItem;
    std::optional<bool> UsePrimaryMonitor;  // the display that takes Stage
    bool IsGif = false;
    // A composed GIF item: its frames, for the animation (the item file is gone by then).
    std::shared_ptr<const GifImage> Gif;
    int32_t EnterSoundIndex = -1;  // the enter sound to start; -1 none (or muted)
    // The transition's choice inputs: the item's own selection and speed, or the user's.
    std::string EffectSelection;
    int32_t EffectSpeed = 0;
};

// Screen-sized buffers handed on from one item to the next: a show of big pictures then reuses
// memory already mapped instead of faulting in fresh pages (and zero-filling them) per item.
struct ItemBuffers {
    Bitmap32 Stage;
    Bitmap32 Decoded;
};

// One item composed (perhaps ahead of its turn, on a worker) with nothing of the pipeline changed
// yet: DisplayPipeline::Commit applies it at the item's turn, Drop throws it away.
struct PreparedItem {
    int32_t Index = -1;
    bool DesktopStart = false;
    LoadedItem Item;  // the result, but for the fields the turn's settings decide
    // A failure of the steps before the catch-all (background renewal, GIF backdrop): it reaches
    // the caller at the item's turn.
    std::exception_ptr OuterFailure;
    std::optional<Background> Renewed;  // the background repainted for this item
    bool IsGif = false;
    Bitmap32 GifBackdrop;
    bool ReplacesItemBitmaps = false;  // the decoding was reached: the current picture is dropped
    bool ItemBitmapValid = false;      // ... and a new one was decoded
    Bitmap32 ItemBitmap;
    std::optional<Bitmap32> ItemMask;
    Rect Placement;
    // An extracted file nobody has taken over yet (a media item's, or a picture's that failed):
    // Drop deletes it; Commit leaves it (a failed item keeps its file, prepared or not).
    std::string ItemFile;
    ItemBuffers Spare;  // buffers the item did not use
};

// The display pipeline of one run: background, logo, and the loading and composing of items onto
// a stage of the window's size. Holds what lives from one item to the next (the current picture
// and mask, their placement, the monitor alternation). User-interface thread only.
class DisplayPipeline {
public:
    explicit DisplayPipeline(DisplayServices services);

    // The run start (package reader): background (see Background::Initialise; throws when the
    // background picture cannot be read) and then the logo. Returns the window's colour.
    int32_t StartRun(int width, int height);

    // Composes image item `index` (-1: none) as the running saver shows it. With desktopStart the
    // desktop snapshot is taken and the picture is not decoded. Steps before the snapshot (the
    // background renewal, the GIF backdrop) may throw; everything after is caught and reported
    // in the result. Deletes the item file of a picture it has loaded.
    LoadedItem LoadImage(int32_t index, bool desktopStart, const ItemLoadSettings& settings);

    // LoadImage in two halves. Prepare does the work and may run on a worker thread (one at a
    // time) while the user-interface thread leaves the pipeline unchanged (no Commit, StartRun
    // or ResetItemBitmaps meanwhile): it draws from `random`, composes into `buffers` and changes
    // nothing of the pipeline. Setting `cancel` stops it within a block of the extraction (or
    // right after it), as a failure.
    PreparedItem Prepare(int32_t index, bool desktopStart, int32_t stretch, RandomSource& random, ItemBuffers buffers,
                         const std::atomic<bool>* cancel = nullptr) const;
    // Applies a prepared item at its turn and returns what LoadImage would have; rethrows the
    // failure of the steps before the catch-all. User-interface thread.
    LoadedItem Commit(PreparedItem item, const ItemLoadSettings& settings);
    // Throws a prepared item away: its extracted file is deleted, its buffers kept for reuse.
    void Drop(PreparedItem item);
    // The buffers for the next item (empty ones at first).
    ItemBuffers TakeBuffers();
    // A stage the caller has shown, kept for the next item.
    void RecycleStage(Bitmap32 stage);

    const Package& Show() const { return *services_.Show; }
    const Background& BackgroundState() const { return background_; }
    const Bitmap32& BackgroundBitmap() const { return background_.Bitmap(); }
    const Bitmap32* LogoBitmap() const { return logo_ ? &*logo_ : nullptr; }
    const Bitmap32& ItemBitmap() const { return itemBitmap_; }
    bool ItemBitmapValid() const { return itemBitmapValid_; }
    Rect LastPlacement() const { return lastPlacement_; }
    // Background, logo and caption behind the frames of the current GIF item.
    const Bitmap32& GifBackdrop() const { return gifBackdrop_; }
    // Drops the current picture and mask (a new package table was read).
    void ResetItemBitmaps();

private:
    void ComposeItem(PreparedItem& out, const ItemEntry& entry, int32_t mode, const ExtractedFile& itemFile,
                     Bitmap32& stage, RandomSource& random, Bitmap32& decoded) const;
    Bitmap32 MakeGifBackdrop(const Background& background, int32_t index) const;
    void DrawDecorations(int32_t index, Bitmap32& target) const;

    DisplayServices services_;
    Background background_;
    std::optional<Bitmap32> logo_;
    Bitmap32 itemBitmap_;
    std::optional<Bitmap32> itemMask_;
    bool itemBitmapValid_ = false;
    Rect lastPlacement_;
    bool isGifItem_ = false;
    bool usePrimaryMonitor_ = false;
    Bitmap32 gifBackdrop_;
    ItemBuffers spare_;
};

}  // namespace qs
