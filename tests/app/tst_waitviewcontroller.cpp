/*
 * Checks the wait overlay in two uses: laid over a window through the static functions of
 * WaitViewController, and as part of the controller's own startup screen. The expected panel is
 * 200 by 110 and sits in the middle of the window, so its place follows from the window's size
 * alone. For a borrowed overlay the caller passes a new window size on, while the startup screen
 * follows a resize by itself.
 */
#include "app/WaitViewController.h"
#include "support/TestDocuments.h"
#include "ui/kit/UIActivityIndicatorView.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/WaitView.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace dorvask;

class WaitViewControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void overlayCoversTheWindowWithThePanelInItsMiddle_data();
    void overlayCoversTheWindowWithThePanelInItsMiddle();
    void overlayShownAgainOnlyChangesTypeAndComesToTheFront();
    void startupScreenFollowsTheWindowsShape();

private:
    std::unique_ptr<test::TestDocuments> m_documents;
};

void WaitViewControllerTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
}

void WaitViewControllerTest::cleanup()
{
    m_documents.reset();
}

// The panel's place is half of what the window leaves over: (1024 - 200) / 2 = 412 and (768 - 110)
// / 2 = 329. For 768 by 1024 the same sum gives 284 and 457.
void WaitViewControllerTest::overlayCoversTheWindowWithThePanelInItsMiddle_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRectF>("panel");
    QTest::addColumn<QSize>("resized");
    QTest::addColumn<QRectF>("resizedPanel");

    QTest::newRow("landscape, then portrait") << QSize(1024, 768) << QRectF(412, 329, 200, 110)
                                              << QSize(768, 1024) << QRectF(284, 457, 200, 110);
    QTest::newRow("portrait, then larger") << QSize(768, 1024) << QRectF(284, 457, 200, 110)
                                           << QSize(1280, 800) << QRectF(540, 345, 200, 110);
}

void WaitViewControllerTest::overlayCoversTheWindowWithThePanelInItsMiddle()
{
    QFETCH(QSize, window);
    QFETCH(QRectF, panel);
    QFETCH(QSize, resized);
    QFETCH(QRectF, resizedPanel);

    QWidget host;
    host.resize(window);
    host.show();
    // Made without a parent; showOverlay() gives it to the host, which then owns and deletes it.
    QPointer<WaitView> overlay = new WaitView;

    WaitViewController::showOverlay(overlay, &host, 9);
    QVERIFY(WaitViewController::isOverlayShown(overlay));
    QCOMPARE(overlay->parentWidget(), &host);
    QCOMPARE(overlay->frame(), QRectF(QPointF(0, 0), QSizeF(window)));
    QCOMPARE(overlay->activeRect(), panel);
    QCOMPARE(overlay->type(), 9);
    QVERIFY(overlay->activityIndicator()->isAnimating());

    host.resize(resized);
    // The caller hands the new size over; the panel must keep its 200 by 110 and just move.
    WaitViewController::layoutOverlay(overlay, host.size());
    QCOMPARE(overlay->frame(), QRectF(QPointF(0, 0), QSizeF(resized)));
    QCOMPARE(overlay->activeRect(), resizedPanel);

    WaitViewController::hideOverlay(overlay);
    QVERIFY(!WaitViewController::isOverlayShown(overlay));
    QVERIFY(!overlay->isVisible());
    QVERIFY(!overlay->activityIndicator()->isAnimating());
    // The window keeps it for the next show.
    QCOMPARE(overlay->parentWidget(), &host);
}

void WaitViewControllerTest::overlayShownAgainOnlyChangesTypeAndComesToTheFront()
{
    QWidget host;
    host.resize(1024, 768);
    host.show();
    auto* overlay = new WaitView;
    WaitViewController::showOverlay(overlay, &host, 7);

    // A new screen put into the window while the work runs would cover the overlay.
    auto* screen = new QLabel(QStringLiteral("accounts"), &host);
    screen->setGeometry(host.rect());
    screen->show();
    // The point (10, 10) lies far outside the panel, so this shows which widget covers the window
    // as a whole.
    QCOMPARE(host.childAt(10, 10), screen);

    // The second call must raise the overlay above the screen added meanwhile, take the new type
    // and leave the panel where it was.
    WaitViewController::showOverlay(overlay, &host, 13);
    QCOMPARE(overlay->type(), 13);
    QCOMPARE(host.childAt(10, 10), overlay);
    QCOMPARE(overlay->activeRect(), QRectF(412, 329, 200, 110));
}

void WaitViewControllerTest::startupScreenFollowsTheWindowsShape()
{
    WaitViewController controller;
    controller.resize(1024, 768);
    controller.show();
    QVERIFY(QTest::qWaitForWindowExposed(&controller));

    WaitView* overlay = controller.waitView();
    QCOMPARE(overlay->type(), 1);
    QVERIFY(overlay->isVisible());
    QVERIFY(overlay->activityIndicator()->isAnimating());
    QCOMPARE(overlay->frame(), QRectF(0, 0, 1024, 768));
    QCOMPARE(overlay->activeRect(), QRectF(412, 329, 200, 110));
    QCOMPARE(controller.interfaceOrientation(), WaitViewController::kOrientationLandscapeLeft);
    QCOMPARE(controller.startupPictureName(), QStringLiteral("Default-Landscape.png"));
    QCOMPARE(controller.backgroundImageView()->frame(), QRectF(0, 0, 1024, 768));
    QVERIFY(controller.backgroundImageView()->hasImage());
    QCOMPARE(controller.childAt(10, 10), overlay);

    // No layout call follows here: the controller has to react to the resize itself, with
    // orientation, picture, overlay and background.
    controller.resize(768, 1024);
    QCOMPARE(controller.interfaceOrientation(), WaitViewController::kOrientationPortrait);
    QCOMPARE(controller.startupPictureName(), QStringLiteral("Default-Portrait.png"));
    QCOMPARE(overlay->activeRect(), QRectF(284, 457, 200, 110));
    QCOMPARE(controller.backgroundImageView()->frame(), QRectF(0, 0, 768, 1024));
    // The picture is made for the new shape, not stretched from the old one.
    QCOMPARE(controller.backgroundImageView()->imageSize(), QSizeF(768, 1024));

    // Hiding the screen has to stop the animation, although nobody calls hideOverlay().
    controller.hide();
    QVERIFY(!overlay->activityIndicator()->isAnimating());
}

QTEST_MAIN(WaitViewControllerTest)
#include "tst_waitviewcontroller.moc"
