// The bank-connection screens' web pages: only web addresses reach the browser, and the help
// and privacy pages lie on the program's web site.

#include "ui/accounts/DirectConnectLinks.h"

#include <QTest>
#include <QUrl>

using namespace dorvask;

class DirectConnectLinksTest : public QObject
{
    Q_OBJECT

private slots:
    // The opener set by a test captures that test's local list by reference, so it must be removed
    // before another test could call it.
    void cleanup() { DirectConnectLinks::setOpener(nullptr); }

    void onlyWebAddressesOpen_data();
    void onlyWebAddressesOpen();
    void pagesLieOnTheWebSite();
};

void DirectConnectLinksTest::onlyWebAddressesOpen_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://www.example.org/help.html" << true;
    QTest::newRow("http") << "http://www.example.org/help.html" << true;
    QTest::newRow("a local file") << "file:///etc/passwd" << false;
    QTest::newRow("a script") << "javascript:alert(1)" << false;
    QTest::newRow("no host") << "https:///help.html" << false;
    QTest::newRow("empty") << "" << false;
}

void DirectConnectLinksTest::onlyWebAddressesOpen()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    QList<QUrl> pages;
    // Stands in for the browser and records what reaches it. A refused address must make open()
    // return false and also never arrive here.
    DirectConnectLinks::setOpener([&pages](const QUrl& url) {
        pages.append(url);
        return true;
    });
    QCOMPARE(DirectConnectLinks::open(QUrl(address)), opened);
    QCOMPARE(pages.size(), opened ? 1 : 0);
}

void DirectConnectLinksTest::pagesLieOnTheWebSite()
{
    const QString site = DirectConnectLinks::webSite();
    QVERIFY(site.startsWith(QLatin1String("https://")));
    // Page addresses are the site followed by a slash and the page name, so a slash at the end of
    // the site would be doubled.
    QVERIFY(!site.endsWith(QLatin1Char('/')));
    QCOMPARE(DirectConnectLinks::privacyAddress().toString(), site + "/privacy-notice.html");
    const QUrl help = DirectConnectLinks::helpAddress();
    QVERIFY(help.isValid());
    QVERIFY(help.toString().startsWith(site + QLatin1Char('/')));
    QVERIFY(!DirectConnectLinks::demoSignOnText().isEmpty());
}

QTEST_MAIN(DirectConnectLinksTest)
#include "tst_directconnectlinks.moc"
