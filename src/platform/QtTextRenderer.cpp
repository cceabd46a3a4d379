/*
 * Turns caption text into a size or a coverage mask by laying it out with Qt. Measuring and
 * rendering share the same font conversion, line-break cleanup and layout flags. Rendering takes
 * the extent of the whole text, clips it to the visible part, draws white text on a transparent
 * image of that part and keeps only the alpha values. Nothing is kept between calls.
 */
#include "platform/QtTextRenderer.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <stdexcept>
#include <string>

namespace qs {
namespace {

// Line breaks only: no wrapping, left-aligned from the top.
constexpr int kLayoutFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
// Large enough for any caption (251 characters at the largest size).
constexpr int kLayoutBox = 1 << 20;

QFont ToQFont(const FontSpec& wanted, bool antialiased) {
    QFont font(QString::fromStdString(wanted.Family));
    font.setPixelSize(wanted.PixelSize);
    font.setBold(wanted.Bold);
    font.setItalic(wanted.Italic);
    font.setUnderline(wanted.Underline);
    font.setStrikeOut(wanted.StrikeOut);
    font.setStyleStrategy(antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
    return font;
}

// CR LF and CR become LF, the one line break Qt's layout knows.
QString ToLines(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The pair goes first: "a\r\nb" becomes "a\nb", while replacing single CRs first would give
    // "a\n\nb", a blank line too many.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QSize Extent(const QFont& font, const QString& text) {
    // An empty line still has a height, as the font renderer measures it.
    const QRect r = QFontMetrics(font).boundingRect(QRect(0, 0, kLayoutBox, kLayoutBox), kLayoutFlags,
                                                    text.isEmpty() ? QStringLiteral(" ") : text);
    // Empty text gets width 0 but the height of a space.
    return {text.isEmpty() ? 0 : r.width(), r.height()};
}

}  // namespace

TextExtent QtTextRenderer::Measure(const FontSpec& wanted, std::string_view text) {
    const QSize size = Extent(ToQFont(wanted, true), ToLines(text));
    return {size.width(), size.height()};
}

TextMask QtTextRenderer::Render(const FontSpec& wanted, std::string_view text, bool antialiased, const Rect& visible) {
    const QFont font = ToQFont(wanted, antialiased);
    const QString lines = ToLines(text);
    const QSize size = Extent(font, lines);
    // For text of 300 x 40 and a visible area from x 100 to 200 over the full height, the mask is
    // 100 x 40 with Left 100 and Top 0.
    const Rect part = Rect::FromSize(0, 0, size.width(), size.height()).Intersect(visible);
    TextMask mask;
    mask.Left = part.Left;
    mask.Top = part.Top;
    mask.Width = part.Width();
    mask.Height = part.Height();
    // Coverage stays empty here; a zero-sized QImage would be null and pass for a lack of memory
    // below.
    if (part.IsEmpty()) return mask;
    QImage image(mask.Width, mask.Height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw std::runtime_error("no memory for a caption of " + std::to_string(mask.Width) + " x " +
                                                 std::to_string(mask.Height) + " pixels");
    // A new QImage holds uninitialised pixels, and the text is blended over them.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, antialiased);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // Moves the visible part's corner to the image's origin; what lies outside is clipped.
        painter.translate(-part.Left, -part.Top);
        painter.drawText(QRect(QPoint(0, 0), size), kLayoutFlags, lines);
    }
    mask.Coverage.resize(static_cast<size_t>(mask.Width) * mask.Height);
    for (int y = 0; y < mask.Height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < mask.Width; ++x) mask.Coverage[static_cast<size_t>(y) * mask.Width + x] = qAlpha(row[x]);
    }
    return mask;
}

}  // namespace qs
