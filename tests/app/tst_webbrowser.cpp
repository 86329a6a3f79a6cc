/*
 * Checks the in-app web browser against a local web server, so that pages, failures and requests
 * are known. Every case gets new documents, a server with two pages and an opener that takes the
 * system's place for the schemes in kSchemes. openBrowser() starts the load of the first page and
 * returns at once; the cases wait for its text and then follow links through the web view's own
 * signal. What must not happen is read from the server's request list, the opener's list and the
 * visible message alerts.
 */
#include "app/WebBrowserViewController.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "support/LocalWebServer.h"
#include "support/TestDocuments.h"
#include "ui/kit/Messager.h"
#include "ui/kit/NavigationToolbar.h"
#include "ui/kit/UIActivityIndicatorView.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UICustomAlertView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

using namespace dorvask;

// Stands in for the system's opener of addresses.
class FakeOpener : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by its name, so it has to stay a slot that takes a single QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

namespace {

// The schemes file and itms-apps are taken over as well, so a link wrongly handed out would be
// recorded instead of opening something on the machine.
const QStringList kSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                           QStringLiteral("itms-apps")};

// The accessible name tells the messager's alerts from others of the same class. Hidden ones do
// not count, so a dismissed alert is not found again.
QList<UICustomAlertView*> messageAlerts()
{
    QList<UICustomAlertView*> alerts;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* alert = qobject_cast<UICustomAlertView*>(widget);
        if (alert && alert->isVisible() &&
            alert->accessibleName() == QLatin1String(Messager::kAccessibleName))
            alerts.append(alert);
    }
    return alerts;
}

QString pageText(const WebBrowserViewController& browser)
{
    return browser.webView()->toPlainText();
}

} // namespace

class WebBrowser : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageLoadsUnderTheScreensTitle();
    void historyStepsBackAndForward();
    void popoverHasNeitherCloseNorAction();
    void otherSchemesOpenNothing_data();
    void otherSchemesOpenNothing();
    void storeHostGoesToTheSystemBrowserUnchanged();
    void actionHandsTheCurrentAddressOver();
    void failedLoadShowsAnAlertAndKeepsThePage_data();
    void failedLoadShowsAnAlertAndKeepsThePage();
    void loadReplacedByANewOneShowsNoAlert();

private:
    std::unique_ptr<WebBrowserViewController> openBrowser(bool popover = false);
    void follow(WebBrowserViewController& browser, const QString& link);

    std::unique_ptr<test::TestDocuments> m_documents;
    std::unique_ptr<test::LocalWebServer> m_server;
    std::unique_ptr<FakeOpener> m_opener;
};

void WebBrowser::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    m_server = std::make_unique<test::LocalWebServer>();
    m_server->setPage(QStringLiteral("/"),
                      "<html><body><h1>First page</h1><a href=\"second\">on</a></body></html>");
    m_server->setPage(QStringLiteral("/second"), "<html><body><h1>Second page</h1></body></html>");
    QVERIFY(m_server->start());
    m_opener = std::make_unique<FakeOpener>();
    for (const QString& scheme : kSchemes)
        QDesktopServices::setUrlHandler(scheme, m_opener.get(), "open");
}

void WebBrowser::cleanup()
{
    // The handlers are unset before the opener they point to is deleted. Alerts left open are
    // deleted too, otherwise the next case would count them.
    for (const QString& scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
    for (UICustomAlertView* alert : messageAlerts())
        delete alert;
    m_opener.reset();
    m_server.reset();
    m_documents.reset();
}

// Title, popover flag and popover size are set before the view is loaded. The load has begun when
// this returns but has not finished, as the answer needs the event loop.
std::unique_ptr<WebBrowserViewController> WebBrowser::openBrowser(bool popover)
{
    auto browser = std::make_unique<WebBrowserViewController>();
    browser->setUrl(m_server->address());
    browser->setTitleText(QStringLiteral("Help"));
    if (popover) {
        browser->setIsPopover(true);
        browser->setContentSizeForViewInPopover(QSize(400, 500));
    }
    browser->resize(768, 600);
    browser->show();
    browser->loadViewIfNeeded();
    return browser;
}

void WebBrowser::follow(WebBrowserViewController& browser, const QString& link)
{
    // Emits the signal a click on a link would emit, so no place on the page has to be found.
    // Relative links are passed as they stand.
    emit browser.webView()->anchorClicked(QUrl(link));
}

void WebBrowser::pageLoadsUnderTheScreensTitle()
{
    const auto browser = openBrowser();
    QVERIFY(browser->isLoading());
    QVERIFY(browser->activityIndicator()->isAnimating());
    QTRY_VERIFY_WITH_TIMEOUT(pageText(*browser).contains(QStringLiteral("First page")), 60000);
    QVERIFY(!browser->isLoading());
    QVERIFY(!browser->activityIndicator()->isAnimating());
    auto* title = qobject_cast<QLabel*>(browser->textButton()->customView());
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Help"));
    // The items at 1 and 3 are compared with themselves: what they are is left open, but the bar
    // must have seven items in this order.
    QCOMPARE(browser->toolBar()->items(),
             (QList<UIBarButtonItem*>{browser->closeButton(), browser->toolBar()->items().at(1),
                                      browser->textButton(), browser->toolBar()->items().at(3),
                                      browser->actionButton(), browser->backButton(),
                                      browser->forwardButton()}));
    QVERIFY(!browser->backButton()->isEnabled());
    QVERIFY(!browser->forwardButton()->isEnabled());
    QVERIFY(messageAlerts().isEmpty());
}

void WebBrowser::historyStepsBackAndForward()
{
    const auto browser = openBrowser();
    QTRY_VERIFY_WITH_TIMEOUT(pageText(*browser).contains(QStringLiteral("First page")), 60000);

    follow(*browser, QStringLiteral("second"));
    QTRY_VERIFY_WITH_TIMEOUT(pageText(*browser).contains(QStringLiteral("Second page")), 60000);
    QCOMPARE(browser->currentUrl(), QUrl(m_server->address(QStringLiteral("/second"))));
    QVERIFY(browser->backButton()->isEnabled());
    QVERIFY(!browser->forwardButton()->isEnabled());

    // Waiting for the text after a step makes the state of the buttons belong to the finished
    // step.
    browser->backButton()->button()->click();
    QTRY_VERIFY_WITH_TIMEOUT(pageText(*browser).contains(QStringLiteral("First page")), 60000);
    QVERIFY(!browser->backButton()->isEnabled());
    QVERIFY(browser->forwardButton()->isEnabled());

    browser->forwardButton()->button()->click();
    QTRY_VERIFY_WITH_TIMEOUT(pageText(*browser).contains(QStringLiteral("Second page")), 60000);
    QVERIFY(browser->backButton()->isEnabled());
    QVERIFY(!browser->forwardButton()->isEnabled());
}

void WebBrowser::popoverHasNeitherCloseNorAction()
{
    const auto browser = openBrowser(true);
    // Both getters give null in a popover, which leaves five of the seven items.
    QVERIFY(!browser->closeButton());
    QVERIFY(!browser->actionButton());
    const QList<UIBarButtonItem*> items = browser->toolBar()->items();
    QCOMPARE(items.size(), 5);
    QCOMPARE(items.at(1), browser->textButton());
    QCOMPARE(items.at(3), browser->backButton());
    QCOMPARE(items.at(4), browser->forwardButton());
    // The width comes from the popover's content size, not from the 768 the widget was resized to.
    QCOMPARE(browser->toolBar()->width(), 400);
    QTRY_VERIFY_WITH_TIMEOUT(pageText(*browser).contains(QStringLiteral("First page")), 60000);
}

void WebBrowser::otherSchemesOpenNothing_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("a file of this machine") << "file:///etc/hosts";
    QTest::newRow("the store application's scheme") << "itms-apps://store.example.test/app/id1";
    QTest::newRow("a script") << "javascript:alert(1)";
    QTest::newRow("mail") << "mailto:someone@example.test";
}

void WebBrowser::otherSchemesOpenNothing()
{
    QFETCH(QString, link);
    const auto browser = openBrowser();
    QTRY_VERIFY_WITH_TIMEOUT(pageText(*browser).contains(QStringLiteral("First page")), 60000);
    const qsizetype requests = m_server->requests.size();

    follow(*browser, link);
    // A refused link must start no load at all, so the checks come at once and without waiting.
    QVERIFY(!browser->isLoading());
    QVERIFY(m_opener->opened.isEmpty());
    QCOMPARE(m_server->requests.size(), requests);
    QVERIFY(pageText(*browser).contains(QStringLiteral("First page")));
    QVERIFY(!browser->backButton()->isEnabled());
}

void WebBrowser::storeHostGoesToTheSystemBrowserUnchanged()
{
    // The host is stored in small letters while the link writes it with capitals; it has to be
    // recognised all the same, and path and query must arrive as they were.
    UserDefaults::standard().setObject(QStringLiteral("store.example.test"),
                                       QLatin1String(WebBrowserViewController::kStoreWebHostKey));
    const auto browser = openBrowser();
    QTRY_VERIFY_WITH_TIMEOUT(pageText(*browser).contains(QStringLiteral("First page")), 60000);
    const qsizetype requests = m_server->requests.size();

    const QUrl store(QStringLiteral("https://Store.Example.test/app/dorvask/id42?mt=8"));
    follow(*browser, store.toString());
    QCOMPARE(m_opener->opened, QList<QUrl>{store});
    QVERIFY(!browser->isLoading());
    QCOMPARE(m_server->requests.size(), requests);
    QVERIFY(pageText(*browser).contains(QStringLiteral("First page")));
    // Handing the link over leaves the browser on its page: no load, no request and the same
    // current address.
    QCOMPARE(browser->currentUrl(), QUrl(m_server->address()));
}

void WebBrowser::actionHandsTheCurrentAddressOver()
{
    const auto browser = openBrowser();
    QTRY_VERIFY_WITH_TIMEOUT(pageText(*browser).contains(QStringLiteral("First page")), 60000);
    browser->actionButton()->button()->click();
    QCOMPARE(m_opener->opened, QList<QUrl>{QUrl(m_server->address())});
}

void WebBrowser::failedLoadShowsAnAlertAndKeepsThePage_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("connection refused") << test::LocalWebServer::refusedAddress();
    QTest::newRow("missing page") << "missing";
    QTest::newRow("page over the size limit") << "huge";
}

void WebBrowser::failedLoadShowsAnAlertAndKeepsThePage()
{
    QFETCH(QString, link);
    // An empty link would say nothing about a refused connection, so the case stops here if no
    // address was found.
    QVERIFY(!link.isEmpty());
    // One byte over the limit, the smallest page that has to be refused.
    m_server->setPage(QStringLiteral("/huge"),
                      QByteArray(WebBrowserViewController::kMaximumPageBytes + 1, 'x'));
    const auto browser = openBrowser();
    QTRY_VERIFY_WITH_TIMEOUT(pageText(*browser).contains(QStringLiteral("First page")), 60000);
    QSignalSpy failures(browser.get(), &WebBrowserViewController::didFailLoadWithError);

    follow(*browser, link);
    QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, 60000);
    // The code must differ from the one for cancelled loads, because a cancelled load is not told
    // to the user and no alert would follow.
    QVERIFY(failures.first().at(0).toInt() != WebBrowserViewController::kCancelledErrorCode);
    QTRY_COMPARE_WITH_TIMEOUT(messageAlerts().size(), 1, 60000);
    UICustomAlertView* alert = messageAlerts().first();
    QCOMPARE(alert->buttonTitleAtIndex(0), Strings::text("OkButtonTitle"));
    QVERIFY(!alert->title().isEmpty());
    // A failed load changes neither page nor address and adds no step to the history.
    QVERIFY(pageText(*browser).contains(QStringLiteral("First page")));
    QCOMPARE(browser->currentUrl(), QUrl(m_server->address()));
    QVERIFY(!browser->backButton()->isEnabled());
    QVERIFY(!browser->activityIndicator()->isAnimating());
}

void WebBrowser::loadReplacedByANewOneShowsNoAlert()
{
    // The server keeps this request unanswered, so the load is still running when the next link is
    // followed.
    m_server->hold(QStringLiteral("/slow"));
    const auto browser = openBrowser();
    QTRY_VERIFY_WITH_TIMEOUT(pageText(*browser).contains(QStringLiteral("First page")), 60000);
    QSignalSpy failures(browser.get(), &WebBrowserViewController::didFailLoadWithError);

    follow(*browser, QStringLiteral("slow"));
    // Waiting until the request has reached the server makes sure there is a load to replace.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requests.contains(QStringLiteral("/slow")), 60000);
    follow(*browser, QStringLiteral("second"));
    // The old load is cancelled while follow() runs, so its signal is already there without
    // waiting.
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures.first().at(0).toInt(), WebBrowserViewController::kCancelledErrorCode);
    QTRY_VERIFY_WITH_TIMEOUT(pageText(*browser).contains(QStringLiteral("Second page")), 60000);
    QVERIFY(messageAlerts().isEmpty());
    // Still one: the new load ended without an error of its own, and the cancelled one is not told
    // twice.
    QCOMPARE(failures.size(), 1);
}

QTEST_MAIN(WebBrowser)
#include "tst_webbrowser.moc"
