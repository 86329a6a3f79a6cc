/*
 * Checks the geometry and colours of a progress bar, then two colour helpers it shares the test
 * class with. QtTest runs the private slots in turn and feeds each row of a _data slot to the slot
 * of the same name without that suffix. Each bar test builds its own 200 by 10 bar, so no state
 * passes between tests. Only one of them paints; the others read the computed values.
 */
#include "ui/kit/ColorFunctions.h"
#include "ui/kit/UICustomProgressView.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace dorvask;

class TstProgressView : public QObject
{
    Q_OBJECT

private slots:
    void startsEmptyWithTheAlertOn();
    void fillFollowsProgress_data();
    void fillFollowsProgress();
    void barDrawsWithoutCrashing();
    void rgbColorClampsItsChannels();
    void gradientRunsFromFirstToSecond();
};

void TstProgressView::startsEmptyWithTheAlertOn()
{
    UICustomProgressView bar(QRectF(0, 0, 200, 10));
    QCOMPARE(bar.progress(), 0.0F);
    QVERIFY(bar.alertWhenFull());
    QVERIFY(bar.fillRect().isEmpty());
    QCOMPARE(bar.strokeColor(), QColor(135, 96, 61));
}

void TstProgressView::fillFollowsProgress_data()
{
    QTest::addColumn<float>("progress");
    QTest::addColumn<bool>("alertWhenFull");
    QTest::addColumn<float>("stored");
    QTest::addColumn<QRectF>("fill");
    QTest::addColumn<QColor>("color");
    const QColor green(71, 162, 53);
    const QColor red(233, 0, 49);
    const float infinity = std::numeric_limits<float>::infinity();
    QTest::newRow("negative is stored as 0") << -0.5F << true << 0.0F << QRectF() << green;
    QTest::newRow("NaN is stored as 0")
        << std::numeric_limits<float>::quiet_NaN() << true << 0.0F << QRectF() << green;
    // A hundredth of 200 points would be 2 wide, but the fill is expected to be 10 wide, the bar's
    // full height. Fill rows are 9 high because the lower rule lies at y 9.
    QTest::newRow("tiny progress fills a square")
        << 0.01F << true << 0.01F << QRectF(0, 0, 10, 9) << green;
    QTest::newRow("half") << 0.5F << true << 0.5F << QRectF(0, 0, 100, 9) << green;
    QTest::newRow("exactly full is green") << 1.0F << true << 1.0F << QRectF(0, 0, 200, 9) << green;
    QTest::newRow("exceeded with alert") << 1.5F << true << 1.5F << QRectF(0, 0, 200, 9) << red;
    QTest::newRow("exceeded without alert")
        << 1.5F << false << 1.5F << QRectF(0, 0, 200, 9) << green;
    // Progress above 1 is kept as given and only the drawn width stops at 200, so even infinity
    // must yield a finite rectangle.
    QTest::newRow("infinite with alert")
        << infinity << true << infinity << QRectF(0, 0, 200, 9) << red;
}

void TstProgressView::fillFollowsProgress()
{
    QFETCH(float, progress);
    QFETCH(bool, alertWhenFull);
    QFETCH(float, stored);
    QFETCH(QRectF, fill);
    QFETCH(QColor, color);
    UICustomProgressView bar(QRectF(0, 0, 200, 10));
    bar.setAlertWhenFull(alertWhenFull);
    bar.setProgress(progress);
    QCOMPARE(bar.progress(), stored);
    QCOMPARE(bar.fillRect(), fill);
    if (!fill.isEmpty())
        QCOMPARE(bar.fillColor(), color);
    // The two rules are always there, whatever the fill.
    QCOMPARE(bar.lines(), (QList<QLineF>{QLineF(0, 0, 200, 0), QLineF(0, 9, 200, 9)}));
}

void TstProgressView::barDrawsWithoutCrashing()
{
    UICustomProgressView bar(QRectF(0, 0, 200, 10));
    bar.setProgress(std::numeric_limits<float>::infinity());
    const QImage picture = bar.grab().toImage();
    // At y 4 the pixel lies inside the fill, at y 0 on the upper rule.
    QCOMPARE(picture.pixelColor(100, 4), QColor(233, 0, 49));
    QCOMPARE(picture.pixelColor(100, 0), QColor(135, 96, 61));
}

void TstProgressView::rgbColorClampsItsChannels()
{
    // Channels are compared in thousandths because QColor stores them as integers, so 0.35 does
    // not come back exactly.
    const QColor inside = createRGBColor(0.5, 0.25, 1.0, 0.35);
    QCOMPARE(qRound(inside.redF() * 1000), 500);
    QCOMPARE(qRound(inside.greenF() * 1000), 250);
    QCOMPARE(qRound(inside.alphaF() * 1000), 350);
    // Each bad channel has its own outcome: 1.5 drops to full red, -0.5 rises to 0, NaN becomes 0
    // and alpha 2 becomes opaque.
    const QColor outside = createRGBColor(1.5, -0.5, std::nan(""), 2);
    QVERIFY(outside.isValid());
    QCOMPARE(outside, QColor(255, 0, 0, 255));
}

void TstProgressView::gradientRunsFromFirstToSecond()
{
    const QColor first(10, 20, 30);
    const QColor second(200, 100, 50, 128);
    const QLinearGradient gradient = createTwoColorGradient(first, second);
    QCOMPARE(gradient.stops(),
             (QGradientStops{QGradientStop(0.0, first), QGradientStop(1.0, second)}));
}

QTEST_MAIN(TstProgressView)
#include "tst_progressview.moc"
