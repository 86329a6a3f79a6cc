/*
 * Checks how the sync button's arrow turns, stops and fits inside the button, and how each way of
 * making the button sets it up. Most tests call animatedChangedImage themselves in place of the
 * timer, so they can count exact steps between startAnimation and rest. One test leaves the work
 * to the real timer. A stop lets the turn in progress finish, after which the angle is zero and
 * the timer is gone.
 */
#include "ui/kit/UISyncButton.h"

#include <QTimer>
#include <QtTest>

using namespace dorvask;

class TstSyncButton : public QObject
{
    Q_OBJECT

private slots:
    void stopFinishesTheTurnInProgress_data();
    void stopFinishesTheTurnInProgress();
    void twoStartsMakeOneTimer();
    void startWhileStoppingResumesWithTheSameTimer();
    void timerBringsTheArrowToRest();
    void arrowNeverLeavesTheButtonWhileTurning_data();
    void arrowNeverLeavesTheButtonWhileTurning();
    void setUpFollowsHowTheButtonWasMade();
};

namespace {

// Steps the arrow by hand until it rests; answers how many steps that took (-1: it never did).
int stepsUntilRest(UISyncButton& button)
{
    // The limit covers more than fifteen turns of 126 steps, so a button that ignores a stop gives
    // -1 and does not hang the test.
    for (int steps = 1; steps <= 2000; ++steps) {
        button.animatedChangedImage();
        if (!button.isAnimating())
            return steps;
    }
    return -1;
}

} // namespace

void TstSyncButton::stopFinishesTheTurnInProgress_data()
{
    QTest::addColumn<int>("stepsBeforeStop");
    QTest::addColumn<int>("restsAfterStep");
    // startAnimation itself runs step 1; a turn is complete when the angle passes 6.283, at
    // step 126.
    QTest::newRow("stop right after start") << 0 << 126;
    QTest::newRow("stop halfway through the turn") << 60 << 126;
    // Start and 124 steps make 125, which leaves exactly one step after the stop.
    QTest::newRow("stop on the turn's last step") << 124 << 126;
    // Step 201 lies in the second turn, which ends at 2 x 126 = 252, so 51 steps remain.
    QTest::newRow("stop in the second turn") << 200 << 252;
}

void TstSyncButton::stopFinishesTheTurnInProgress()
{
    QFETCH(int, stepsBeforeStop);
    QFETCH(int, restsAfterStep);
    UISyncButton button(QRectF(0, 0, 40, 40));
    // No event loop runs in this test, so the timer cannot add steps and the count stays exact.
    button.startAnimation();
    for (int i = 0; i < stepsBeforeStop; ++i)
        button.animatedChangedImage();
    button.stopAnimation();
    // Stopping is only a request: the arrow is still turning and tilted right after it.
    QVERIFY(button.isAnimating());
    QVERIFY(!button.imageTransform().isIdentity());

    const int steps = stepsUntilRest(button);
    QCOMPARE(1 + stepsBeforeStop + steps, restsAfterStep);
    // Comparing with zero has no tolerance here, so the angle must really be reset and not be left
    // close to a full turn.
    QCOMPARE(button.degrees(), 0.0);
    QVERIFY(button.imageTransform().isIdentity());
    QVERIFY(button.timer() == nullptr);

    // At rest the button no longer turns when stepped.
    button.animatedChangedImage();
    QCOMPARE(button.degrees(), 0.0);
}

void TstSyncButton::twoStartsMakeOneTimer()
{
    UISyncButton button(QRectF(0, 0, 40, 40));
    button.startAnimation();
    QTimer* timer = button.timer();
    QVERIFY(timer != nullptr);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), UISyncButton::kStepIntervalMs);
    button.startAnimation();
    QCOMPARE(button.timer(), timer);
    // A new timer could land at the old one's address, so the count is checked besides the
    // pointer.
    QCOMPARE(button.timersMade(), 1);
    // Each start runs one step at once.
    QCOMPARE(button.degrees(), 2 * UISyncButton::kStepRadians);
}

void TstSyncButton::startWhileStoppingResumesWithTheSameTimer()
{
    UISyncButton button(QRectF(0, 0, 40, 40));
    button.startAnimation();
    QTimer* timer = button.timer();
    button.stopAnimation();
    for (int i = 0; i < 50; ++i)
        button.animatedChangedImage();
    // Runs a step of its own: 1 + 50 + 1 + 200 makes 252 steps by the end of the loop below, far
    // past step 126, where a pending stop would have brought the arrow to rest.
    button.startAnimation();
    QCOMPARE(button.timer(), timer);
    QCOMPARE(button.timersMade(), 1);

    // The stop was cancelled: the end of the turn passes and the arrow keeps spinning.
    for (int i = 0; i < 200; ++i)
        button.animatedChangedImage();
    QVERIFY(button.isAnimating());
    QCOMPARE(button.timer(), timer);

    // Once at rest, a new start needs a new timer.
    button.stopAnimation();
    // A positive answer rules out -1, so the button is known to be at rest before the new start.
    QVERIFY(stepsUntilRest(button) > 0);
    button.startAnimation();
    QVERIFY(button.timer() != nullptr);
    QCOMPARE(button.timersMade(), 2);
}

void TstSyncButton::timerBringsTheArrowToRest()
{
    UISyncButton button(QRectF(0, 0, 40, 40));
    button.startAnimation();
    button.stopAnimation();
    // Polling runs the event loop, which lets the timer tick. About 125 ticks remain, so the limit
    // allows up to 480 ms for each.
    QTRY_VERIFY_WITH_TIMEOUT(!button.isAnimating(), 60000);
    QVERIFY(button.imageTransform().isIdentity());
    QVERIFY(button.timer() == nullptr);
}

void TstSyncButton::arrowNeverLeavesTheButtonWhileTurning_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QMargins>("insets");
    QTest::newRow("40 x 40, standard insets") << QRectF(0, 0, 40, 40) << QMargins(2, 2, 2, 2);
    QTest::newRow("wide") << QRectF(0, 0, 80, 30) << QMargins(2, 2, 2, 2);
    QTest::newRow("no insets") << QRectF(0, 0, 40, 40) << QMargins(0, 0, 0, 0);
    // Left 12 and bottom 4 leave an area of 28 x 36 centred at (26, 18), away from the button's
    // own centre at (20, 20).
    QTest::newRow("off-centre content") << QRectF(0, 0, 40, 40) << QMargins(12, 0, 0, 4);
}

void TstSyncButton::arrowNeverLeavesTheButtonWhileTurning()
{
    QFETCH(QRectF, frame);
    QFETCH(QMargins, insets);
    UISyncButton button(frame);
    button.setContentEdgeInsets(insets);
    const QRectF arrow = button.arrowRect();
    QVERIFY(!arrow.isEmpty());
    // At rest the arrow keeps within the insets; while turning it may enter them but not pass the
    // button's edge.
    QVERIFY(QRectF(button.rect()).marginsRemoved(insets.toMarginsF()).contains(arrow));
    // The small margin absorbs rounding in the rotated coordinates.
    const QRectF bounds = QRectF(button.rect()).adjusted(-0.001, -0.001, 0.001, 0.001);
    button.startAnimation();
    // Each pass checks first and steps afterwards, so the positions after steps 1 to 126 are
    // covered, a whole turn.
    for (int step = 0; step < 126; ++step) {
        // The arrow turns about its own centre.
        const QPointF centre = arrow.center();
        // Qt applies the factors from left to right: centre to the origin, turn, then back.
        const QTransform placed = QTransform::fromTranslate(-centre.x(), -centre.y()) *
                                  button.imageTransform() *
                                  QTransform::fromTranslate(centre.x(), centre.y());
        QVERIFY2(bounds.contains(placed.mapRect(arrow)),
                 qPrintable(QStringLiteral("clipped at %1 rad").arg(button.degrees())));
        button.animatedChangedImage();
    }
}

void TstSyncButton::setUpFollowsHowTheButtonWasMade()
{
    UISyncButton standalone;
    QCOMPARE(standalone.geometry(), QRect(0, 0, 40, 40));
    QVERIFY(standalone.showBackground());
    QCOMPARE(standalone.imageName(), QStringLiteral("syncButton"));
    // The ring lies 2 in from each side: 40 - 2 x 2 = 36.
    QCOMPARE(standalone.ringRect(), QRectF(2, 2, 36, 36));

    UISyncButton placed(QRectF(5, 5, 50, 50));
    QVERIFY(!placed.showBackground());
    QCOMPARE(placed.contentEdgeInsets(), QMargins(2, 2, 2, 2));
    // The bottom inset also sets the ring's distance from the edges.
    placed.setContentEdgeInsets(QMargins(1, 2, 3, 6));
    // The bottom inset is the fourth value, 6, which gives a ring of 50 - 2 x 6 = 38.
    QCOMPARE(placed.edgeSize(), 6);
    QCOMPARE(placed.ringRect(), QRectF(6, 6, 38, 38));

    UISyncButton fromDescription(QRectF(0, 0, 40, 40));
    // Called by hand here; it switches the image to the dark one.
    fromDescription.awakeFromNib();
    QCOMPARE(fromDescription.imageName(), QStringLiteral("syncButtonDark"));
}

QTEST_MAIN(TstSyncButton)
#include "tst_syncbutton.moc"
