#include "foundation/Strings.h"
#include "support/TestDocuments.h"
#include "ui/kit/UIActivityIndicatorView.h"
#include "ui/kit/WaitView.h"

#include <QImage>
#include <QTest>

#include <memory>

using namespace dorvask;

class WaitViewTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void panelIsCentredInTheFrame_data();
    void panelIsCentredInTheFrame();
    void typePicksItsText_data();
    void typePicksItsText();
    void secondLineTurnsToTheGeneralTextAndGrowsThePanel();
    void drawnPanelCoversTheSecondLine();

private:
    std::unique_ptr<test::TestDocuments> m_documents;
};

void WaitViewTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
}

void WaitViewTest::cleanup()
{
    m_documents.reset();
}

void WaitViewTest::panelIsCentredInTheFrame_data()
{
    QTest::addColumn<QSizeF>("frame");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QRectF>("panel");

    // The landscape flag is for a frame its owner turns a quarter: the centring swaps sides.
    QTest::newRow("portrait frame, landscape flag")
        << QSizeF(768, 1024) << true << QRectF(412, 329, 200, 110);
    QTest::newRow("portrait frame") << QSizeF(768, 1024) << false << QRectF(284, 457, 200, 110);
    QTest::newRow("landscape window") << QSizeF(1024, 768) << false << QRectF(412, 329, 200, 110);
    QTest::newRow("odd size keeps halves")
        << QSizeF(301, 201) << false << QRectF(50.5, 45.5, 200, 110);
}

void WaitViewTest::panelIsCentredInTheFrame()
{
    QFETCH(QSizeF, frame);
    QFETCH(bool, landscape);
    QFETCH(QRectF, panel);

    WaitView view;
    view.setFrame(QRectF(QPointF(0, 0), frame), landscape);
    QCOMPARE(view.frame(), QRectF(QPointF(0, 0), frame));
    QCOMPARE(view.activeRect(), panel);
    // The wheel hangs 20 points below the panel's top, centred on it.
    const QRectF wheel = view.activityIndicator()->frame();
    QCOMPARE(wheel.toRect(), QRectF(panel.x() + (200 - wheel.width()) / 2, panel.y() + 20,
                                    wheel.width(), wheel.height())
                                 .toRect());

    if (!landscape) {
        // Made at that frame, the view starts with the same panel.
        WaitView made(QRectF(QPointF(0, 0), frame));
        QCOMPARE(made.activeRect(), panel);
    }
}

void WaitViewTest::typePicksItsText_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");

    QTest::newRow("0 general") << 0 << Strings::text("WaitMessage");
    QTest::newRow("1 loading") << 1 << Strings::text("WaitViewTypeLoadDataString");
    QTest::newRow("11 saving a profile") << 11 << Strings::text("WaitViewTypeSaveToBaseString");
    QTest::newRow("14 device sync") << 14 << Strings::text("WaitViewTypeSyncString");
    QTest::newRow("16 update") << 16 << Strings::text("WaitViewUpdateDataString");
    QTest::newRow("17 repair") << 17 << Strings::text("RepearedDatabaseWaitMessage");
    QTest::newRow("18 unknown") << 18 << QString();
    QTest::newRow("-1 unknown") << -1 << QString();
}

void WaitViewTest::typePicksItsText()
{
    QFETCH(int, type);
    QFETCH(QString, text);

    WaitView view;
    QCOMPARE(view.type(), 0);
    QCOMPARE(view.text(), Strings::text("WaitMessage"));
    view.setType(type);
    QCOMPARE(view.type(), type);
    QCOMPARE(view.text(), text);
    QVERIFY(!text.isEmpty() || view.text().isEmpty());
}

void WaitViewTest::secondLineTurnsToTheGeneralTextAndGrowsThePanel()
{
    WaitView view;
    view.setFrame(QRectF(0, 0, 1024, 768), false);
    view.setType(14);
    QVERIFY(view.subText().isEmpty());
    QCOMPARE(view.panelRect(), QRectF(412, 329, 200, 110));

    view.setSubText(QStringLiteral("Receiving from Anna's laptop"));
    QCOMPARE(view.type(), 0);
    QCOMPARE(view.text(), Strings::text("WaitMessage"));
    QCOMPARE(view.panelRect(), QRectF(412, 329, 200, 210));
    QCOMPARE(view.activeRect(), QRectF(412, 329, 200, 110));
    // The second line sits under the main text, inside the grown panel.
    QVERIFY(view.panelRect().contains(view.subTextRect()));
    QVERIFY(view.subTextRect().top() >= view.textRect().bottom());

    view.setSubText(QString());
    QCOMPARE(view.type(), 0);
    QCOMPARE(view.panelRect(), QRectF(412, 329, 200, 110));
}

void WaitViewTest::drawnPanelCoversTheSecondLine()
{
    WaitView view;
    view.setFrame(QRectF(0, 0, 400, 400), false);
    // Below the plain panel, where only the grown one reaches.
    const QPoint below(200, int(view.activeRect().bottom()) + 50);
    const QPoint outside(5, 5);

    QImage plain = view.grab().toImage();
    QCOMPARE(plain.pixelColor(below), plain.pixelColor(outside));

    view.setSubText(QStringLiteral("2 of 5"));
    QImage grown = view.grab().toImage();
    QVERIFY(grown.pixelColor(below) != grown.pixelColor(outside));
    // The panel's brown is darker than the dimmed window around it.
    QVERIFY(grown.pixelColor(below).lightness() < grown.pixelColor(outside).lightness());
}

QTEST_MAIN(WaitViewTest)
#include "tst_waitview.moc"
