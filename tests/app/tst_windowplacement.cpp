/*
 * Checks where a window is placed at the first start and after it was closed. Two functions work
 * on plain rectangles and are checked with tables of screens; save() and restore() are checked
 * with real windows on the primary screen. A saved frame travels through the user defaults, so the
 * cases that use them keep a TestDocuments alive while they run.
 */
#include "app/WindowPlacement.h"
#include "foundation/UserDefaults.h"
#include "support/TestDocuments.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace dorvask;

class WindowPlacementTest : public QObject
{
    Q_OBJECT

private slots:
    void keptFrameIsFittedOnTheScreen_data();
    void keptFrameIsFittedOnTheScreen();
    void firstStartIsCentredAndNoLargerThanTheScreen_data();
    void firstStartIsCentredAndNoLargerThanTheScreen();
    void windowReopensWhereItWasClosed();
    void unreadableKeptFrameGivesTheFirstPlace();

private:
    static QRect screenArea();
};

QRect WindowPlacementTest::screenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The result is the frame cut to the screen's size and moved in. At 1500, 900 a window of 1024 by
// 768 would end at 2524, 1668; on 1920 by 1080 its corner goes to 1920 - 1024 = 896 and 1080 - 768
// = 312. Width and height are cut separately, as the last row shows.
void WindowPlacementTest::keptFrameIsFittedOnTheScreen_data()
{
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    const QRect desk(0, 0, 1920, 1080);
    QTest::newRow("fits as it is")
        << QRect(100, 50, 1280, 800) << desk << QRect(100, 50, 1280, 800);
    QTest::newRow("past the right and bottom moves in")
        << QRect(1500, 900, 1024, 768) << desk << QRect(896, 312, 1024, 768);
    QTest::newRow("above and left of the screen moves in")
        << QRect(-300, -40, 1024, 768) << desk << QRect(0, 0, 1024, 768);
    QTest::newRow("larger than the screen shrinks to it")
        << QRect(10, 10, 2560, 1440) << desk << desk;
    QTest::newRow("a screen beside the first, under a panel")
        << QRect(1900, 0, 1024, 768) << QRect(1920, 32, 1280, 992) << QRect(1920, 32, 1024, 768);
    QTest::newRow("wider than a small screen keeps its height")
        << QRect(0, 0, 1600, 600) << QRect(0, 0, 1366, 768) << QRect(0, 0, 1366, 600);
}

void WindowPlacementTest::keptFrameIsFittedOnTheScreen()
{
    QFETCH(QRect, wanted);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    QCOMPARE(windowplacement::fitOnScreen(wanted, available), expected);
}

// The first place is 1024 by 768 in the middle: (1920 - 1024) / 2 = 448 and (1080 - 768) / 2 =
// 156. A side the screen cannot hold takes the screen's size, so 720 lines give a height of 720 at
// y 0.
void WindowPlacementTest::firstStartIsCentredAndNoLargerThanTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("large screen") << QRect(0, 0, 1920, 1080) << QRect(448, 156, 1024, 768);
    QTest::newRow("low screen") << QRect(0, 0, 1280, 720) << QRect(128, 0, 1024, 720);
    QTest::newRow("screen smaller than the window")
        << QRect(0, 0, 800, 600) << QRect(0, 0, 800, 600);
}

void WindowPlacementTest::firstStartIsCentredAndNoLargerThanTheScreen()
{
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    QCOMPARE(windowplacement::firstPlace(available), expected);
}

void WindowPlacementTest::windowReopensWhereItWasClosed()
{
    test::TestDocuments documents;
    const QRect area = screenArea();
    // Half the screen, moved by 20 and 30, fits wholly on it, so restore() has no reason to move
    // it.
    const QRect place(area.x() + 20, area.y() + 30, area.width() / 2, area.height() / 2);
    {
        QWidget window;
        windowplacement::restore(&window);
        QCOMPARE(window.geometry(), windowplacement::firstPlace(area));
        window.setGeometry(place);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        windowplacement::save(&window);
    }
    // A second window reads what the first one stored, after that one is gone.
    QWidget reopened;
    windowplacement::restore(&reopened);
    QCOMPARE(reopened.geometry(), place);
    QVERIFY(!reopened.windowState().testFlag(Qt::WindowMaximized));
}

void WindowPlacementTest::unreadableKeptFrameGivesTheFirstPlace()
{
    test::TestDocuments documents;
    // A text stands where a frame is expected; restore() has to act as if nothing was kept.
    UserDefaults::standard().setObject(QStringLiteral("wide"),
                                       QLatin1String(windowplacement::kFrameKey));
    QWidget window;
    windowplacement::restore(&window);
    QCOMPARE(window.geometry(), windowplacement::firstPlace(screenArea()));
}

QTEST_MAIN(WindowPlacementTest)
#include "tst_windowplacement.moc"
