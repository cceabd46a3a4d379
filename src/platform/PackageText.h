#pragma once
#include <QString>
#include <string_view>

#include "display/TextRenderer.h"

namespace qs {

// Package text (titles, messages, captions) is single-byte Windows-1252 text: to a QString.
inline QString FromPackageText(std::string_view text) { return QString::fromStdString(Cp1252ToUtf8(text)); }

}  // namespace qs
