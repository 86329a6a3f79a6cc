/*
 * Checks the overlay that WaitView lays over a window while work runs: where its panel lies, which
 * text goes with a type, how a second line or a share done makes the panel grow, and how the
 * cancel button behaves. Most tests build a view that is never shown, give it a frame and compare
 * the rectangles and texts it reports. One test compares grabbed pixels, and the last drives a
 * view inside a shown window. A function ending in _data supplies rows to the test of the same
 * name, which then runs once for each row, with init before it and cleanup after it.
 */
#include "foundation/Strings.h"
#include "support/TestDocuments.h"
#include "ui/kit/UIActivityIndicatorView.h"
#include "ui/kit/WaitView.h"

#include <QAbstractButton>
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
    void progressShowsTheShareDoneInAGrownPanel_data();
    void progressShowsTheShareDoneInAGrownPanel();
    void cancelButtonStopsTheWorkOnceAndGoesWithTheOverlay();

private:
    // Filled by init and emptied by cleanup, so no data row sees the documents of the row before
    // it.
    std::unique_ptr<test::TestDocuments> m_documents;
};

void WaitViewTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
}

void WaitViewTest::cleanup()
{
    // The test object itself lives through the whole run, so waiting for its destructor would keep
    // the documents of one test alive into the next.
    m_documents.reset();
}

// The plain panel is 200 by 110. In a 768 by 1024 frame it starts at x = (768 - 200) / 2 = 284 and
// y = (1024 - 110) / 2 = 457. With the flag set the sides swap, which gives (1024 - 200) / 2 = 412
// and (768 - 110) / 2 = 329.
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
    // (301 - 200) / 2 = 50.5 and (201 - 110) / 2 = 45.5, so a panel rounded to whole points would
    // fail this row.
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
    // The flag may change only the centring; the frame comes back exactly as it was given.
    QCOMPARE(view.frame(), QRectF(QPointF(0, 0), frame));
    QCOMPARE(view.activeRect(), panel);
    // The wheel hangs 20 points below the panel's top, centred on it.
    const QRectF wheel = view.activityIndicator()->frame();
    // Both sides are rounded to whole pixels, because in the odd-size row the panel itself starts
    // on a half point.
    QCOMPARE(wheel.toRect(), QRectF(panel.x() + (200 - wheel.width()) / 2, panel.y() + 20,
                                    wheel.width(), wheel.height())
                                 .toRect());

    // The constructor takes no landscape flag, so only the rows without it can be compared with a
    // view made at the frame.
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
    QTest::newRow("18 check") << 18 << Strings::text("CheckingDatabaseWaitMessage");
    // This row and the next lie on either side of the known numbers. The view keeps such a type as
    // it was set and shows an empty text for it.
    QTest::newRow("19 unknown") << 19 << QString();
    QTest::newRow("-1 unknown") << -1 << QString();
}

void WaitViewTest::typePicksItsText()
{
    QFETCH(int, type);
    QFETCH(QString, text);

    WaitView view;
    // A new view starts as the general type; checking this first shows that the text seen later
    // comes from setType.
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
    // A type other than 0 is set first, otherwise the fall back to 0 caused by the second line
    // could not be seen.
    view.setType(14);
    QVERIFY(view.subText().isEmpty());
    QCOMPARE(view.panelRect(), QRectF(412, 329, 200, 110));

    view.setSubText(QStringLiteral("Receiving from Anna's laptop"));
    QCOMPARE(view.type(), 0);
    QCOMPARE(view.text(), Strings::text("WaitMessage"));
    // The panel grows by 100 points at its lower edge only: the top stays at 329 while the height
    // goes from 110 to 210. The active rectangle keeps the plain size.
    QCOMPARE(view.panelRect(), QRectF(412, 329, 200, 210));
    QCOMPARE(view.activeRect(), QRectF(412, 329, 200, 110));
    // The second line sits under the main text, inside the grown panel.
    QVERIFY(view.panelRect().contains(view.subTextRect()));
    QVERIFY(view.subTextRect().top() >= view.textRect().bottom());

    // Clearing the line shrinks the panel again but does not bring type 14 back.
    view.setSubText(QString());
    QCOMPARE(view.type(), 0);
    QCOMPARE(view.panelRect(), QRectF(412, 329, 200, 110));
}

void WaitViewTest::drawnPanelCoversTheSecondLine()
{
    WaitView view;
    // In this frame the plain panel covers y 145 to 255, so the probe point lies at 305. With 100
    // points more the grown panel ends at 355 and covers it.
    view.setFrame(QRectF(0, 0, 400, 400), false);
    // Below the plain panel, where only the grown one reaches.
    const QPoint below(200, int(view.activeRect().bottom()) + 50);
    // A corner that neither panel reaches gives the colour of the dimmed surroundings to compare
    // with.
    const QPoint outside(5, 5);

    QImage plain = view.grab().toImage();
    QCOMPARE(plain.pixelColor(below), plain.pixelColor(outside));

    view.setSubText(QStringLiteral("2 of 5"));
    QImage grown = view.grab().toImage();
    QVERIFY(grown.pixelColor(below) != grown.pixelColor(outside));
    // The panel's brown is darker than the dimmed window around it.
    QVERIFY(grown.pixelColor(below).lightness() < grown.pixelColor(outside).lightness());
}

void WaitViewTest::progressShowsTheShareDoneInAGrownPanel_data()
{
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");

    // A known total with nothing done still counts as a share, so 0 percent is shown. Only the row
    // with a total of 0 hides the bar.
    QTest::newRow("none yet") << qint64(0) << qint64(4421) << 0;
    QTest::newRow("a third, rounded down") << qint64(1) << qint64(3) << 33;
    QTest::newRow("all") << qint64(100000) << qint64(100000) << 100;
    // 120 of 100 would come to 120 percent; the share stops at 100.
    QTest::newRow("more than the total counts as all") << qint64(120) << qint64(100) << 100;
    QTest::newRow("unknown size shows no bar") << qint64(50) << qint64(0) << -1;
}

void WaitViewTest::progressShowsTheShareDoneInAGrownPanel()
{
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(int, percent);

    // A percent of -1 in the table means that no share text at all is expected.
    const QString share =
        percent < 0 ? QString() : Strings::text("WaitProgressPercentFormat").arg(percent);
    WaitView view;
    view.setFrame(QRectF(0, 0, 1024, 768), false);
    view.setProgress(done, total);
    QCOMPARE(view.progressText(), share);
    // Without a share there is no bar and the panel keeps its plain size. The checks further down
    // need a bar, so the row ends here.
    if (share.isEmpty()) {
        QVERIFY(view.progressRect().isEmpty());
        QCOMPARE(view.panelRect(), view.activeRect());
        return;
    }
    QVERIFY(view.panelRect().height() > view.activeRect().height());
    QVERIFY(view.panelRect().contains(view.progressRect()));
    QVERIFY(view.progressRect().top() >= view.textRect().bottom());
}

void WaitViewTest::cancelButtonStopsTheWorkOnceAndGoesWithTheOverlay()
{
    QWidget window;
    window.resize(800, 600);
    // The window is the parent and deletes the view, so the test must not delete it.
    auto* view = new WaitView(QRectF(0, 0, 800, 600), &window);
    window.show();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    int cancels = 0;
    view->setCancelHandler([&cancels] { ++cancels; });
    // Fetched after the handler is set, since the button is there for work that can be cancelled.
    QAbstractButton* button = view->cancelButton();
    QVERIFY(button != nullptr);
    QVERIFY(button->isVisible());
    QCOMPARE(button->text(), Strings::text("CancelButtonTitle"));
    QVERIFY(view->panelRect().contains(QRectF(button->geometry())));

    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    // The second click and this key arrive when the work has already been cancelled, so the count
    // must stay at 1.
    QTest::keyClick(view, Qt::Key_Escape);
    QCOMPARE(cancels, 1);
    QVERIFY(!button->isEnabled());

    // The next work under the overlay starts without a button or a share of its own.
    view->setProgress(5, 10);
    // Progress was set just before, so that hiding has both a button and a share to clear away.
    view->hide();
    // Polled, because the button may go only when the event loop runs again.
    QTRY_VERIFY(view->cancelButton() == nullptr);
    view->show();
    QVERIFY(view->progressText().isEmpty());
    QCOMPARE(view->panelRect(), view->activeRect());
}

QTEST_MAIN(WaitViewTest)
#include "tst_waitview.moc"
