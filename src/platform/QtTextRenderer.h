#pragma once
#include "display/TextRenderer.h"

namespace qs {

// Caption text through QPainter and the system's fonts (fontconfig picks a substitute for a
// family that is missing). Any thread once a QGuiApplication exists (QPainter on a QImage is
// reentrant): the worker that prepares the next item draws its caption.
class QtTextRenderer final : public TextRenderer {
public:
    TextExtent Measure(const FontSpec& font, std::string_view text) override;
    TextMask Render(const FontSpec& font, std::string_view text, bool antialiased, const Rect& visible) override;
};

}  // namespace qs
