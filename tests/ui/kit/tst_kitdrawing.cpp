#include "ui/kit/KitDrawing.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace dorvask;

class KitDrawingTest : public QObject
{
    Q_OBJECT

private slots:
    void shadowFallsUnderItsShapeAtTheOffset_data();
    void shadowFallsUnderItsShapeAtTheOffset();
};

void KitDrawingTest::shadowFallsUnderItsShapeAtTheOffset_data()
{
    QTest::addColumn<qreal>("blur");
    QTest::addColumn<qreal>("pixelRatio");
    QTest::addColumn<QRectF>("area");

    const QRectF control(100, 60, 40, 40);
    const QRectF chart(0, 0, 2000, 600);
    QTest::newRow("narrow blur") << qreal(1) << qreal(1) << control;
    QTest::newRow("chart blur on a control") << qreal(3) << qreal(1) << control;
    QTest::newRow("chart blur over a chart") << qreal(3) << qreal(1) << chart;
    QTest::newRow("wide blur") << qreal(20) << qreal(1) << control;
    QTest::newRow("wide blur on a dense screen") << qreal(8) << qreal(2) << control;
    QTest::newRow("wide blur over a chart") << qreal(20) << qreal(1) << chart;
}

// A 40-point square at (100, 60) with its shadow 30 points lower, drawn alone or as part of a
// chart's area: the shadow shows below the square, the square itself is drawn as it is, and
// nothing reaches far from either.
void KitDrawingTest::shadowFallsUnderItsShapeAtTheOffset()
{
    QFETCH(qreal, blur);
    QFETCH(qreal, pixelRatio);
    QFETCH(QRectF, area);

    QImage canvas((QSizeF(400, 300) * pixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(pixelRatio);
    canvas.fill(Qt::transparent);
    const QRectF square(100, 60, 40, 40);
    {
        QPainter painter(&canvas);
        KitDrawing::drawWithShadow(painter, area, QPointF(0, 30), blur, QColor(0, 0, 0, 200),
                                   [&square](QPainter& p) { p.fillRect(square, Qt::red); });
    }
    const auto alphaAt = [&canvas, pixelRatio](qreal x, qreal y) {
        return qAlpha(canvas.pixel(QPointF(x * pixelRatio, y * pixelRatio).toPoint()));
    };
    QCOMPARE(QColor(canvas.pixel(QPointF(120 * pixelRatio, 80 * pixelRatio).toPoint())),
             QColor(Qt::red));
    QVERIFY2(alphaAt(120, 120) > 60, "no shadow under the square");
    QCOMPARE(alphaAt(300, 80), 0);
    QCOMPARE(alphaAt(120, 250), 0);
    QCOMPARE(alphaAt(20, 80), 0);
}

QTEST_MAIN(KitDrawingTest)
#include "tst_kitdrawing.moc"
