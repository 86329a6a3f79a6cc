/*
 * Exercises the balloon popup in a real, shown window: where it places itself round a point, which
 * clicks close it, and what it reports on its way out. A test builds a Fixture, presents the
 * balloon with presentModalAtPoint(), then reads its geometry or sends it clicks. Closing may
 * finish after the call that asks for it, so the tests wait until the fixture's QPointer turns
 * null before they compare the two counters.
 */
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "ui/kit/BalloonPopupView.h"
#include "ui/kit/UIBaseViewController.h"

#include <QPointer>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

// A window of the given size with a balloon of 300 × 150 content, and the notifications and
// delegate calls the balloon makes counted.
struct Fixture : public QObject, public BalloonPopupViewModalDelegate
{
    explicit Fixture(const QSize& windowSize, bool review = false)
    {
        window.resize(windowSize);
        // Shown before the balloon is presented, because a child widget counts as visible only
        // while its window is, and the review test relies on isVisible().
        window.show();
        auto* content = new UIBaseViewController(UIBaseViewController::initEmpty);
        content->setContentSizeForViewInPopover(QSize(300, 150));
        popup = new BalloonPopupView(content);
        popup->setForReviewPrompter(review);
        popup->setDelegate(this);
        (void)NotificationCenter::defaultCenter().addObserver(
            notifications::kPopupOfReviewDisappear, this, [this](const auto&) { ++disappeared; });
    }
    // The balloon is deleted before the members go, so a last delegate call or notification still
    // finds the counters alive. After a dismissal the pointer is already null and the delete does
    // nothing.
    ~Fixture() override { delete popup.data(); }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    void didDismissModal(BalloonPopupView* /*popup*/) override { ++dismissedModal; }

    [[nodiscard]] bool gone() const { return popup.isNull(); }

    QWidget window;
    // Turns null by itself when the balloon is destroyed, which is how gone() sees the end of a
    // dismissal.
    QPointer<BalloonPopupView> popup;
    int disappeared = 0;
    int dismissedModal = 0;
};

} // namespace

class BalloonPopupTest : public QObject
{
    Q_OBJECT

private slots:
    void balloonFollowsThePointAndStaysInTheWindow_data();
    void balloonFollowsThePointAndStaysInTheWindow();
    void balloonIsPlacedAgainForTheRoomAndSizeItHasNow();
    void reviewModeGrowsFromTheWindowsSideAndIgnoresOutsideTaps_data();
    void reviewModeGrowsFromTheWindowsSideAndIgnoresOutsideTaps();
    void plainBalloonClosesOnAnOutsideTapOnly();
    void dismissalAfterTheOverlayLeftSkipsTheDelegate();
    void aSecondDismissWhileGoingDoesNothing();
};

void BalloonPopupTest::balloonFollowsThePointAndStaysInTheWindow_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<int>("tipInWindow");
    // The balloon is its content plus 26 in width and 36 in height, so 300 × 150 gives 326 × 186,
    // and it stays 5 away from the point. Above y = 200 it starts at 200 - 5 - 186 = 9; above y =
    // 170 that would be -21, so it goes below instead, at 170 + 5 = 175.
    QTest::newRow("room above") << QPoint(400, 200) << 1 << QRect(237, 9, 326, 186) << 400;
    QTest::newRow("no room above") << QPoint(400, 170) << 2 << QRect(237, 175, 326, 186) << 400;
    // Centred on x = 12 the balloon would start at 12 - 163 = -151, so it is pushed to 0. The tip
    // can't follow the point right into the corner: it stops 30 from the window's side, here at 30
    // and in the next row at 768 - 30 = 738.
    QTest::newRow("left edge") << QPoint(12, 400) << 1 + 256 << QRect(0, 209, 326, 186) << 30;
    QTest::newRow("right edge") << QPoint(750, 400) << 1 + 512 << QRect(442, 209, 326, 186) << 738;
}

void BalloonPopupTest::balloonFollowsThePointAndStaysInTheWindow()
{
    QFETCH(QPoint, point);
    QFETCH(int, direction);
    QFETCH(QRect, frame);
    QFETCH(int, tipInWindow);
    Fixture f(QSize(768, 1024));
    f.popup->presentModalAtPoint(point, &f.window, false);

    QCOMPARE(f.popup->direction(), direction);
    QCOMPARE(f.popup->geometry(), frame);
    QCOMPARE(f.popup->viewRect(), frame);
    // pointToBeShown() is in the balloon's own coordinates, so its x is added: at the right edge
    // 442 + 296 = 738.
    QCOMPARE(f.popup->x() + f.popup->pointToBeShown().x(), tipInWindow);
    QCOMPARE(f.popup->contentViewController()->geometry(), f.popup->contentRect());
    QCOMPARE(f.popup->contentRect().size(), QSize(300, 150));
    QVERIFY(QRect(QPoint(0, 0), f.window.size()).contains(f.popup->geometry()));
}

void BalloonPopupTest::balloonIsPlacedAgainForTheRoomAndSizeItHasNow()
{
    Fixture f(QSize(768, 1024));
    f.popup->presentModalAtPoint(QPoint(400, 200), &f.window, false);
    QCOMPARE(f.popup->geometry(), QRect(237, 9, 326, 186));
    QCOMPARE(f.popup->horizontalOffset(), 0);

    // The window narrowed: shown again at the same point, the balloon keeps inside it.
    f.window.resize(500, 1024);
    f.popup->calcFrame();
    // The old right end, 237 + 326 = 563, overshoots 500, so the balloon moves left by 63 and
    // starts at 174. The tip moves the other way inside it, to 226, and still points at 400.
    QCOMPARE(f.popup->direction(), 1 + 512);
    // QRect::right() is left + width - 1, so 1 is added to get the true edge.
    QCOMPARE(f.popup->geometry().right() + 1, 500);
    QCOMPARE(f.popup->horizontalOffset(), 500 - (237 + 326));
    QCOMPARE(f.popup->x() + f.popup->pointToBeShown().x(), 400);

    // A smaller content, placed again: the balloon shrinks round it.
    f.popup->setContentSize(QSize(200, 100));
    f.popup->calcFrame();
    QCOMPARE(f.popup->geometry().size(), QSize(226, 136));
    QCOMPARE(f.popup->contentRect().size(), QSize(200, 100));
    // Centred on 400, the narrower balloon would end at 287 + 226 = 513, so it is still pushed
    // left, now by 13.
    QCOMPARE(f.popup->geometry().right() + 1, 500);
    QCOMPARE(f.popup->x() + f.popup->pointToBeShown().x(), 400);
}

void BalloonPopupTest::reviewModeGrowsFromTheWindowsSideAndIgnoresOutsideTaps_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("direction");
    QTest::newRow("landscape") << QSize(1024, 768) << 512;
    QTest::newRow("portrait") << QSize(768, 1024) << 2;
}

void BalloonPopupTest::reviewModeGrowsFromTheWindowsSideAndIgnoresOutsideTaps()
{
    QFETCH(QSize, window);
    QFETCH(int, direction);
    Fixture f(window, true);
    f.popup->presentModalAtPoint(QPoint(512, 300), &f.window, true);
    // The right-edge flag may accompany the direction, so the first comparison leaves it out on
    // both sides; the second then demands that the expected bits are all set.
    QCOMPARE(f.popup->direction() & ~BalloonPopupView::kDirectionRightEdge,
             direction & ~BalloonPopupView::kDirectionRightEdge);
    QCOMPARE(f.popup->direction() & direction, direction);

    // One click lands on the overlay beside the balloon, the other on the balloon's rim, outside
    // its content.
    QTest::mouseClick(f.popup->peekView(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(f.popup, Qt::LeftButton, {}, QPoint(1, 1));
    QCoreApplication::processEvents();
    QVERIFY(!f.gone());
    // A balloon that was hidden but not yet deleted would pass the check before, so visibility is
    // tested too.
    QVERIFY(f.popup->isVisible());
    QCOMPARE(f.disappeared, 0);
    QCOMPARE(f.dismissedModal, 0);

    // The page's own buttons close it.
    f.popup->setAnimatedWhenAppering(true);
    f.popup->dismissModal();
    // The wait runs the event loop and ends as soon as the balloon is gone; the minute is only an
    // upper limit.
    QTRY_VERIFY_WITH_TIMEOUT(f.gone(), 60000);
    QCOMPARE(f.disappeared, 1);
    QCOMPARE(f.dismissedModal, 1);
}

void BalloonPopupTest::plainBalloonClosesOnAnOutsideTapOnly()
{
    Fixture f(QSize(768, 1024));
    f.popup->presentModalAtPoint(QPoint(400, 400), &f.window, false);
    int taps = 0;
    connect(f.popup, &BalloonPopupView::tapped, this, [&taps] { ++taps; });

    // A click inside the content is passed on through tapped() and leaves the balloon open.
    QTest::mouseClick(f.popup, Qt::LeftButton, {}, f.popup->contentRect().center());
    QCOMPARE(taps, 1);
    QVERIFY(!f.gone());

    QTest::mouseClick(f.popup->peekView(), Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY_WITH_TIMEOUT(f.gone(), 60000);
    QCOMPARE(f.disappeared, 1);
    QCOMPARE(f.dismissedModal, 1);
}

void BalloonPopupTest::dismissalAfterTheOverlayLeftSkipsTheDelegate()
{
    Fixture f(QSize(768, 1024));
    f.popup->presentModalAtPoint(QPoint(400, 400), &f.window, false);
    // The overlay went with a window that was taken down.
    f.popup->peekView()->setParent(nullptr);

    f.popup->dismissModal();
    QTRY_VERIFY_WITH_TIMEOUT(f.gone(), 60000);
    // The balloon still goes and still posts its notification; only the delegate call is left out.
    QCOMPARE(f.dismissedModal, 0);
    QCOMPARE(f.disappeared, 1);
}

void BalloonPopupTest::aSecondDismissWhileGoingDoesNothing()
{
    Fixture f(QSize(768, 1024));
    f.popup->presentModalAtPoint(QPoint(400, 400), &f.window, true);
    f.popup->dismiss(true);
    // These calls arrive while the first dismissal is under way, so the balloon has to outlive the
    // call to dismiss(true). If one of them started a dismissal of its own, a counter would reach
    // 2.
    f.popup->dismiss(false);
    f.popup->dismissModal();
    QTRY_VERIFY_WITH_TIMEOUT(f.gone(), 60000);
    QCOMPARE(f.disappeared, 1);
    QCOMPARE(f.dismissedModal, 1);
}

QTEST_MAIN(BalloonPopupTest)
#include "tst_balloonpopup.moc"
