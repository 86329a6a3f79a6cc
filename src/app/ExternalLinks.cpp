/*
 * Turns addresses kept in user defaults into pages opened by the system: address() reads and trims
 * a setting, reviewAddress() fills in a template, and open() passes on only what canOpen()
 * accepts.
 */
#include "app/ExternalLinks.h"

#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

#include <QDesktopServices>

namespace dorvask {

QString ExternalLinks::address(const char* key)
{
    return UserDefaults::standard().stringForKey(QString::fromLatin1(key)).trimmed();
}

QString ExternalLinks::reviewAddress()
{
    QString pattern = address(kReviewTemplateKey);
    if (pattern.isEmpty())
        return {};
    bool isNumber = false;
    // An identifier that is not a whole number counts as 0: "id=APP_ID" becomes "id=42" for "42"
    // but "id=0" for "4x" or an unset value.
    const qint64 identifier = address(kStoreIdentifierOtherKey).toLongLong(&isNumber);
    return pattern.replace(QStringLiteral("APP_ID"),
                           isNumber ? QString::number(identifier) : QStringLiteral("0"));
}

bool ExternalLinks::canOpen(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only web pages: a setting must not be able to start a program or open a local file.
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool ExternalLinks::open(const QString& address)
{
    if (!canOpen(address)) {
        logMessage(QStringLiteral("Not opened, not a web address: %1").arg(address));
        return false;
    }
    // Trimmed and parsed exactly as in canOpen(), so the address opened is the one that was
    // checked.
    return QDesktopServices::openUrl(QUrl(address.trimmed(), QUrl::StrictMode));
}

} // namespace dorvask
