#include "support/Screenshots.h"
#include "ui/kit/HiddenPopovers.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/UIPopover.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace dorvask;

// These tests need a screen larger than the program's window; ctest starts them on an
// offscreen screen of 1920 by 1200 (large_screen.json).

namespace {

constexpr QSize kWindowSize(1024, 768);
constexpr QPoint kWindowAt(300, 200);
constexpr QSize kAnchorSize(40, 30);
constexpr int kWaitMs = 60000;

using Arrow = UIPopover::ArrowDirection;

// A program window of the usual size somewhere on the larger screen, with a view inside it
// below a bar, so that view, window and screen coordinates all differ.
struct WindowFixture
{
    WindowFixture()
    {
        window.setGeometry(QRect(kWindowAt, kWindowSize));
        view = new QWidget(&window);
        view->setGeometry(0, 44, kWindowSize.width(), kWindowSize.height() - 44);
        window.show();
    }

    [[nodiscard]] QRect windowRect() const
    {
        return {window.mapToGlobal(QPoint(0, 0)), window.size()};
    }

    // An anchor given in window coordinates, in the view's.
    [[nodiscard]] QRect inView(const QRect& inWindow) const
    {
        return inWindow.translated(-view->pos());
    }

    QWidget window;
    QWidget* view = nullptr;
};

// The content at its wanted size fills the popover's content area when it fits; otherwise a
// scroll area of that area holds it at its wanted size, scrolled to its top, and only scrolls
// sideways when the content is wider than the room.
void verifyContentShows(const UIPopover& popover, QWidget* content, const QSize& wanted,
                        bool scrolls, bool scrollsSideways)
{
    QVERIFY(popover.rect().contains(popover.contentRect()));
    QVERIFY(!popover.contentRect().intersects(popover.arrowRect()));
    QCOMPARE(content->size(), wanted);
    // The content's top left corner is the first thing shown.
    QCOMPARE(content->mapTo(&popover, QPoint(0, 0)), popover.contentRect().topLeft());
    QScrollArea* scroll = popover.contentScrollArea();
    if (!scrolls) {
        QVERIFY(!scroll);
        QCOMPARE(content->parentWidget(), &popover);
        QCOMPARE(content->geometry(), popover.contentRect());
        return;
    }
    QVERIFY(scroll);
    QCOMPARE(scroll->widget(), content);
    QCOMPARE(scroll->geometry(), popover.contentRect());
    QVERIFY(scroll->isVisible());
    QScrollBar* down = scroll->verticalScrollBar();
    QScrollBar* across = scroll->horizontalScrollBar();
    QCOMPARE(down->value(), 0);
    QCOMPARE(across->value(), 0);
    // Every part of the content can be scrolled into view.
    QCOMPARE(down->maximum(), std::max(0, wanted.height() - scroll->viewport()->height()));
    QCOMPARE(across->maximum(), std::max(0, wanted.width() - scroll->viewport()->width()));
    QCOMPARE(across->isVisible(), scrollsSideways);
    if (!scrollsSideways)
        QVERIFY(scroll->viewport()->width() >= wanted.width());
}

// The arrow's tip touches the anchor's edge on the popover's side, level with its middle.
void verifyArrowPointsAt(const UIPopover& popover, const QRect& globalAnchor)
{
    const QRect arrow = popover.arrowRect().translated(popover.pos());
    switch (popover.arrowDirection()) {
    case Arrow::Up:
        QCOMPARE(arrow.top(), globalAnchor.bottom() + 1);
        QVERIFY2(qAbs(arrow.center().x() - globalAnchor.center().x()) <= 1,
                 qPrintable(QStringLiteral("arrow at x %1").arg(arrow.center().x())));
        break;
    case Arrow::Down:
        QCOMPARE(arrow.bottom() + 1, globalAnchor.top());
        QVERIFY(qAbs(arrow.center().x() - globalAnchor.center().x()) <= 1);
        break;
    case Arrow::Left:
        QCOMPARE(arrow.left(), globalAnchor.right() + 1);
        QVERIFY2(qAbs(arrow.center().y() - globalAnchor.center().y()) <= 1,
                 qPrintable(QStringLiteral("arrow at y %1").arg(arrow.center().y())));
        break;
    case Arrow::Right:
        QCOMPARE(arrow.right() + 1, globalAnchor.left());
        QVERIFY(qAbs(arrow.center().y() - globalAnchor.center().y()) <= 1);
        break;
    }
}

} // namespace

class PopoverTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void popoverStaysInsideTheWindow_data();
    void popoverStaysInsideTheWindow();
    void popoverFromAPopoverStaysInsideTheProgramWindow();
    void partOfTheWindowOffTheScreenIsNoRoom();
    void growingContentIsPlacedAgainAndScrollsFromItsTop();
    void shrinkingContentStopsScrolling();
    void movedOrResizedWindowTakesThePopoverAlong();

    void recordedPopoverComesBackWhereTheRecordSays_data();
    void recordedPopoverComesBackWhereTheRecordSays();

    void onlyAHiddenPopoverIsReleased_data();
    void onlyAHiddenPopoverIsReleased();
};

void PopoverTest::initTestCase()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    if (screen.width() < 1800 || screen.height() < 1100)
        QFAIL(qPrintable(QStringLiteral("needs a screen of at least 1800 by 1100, has %1 by %2; "
                                        "run it through ctest")
                             .arg(screen.width())
                             .arg(screen.height())));
}

void PopoverTest::popoverStaysInsideTheWindow_data()
{
    // The anchor in window coordinates (40 by 30 unless given), the permitted directions, the
    // content's wanted size; then the direction the arrow takes (0: any), whether it points at
    // the anchor, and whether the content scrolls down and sideways.
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<int>("permitted");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("points");
    QTest::addColumn<bool>("scrolls");
    QTest::addColumn<bool>("scrollsSideways");

    const int any = int(UIPopover::kAnyArrowDirection);
    const int up = int(Arrow::Up);
    const int down = int(Arrow::Down);
    const int left = int(Arrow::Left);
    const int right = int(Arrow::Right);
    const QSize small(320, 120);
    const QSize list(320, 480);
    const QSize filter(320, 540);
    const QSize tall(320, 1000);
    const QSize huge(1400, 1000);
    const auto at = [](int x, int y) { return QRect(QPoint(x, y), kAnchorSize); };

    // Near each edge and corner, a small popover fits beside its anchor and is only shifted.
    QTest::newRow("top left corner") << at(4, 50) << any << small << up << true << false << false;
    QTest::newRow("top right corner")
        << at(980, 50) << any << small << up << true << false << false;
    QTest::newRow("bottom left corner")
        << at(4, 734) << any << small << down << true << false << false;
    QTest::newRow("bottom right corner")
        << at(980, 734) << any << small << down << true << false << false;
    QTest::newRow("left edge, arrow left only")
        << at(4, 380) << left << list << left << true << false << false;
    QTest::newRow("right edge, arrow right only")
        << at(980, 380) << right << list << right << true << false << false;
    QTest::newRow("no room below flips up")
        << at(500, 600) << any << list << down << true << false << false;
    QTest::newRow("no room on the right flips left")
        << at(900, 380) << (left | right) << list << right << true << false << false;
    // A button at the window's left edge, its popover wider than the room left of its middle.
    QTest::newRow("export button at the left edge")
        << QRect(20, 62, 54, 26) << up << small << up << true << false << false;
    QTest::newRow("filter button at the right edge")
        << QRect(924, 62, 80, 26) << up << list << up << true << false << false;

    // Larger than the room beside the anchor: shrunk to it, the content scrolls down.
    QTest::newRow("filter from the middle, up only")
        << at(492, 369) << up << filter << up << true << true << false;
    QTest::newRow("filter from the middle, down only")
        << at(492, 369) << down << filter << down << true << true << false;
    QTest::newRow("filter from the middle, any direction fits beside")
        << at(492, 369) << any << filter << left << true << false << false;
    QTest::newRow("taller than the window, any")
        << at(492, 369) << any << tall << left << true << true << false;
    QTest::newRow("taller than the window, up from the top")
        << at(492, 50) << up << tall << up << true << true << false;
    QTest::newRow("taller than the window, left from the bottom")
        << at(100, 700) << left << tall << left << true << true << false;
    QTest::newRow("taller than the window, right from the top right")
        << at(980, 50) << right << tall << right << true << true << false;
    QTest::newRow("larger than the window both ways")
        << at(492, 369) << any << huge << 0 << true << true << true;

    // No room at all on the only permitted side: the popover covers its anchor, still inside.
    QTest::newRow("up only at the bottom edge")
        << at(500, 734) << up << list << up << false << false << false;
    QTest::newRow("left only at the right edge, tall")
        << at(980, 380) << left << tall << left << false << true << false;
    // Beside a wide row there is not the content's width: it covers the row rather than
    // scroll sideways.
    QTest::newRow("left only beside a wide row")
        << QRect(300, 380, 500, 30) << left << list << left << false << false << false;
    QTest::newRow("left only beside a wide row, tall")
        << QRect(300, 380, 500, 30) << left << tall << left << false << true << false;
    QTest::newRow("anchor partly outside the window")
        << QRect(1000, 300, 60, 30) << left << small << left << false << false << false;
}

void PopoverTest::popoverStaysInsideTheWindow()
{
    QFETCH(QRect, anchor);
    QFETCH(int, permitted);
    QFETCH(QSize, content);
    QFETCH(int, direction);
    QFETCH(bool, points);
    QFETCH(bool, scrolls);
    QFETCH(bool, scrollsSideways);

    WindowFixture f;
    auto* inside = new QWidget;
    UIPopover popover(inside, &f.window);
    popover.setPopoverContentSize(content);
    popover.presentFromRect(f.inView(anchor), f.view, UIPopover::ArrowDirections(permitted));
    QVERIFY(QTest::qWaitForWindowExposed(&popover));
    test::saveScreenshot(&popover, QStringLiteral("popover %1").arg(QTest::currentDataTag()));

    QVERIFY2(f.windowRect().contains(popover.geometry()),
             qPrintable(QStringLiteral("popover at %1,%2 %3x%4")
                            .arg(popover.x())
                            .arg(popover.y())
                            .arg(popover.width())
                            .arg(popover.height())));
    QCOMPARE(popover.boundsRect(), f.windowRect());
    QCOMPARE(popover.popoverContentSize(), content);
    if (direction != 0)
        QCOMPARE(popover.arrowDirection(), static_cast<Arrow>(direction));
    const QRect globalAnchor(f.window.mapToGlobal(anchor.topLeft()), anchor.size());
    QCOMPARE(popover.anchorRect(), globalAnchor);
    if (points)
        verifyArrowPointsAt(popover, globalAnchor);
    verifyContentShows(popover, inside, content, scrolls, scrollsSideways);
}

void PopoverTest::popoverFromAPopoverStaysInsideTheProgramWindow()
{
    WindowFixture f;
    auto* outerContent = new QWidget;
    UIPopover outer(outerContent, &f.window);
    outer.setPopoverContentSize(QSize(320, 200));
    outer.presentFromRect(f.inView(QRect(QPoint(492, 60), kAnchorSize)), f.view, Arrow::Up);
    QVERIFY(outer.isPopoverVisible());
    QVERIFY(!outer.contentScrollArea());

    // A picker opened from a row of the first popover may use the whole window, not just the
    // first popover.
    auto* innerContent = new QWidget;
    UIPopover inner(innerContent, outerContent);
    inner.setPopoverContentSize(QSize(320, 480));
    inner.presentFromRect(QRect(0, 10, 320, 40), outerContent, Arrow::Up);
    QVERIFY(inner.isPopoverVisible());
    QCOMPARE(inner.boundsRect(), f.windowRect());
    QVERIFY(f.windowRect().contains(inner.geometry()));
    QVERIFY(!inner.contentScrollArea());
    verifyArrowPointsAt(inner, inner.anchorRect());
}

void PopoverTest::partOfTheWindowOffTheScreenIsNoRoom()
{
    // The window hangs over the screen's bottom right corner; what lies off the screen is not
    // shown, so the popover keeps to the part on it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(QRect(screen.bottomRight() - QPoint(599, 399), kWindowSize));
    window.show();
    auto* inside = new QWidget;
    UIPopover popover(inside, &window);
    popover.setPopoverContentSize(QSize(320, 480));
    popover.presentFromRect(QRect(QPoint(280, 20), kAnchorSize), &window, Arrow::Up);

    const QRect visible = QRect(window.mapToGlobal(QPoint(0, 0)), window.size()) & screen;
    QCOMPARE(popover.boundsRect(), visible);
    QVERIFY(visible.contains(popover.geometry()));
    verifyArrowPointsAt(popover, popover.anchorRect());
    verifyContentShows(popover, inside, QSize(320, 480), true, false);
}

void PopoverTest::growingContentIsPlacedAgainAndScrollsFromItsTop()
{
    WindowFixture f;
    auto* inside = new QWidget;
    UIPopover popover(inside, &f.window);
    QSignalSpy dismissed(&popover, &UIPopover::popoverDidDismiss);
    popover.setPopoverContentSize(QSize(320, 200));
    const QRect anchor(QPoint(492, 420), kAnchorSize);
    const QRect globalAnchor(f.window.mapToGlobal(anchor.topLeft()), anchor.size());
    popover.presentFromRect(f.inView(anchor), f.view);
    QCOMPARE(popover.arrowDirection(), Arrow::Up);

    // A stack inside pushes a taller screen: no longer room below, so it goes up.
    popover.setPopoverContentSize(QSize(320, 380));
    QVERIFY(popover.isPopoverVisible());
    QCOMPARE(popover.arrowDirection(), Arrow::Down);
    QVERIFY(f.windowRect().contains(popover.geometry()));
    verifyArrowPointsAt(popover, globalAnchor);
    verifyContentShows(popover, inside, QSize(320, 380), false, false);

    // Taller than above or below, but it fits beside.
    popover.setPopoverContentSize(QSize(320, 700));
    QCOMPARE(popover.arrowDirection(), Arrow::Left);
    QVERIFY(f.windowRect().contains(popover.geometry()));
    verifyArrowPointsAt(popover, globalAnchor);
    verifyContentShows(popover, inside, QSize(320, 700), false, false);

    // Taller than the window: it scrolls, its top (the stack's bar and buttons) in view.
    popover.setPopoverContentSize(QSize(320, 1100));
    QVERIFY(f.windowRect().contains(popover.geometry()));
    QCOMPARE(popover.height(), f.windowRect().height());
    verifyContentShows(popover, inside, QSize(320, 1100), true, false);

    // Scrolled down, then the next screen is pushed: back at the top of it.
    QScrollBar* down = popover.contentScrollArea()->verticalScrollBar();
    down->setValue(down->maximum());
    QVERIFY(down->value() > 0);
    popover.setPopoverContentSize(QSize(320, 1200));
    verifyContentShows(popover, inside, QSize(320, 1200), true, false);
    QCOMPARE(dismissed.count(), 0);
}

void PopoverTest::shrinkingContentStopsScrolling()
{
    WindowFixture f;
    auto* inside = new QWidget;
    UIPopover popover(inside, &f.window);
    popover.setPopoverContentSize(QSize(320, 1100));
    popover.presentFromRect(f.inView(QRect(QPoint(492, 369), kAnchorSize)), f.view);
    verifyContentShows(popover, inside, QSize(320, 1100), true, false);

    // The stack pops back to a short screen: the content sits in the popover again.
    popover.setPopoverContentSize(QSize(320, 200));
    verifyContentShows(popover, inside, QSize(320, 200), false, false);
    QVERIFY(inside->isVisible());

    // New content while it scrolls goes into the scroll area, the old one goes away.
    popover.setPopoverContentSize(QSize(320, 1100));
    QPointer<QWidget> old = inside;
    auto* next = new QWidget;
    popover.setContentViewController(next);
    verifyContentShows(popover, next, QSize(320, 1100), true, false);
    QTRY_VERIFY_WITH_TIMEOUT(old.isNull(), kWaitMs);
}

void PopoverTest::movedOrResizedWindowTakesThePopoverAlong()
{
    WindowFixture f;
    auto* inside = new QWidget;
    UIPopover popover(inside, &f.window);
    QSignalSpy dismissed(&popover, &UIPopover::popoverDidDismiss);
    popover.setPopoverContentSize(QSize(320, 480));
    const QRect anchor(QPoint(600, 60), kAnchorSize);
    popover.presentFromRect(f.inView(anchor), f.view, Arrow::Up);
    QVERIFY(QTest::qWaitForWindowExposed(&popover));
    verifyContentShows(popover, inside, QSize(320, 480), false, false);

    const auto globalAnchor = [&] {
        return QRect(f.window.mapToGlobal(anchor.topLeft()), anchor.size());
    };

    f.window.move(f.window.pos() + QPoint(150, -120));
    QTRY_COMPARE_WITH_TIMEOUT(popover.anchorRect(), globalAnchor(), kWaitMs);
    QVERIFY(f.windowRect().contains(popover.geometry()));
    verifyArrowPointsAt(popover, popover.anchorRect());

    // Made smaller than the popover: it shrinks with the window and scrolls.
    f.window.resize(700, 400);
    QTRY_COMPARE_WITH_TIMEOUT(popover.boundsRect(), f.windowRect(), kWaitMs);
    QVERIFY(f.windowRect().contains(popover.geometry()));
    verifyArrowPointsAt(popover, globalAnchor());
    verifyContentShows(popover, inside, QSize(320, 480), true, false);

    // Large again: the whole content shows.
    f.window.resize(kWindowSize);
    QTRY_COMPARE_WITH_TIMEOUT(popover.boundsRect(), f.windowRect(), kWaitMs);
    verifyContentShows(popover, inside, QSize(320, 480), false, false);
    QVERIFY(popover.isPopoverVisible());
    QCOMPARE(dismissed.count(), 0);

    // Once it is closed, the window's changes leave it alone.
    popover.dismiss(false);
    const QRect last = popover.geometry();
    f.window.move(f.window.pos() + QPoint(-100, 50));
    QCoreApplication::processEvents();
    QVERIFY(!popover.isVisible());
    QCOMPARE(popover.geometry(), last);
}

// ---- The popover record -----------------------------------------------------------------

void PopoverTest::recordedPopoverComesBackWhereTheRecordSays_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<bool>("shown");

    const QRect presented(200, 150, 40, 30);
    QTest::newRow("as it was presented") << QString() << presented << true;
    QTest::newRow("view and rectangle set by hand")
        << "view and rectangle" << QRect(600, 400, 40, 30) << true;
    QTest::newRow("another popover set by hand") << "popover" << presented << true;
    QTest::newRow("record cleared") << "clear" << QRect() << false;
}

void PopoverTest::recordedPopoverComesBackWhereTheRecordSays()
{
    QFETCH(QString, change);
    QFETCH(QRect, anchor);
    QFETCH(bool, shown);

    WindowFixture f;
    auto* other = new QWidget(f.view);
    other->setGeometry(400, 250, 300, 300);
    other->show();
    const QRect presented(200, 150, 40, 30);
    PopoverController popover(new QWidget, &f.window);
    popover.setPopoverContentSize(QSize(200, 150));
    PopoverController second(new QWidget, &f.window);
    second.setPopoverContentSize(QSize(200, 150));

    popover.presentPopoverFromRect(presented, f.view);
    QVERIFY(QTest::qWaitForWindowExposed(&popover));
    QCOMPARE(PopoverController::showPopover(), &popover);
    QCOMPARE(PopoverController::popoverView(), f.view);
    QCOMPARE(PopoverController::popoverRect(), presented);
    // Hidden for a full-screen dialog, as the icon picker's camera does.
    popover.dismiss(false);

    QWidget* view = f.view;
    UIPopover* expected = &popover;
    if (change == QStringLiteral("view and rectangle")) {
        view = other;
        PopoverController::setPopoverView(other);
        PopoverController::setPopoverRect(anchor.translated(-other->pos()));
        anchor = anchor.translated(-other->pos());
    } else if (change == QStringLiteral("popover")) {
        PopoverController::setShowPopover(&second);
        expected = &second;
    } else if (change == QStringLiteral("clear")) {
        PopoverController::clear();
    }
    PopoverController::presentAgain();
    QApplication::processEvents();

    QCOMPARE(popover.isPopoverVisible() || second.isPopoverVisible(), shown);
    if (!shown)
        return;
    QVERIFY(expected->isPopoverVisible());
    QCOMPARE(expected->arrowDirection(), Arrow::Left);
    QCOMPARE(expected->anchorRect(), QRect(view->mapToGlobal(anchor.topLeft()), anchor.size()));
    expected->dismiss(false);
    PopoverController::clear();
}

void PopoverTest::onlyAHiddenPopoverIsReleased_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("released");

    QTest::newRow("never shown") << false << false << true;
    QTest::newRow("on screen") << true << false << false;
    QTest::newRow("shown and closed again") << true << true << true;
}

// What a screen does with its pickers' popovers when memory runs short.
void PopoverTest::onlyAHiddenPopoverIsReleased()
{
    QFETCH(bool, shown);
    QFETCH(bool, closed);
    QFETCH(bool, released);

    WindowFixture f;
    QPointer<PopoverController> popover = new PopoverController(new QWidget, &f.window);
    const QPointer<PopoverController> made = popover;
    if (shown) {
        popover->presentPopoverFromRect(QRect(200, 150, 40, 30), f.view);
        QVERIFY(QTest::qWaitForWindowExposed(popover));
    }
    if (closed)
        popover->dismiss(false);
    hiddenpopovers::release(popover);
    QCOMPARE(popover.isNull(), released);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(made.isNull(), released);
    if (made)
        made->dismiss(false);
    PopoverController::clear();
}

QTEST_MAIN(PopoverTest)
#include "tst_popover.moc"
