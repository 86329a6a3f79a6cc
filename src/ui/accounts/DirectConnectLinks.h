#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace dorvask {

// The web pages the bank-connection screens open in the system's browser (the help page about
// connecting to a bank and the privacy notice), and the sign-on text the demonstration bank
// takes. The web site's address and that text are set when the program is built.
class DirectConnectLinks
{
public:
    // Answers whether a browser took the address.
    using Opener = std::function<bool(const QUrl& url)>;

    DirectConnectLinks() = delete;

    // The program's web site, without a trailing slash.
    [[nodiscard]] static QString webSite();
    // The help page about connecting to a bank: the "HelpDirectConnectiPadLink" text, with the
    // web site put in for its placeholder.
    [[nodiscard]] static QUrl helpAddress();
    // The site's privacy notice page.
    [[nodiscard]] static QUrl privacyAddress();
    // What the demonstration bank takes as user and password: any text does, and it tells the
    // user that nothing real is asked for.
    [[nodiscard]] static QString demoSignOnText();

    // Opens an http or https address through the opener (the system's browser unless tests
    // set another); false, and nothing opened, for any other address.
    static bool open(const QUrl& url);
    // Null puts the system's browser back.
    static void setOpener(Opener opener);
};

} // namespace dorvask
