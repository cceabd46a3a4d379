#include "Pictures.h"

#include <QImage>
#include <QSaveFile>
#include <QString>
#include <regex>

#include "Commands.h"

namespace qs::tool {

std::pair<int, int> ParseSize(const std::string& text) {
    static const std::regex pattern(R"((\d{1,5})x(\d{1,5}))");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) throw UsageError("--size must be WxH, e.g. 1920x1080: " + text);
    const int w = std::stoi(m[1]), h = std::stoi(m[2]);
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide || int64_t{w} * h > kMaxPixels)
        throw UsageError("--size " + text + " is outside 1x1 .. " + std::to_string(kMaxSide) + " a side, " +
                         std::to_string(kMaxPixels) + " pixels");
    return {w, h};
}

// Qt maps a PNG "quality" q to zlib level (100 - q) * 9 / 91: 85 gives level 1, the fastest that
// still compresses. The default level spent most of a render's time in zlib for a few % of size.
constexpr int kFastPngQuality = 85;

void WritePng(const Bitmap32& picture, const std::string& path) {
    const QImage image(reinterpret_cast<const uchar*>(picture.Bits()), picture.Width(), picture.Height(),
                       static_cast<qsizetype>(picture.Width()) * 4, QImage::Format_RGB32);
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG", kFastPngQuality) || !file.commit())
        throw InputError("cannot write " + path);
}

}  // namespace qs::tool
