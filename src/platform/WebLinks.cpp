/*
 * Passes on only the form of an address that the filter returns, to xdg-open if installed, else to
 * Qt.
 */
#include "platform/WebLinks.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "host/WebAddress.h"
#include "platform/PackageText.h"

namespace qs {

bool OpenWebAddress(const std::string& address) {
    const std::optional<std::string> openable = OpenableAddress(address);
    if (!openable) return false;
    const QString text = FromPackageText(*openable);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // A failed start returns false without trying Qt's opener.
    if (!opener.isEmpty()) return QProcess::startDetached(opener, {text});
    const QUrl url(text, QUrl::TolerantMode);
    return url.isValid() && QDesktopServices::openUrl(url);
}

}  // namespace qs
