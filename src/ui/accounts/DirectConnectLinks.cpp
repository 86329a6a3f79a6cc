/*
 * Builds the addresses of the help and privacy pages from texts and build settings, and passes web
 * addresses on to a replaceable opener or the system's browser.
 */
#include "ui/accounts/DirectConnectLinks.h"

#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "ui/accounts/DirectConnectBuildSettings.h"

#include <QDesktopServices>

namespace dorvask {

namespace {

// A static inside a function is constructed on first use, so it does not depend on the
// initialisation order of other files.
DirectConnectLinks::Opener& directConnectLinkOpener()
{
    static DirectConnectLinks::Opener opener;
    return opener;
}

} // namespace

QString DirectConnectLinks::webSite()
{
    QString site = QString::fromUtf8(directconnectbuild::kWebSite).trimmed();
    // A loop, because several trailing slashes may follow each other; callers append paths that
    // begin with one.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

QUrl DirectConnectLinks::helpAddress()
{
    QString address = Strings::text("HelpDirectConnectiPadLink").trimmed();
    // The text may also be a complete address. QString::arg() warns when it finds no placeholder,
    // hence the test.
    if (address.contains(QLatin1String("%1")))
        address = address.arg(webSite());
    return QUrl(address, QUrl::StrictMode);
}

QUrl DirectConnectLinks::privacyAddress()
{
    return QUrl(webSite() + QStringLiteral("/privacy-notice.html"), QUrl::StrictMode);
}

QString DirectConnectLinks::demoSignOnText()
{
    return QString::fromUtf8(directconnectbuild::kDemoSignOnText);
}

bool DirectConnectLinks::open(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // Only web pages: a text or a build setting must never start a program or open a file.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        logMessage(QStringLiteral("Not opened, not a web address: %1").arg(url.toString()));
        return false;
    }
    const Opener& opener = directConnectLinkOpener();
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

void DirectConnectLinks::setOpener(Opener opener)
{
    directConnectLinkOpener() = std::move(opener);
}

} // namespace dorvask
