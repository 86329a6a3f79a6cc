/*
 * Puts plain widgets into the left, right and title slots of a navigation bar and checks where the
 * bar places them and what becomes of them when they are replaced, moved or resized. The placement
 * rule is pinned by a table of bar and view sizes; the other tests build on the same numbers.
 * Views come from viewOfSize without a parent and are handed to the bar, which disposes of those
 * it no longer holds. Several tests show the bar first, because visibility and resize handling
 * depend on it.
 */
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIImageView.h"

#include <QPointer>
#include <QTest>

#include <memory>

using namespace dorvask;

namespace {

// A view of the given size in a slot, or nothing for an invalid size.
QWidget* viewOfSize(const QSize& size)
{
    // A default QSize is -1 by -1 and so invalid, which lets a table row leave a slot empty.
    if (!size.isValid())
        return nullptr;
    auto* view = new QWidget;
    view->resize(size);
    return view;
}

} // namespace

class CustomBarTest : public QObject
{
    Q_OBJECT

private slots:
    void slotsArePlacedByTheBarsRule_data();
    void slotsArePlacedByTheBarsRule();
    void customTitleFrameKeepsTheTitleWhereItsOwnerPutIt();
    void hiddenTitleViewHidesOnlyTheBackground();
    void newSlotViewTakesTheOldOneOffTheBar();
    void barFollowsItsOwnAndItsViewsSizes();
};

void CustomBarTest::slotsArePlacedByTheBarsRule_data()
{
    QTest::addColumn<QSize>("bar");
    QTest::addColumn<QSize>("left");
    QTest::addColumn<QSize>("right");
    QTest::addColumn<QSize>("title");
    QTest::addColumn<QPoint>("leftAt");
    QTest::addColumn<QPoint>("rightAt");
    QTest::addColumn<QRect>("titleFrame");

    const QSize none;
    const QSize button(70, 30);
    const QSize label(280, 26);
    // Both sides give up the wider button plus 5: 704 - 2 * (80 + 5) = 534. The left button ends
    // at 75, which leaves 704 - 75 - 80 - 534 = 15; half of that rounds to 8, so the title starts
    // at 83.
    QTest::newRow("cancel, save and title")
        << QSize(704, 44) << button << QSize(80, 30) << label << QPoint(5, 4) << QPoint(619, 4)
        << QRect(83, 6, 534, 26);
    // The title's own width of 280 is not kept, only its height. With no buttons it is centred:
    // (704 - 550) / 2 = 77.
    QTest::newRow("title alone, capped at 550")
        << QSize(704, 44) << none << none << label << QPoint() << QPoint() << QRect(77, 6, 550, 26);
    QTest::newRow("title alone, 5 points each side")
        << QSize(400, 44) << none << none << label << QPoint() << QPoint() << QRect(5, 6, 390, 26);
    // 9 / 2 rounds up to 5: halves go away from zero.
    QTest::newRow("left only") << QSize(704, 44) << button << none << label << QPoint(5, 4)
                               << QPoint() << QRect(80, 6, 550, 26);
    // One button narrows the title as much as two would, again to 534. From the margin at 5 there
    // remain 704 - 5 - 80 - 534 = 85, half rounds to 43, and 5 + 43 = 48.
    QTest::newRow("right only") << QSize(704, 44) << none << QSize(80, 30) << label << QPoint()
                                << QPoint(619, 4) << QRect(48, 6, 534, 26);
    // In these 44 high bars a view's top is (38 - height) / 2: 3.5 becomes 4 for height 31 and 6.5
    // becomes 7 for height 25.
    QTest::newRow("odd heights round half up")
        << QSize(500, 44) << QSize(70, 31) << none << QSize(280, 25) << QPoint(5, 4) << QPoint()
        << QRect(78, 7, 350, 25);
    // The title gets no room rather than a negative width; -47.5 rounds to -48.
    QTest::newRow("bar narrower than its buttons")
        << QSize(50, 44) << button << none << label << QPoint(5, 4) << QPoint()
        << QRect(27, 6, 0, 26);
}

void CustomBarTest::slotsArePlacedByTheBarsRule()
{
    QFETCH(QSize, bar);
    QFETCH(QSize, left);
    QFETCH(QSize, right);
    QFETCH(QSize, title);
    QFETCH(QPoint, leftAt);
    QFETCH(QPoint, rightAt);
    QFETCH(QRect, titleFrame);

    // The bar sits away from its parent's origin, so the expected places also prove that views are
    // laid out in the bar's own coordinates.
    UIBaseNavigationItem item(QRectF(QPointF(12, 10), QSizeF(bar)));
    item.setLeftView(viewOfSize(left));
    item.setRightView(viewOfSize(right));
    item.setTitleView(viewOfSize(title));

    QCOMPARE(item.backgroundImageView()->frame(), QRectF(QPointF(), QSizeF(bar)));
    if (left.isValid())
        QCOMPARE(item.leftView()->geometry(), QRect(leftAt, left));
    if (right.isValid())
        QCOMPARE(item.rightView()->geometry(), QRect(rightAt, right));
    QCOMPARE(item.titleView()->geometry(), titleFrame);
}

void CustomBarTest::customTitleFrameKeepsTheTitleWhereItsOwnerPutIt()
{
    UIBaseNavigationItem item(QRectF(0, 0, 704, 44));
    // Set before the title goes in, so the bar neither resizes nor moves it from the start.
    item.setIsCustomTitleFrame(true);
    item.setLeftView(viewOfSize(QSize(70, 30)));
    item.setRightView(viewOfSize(QSize(80, 30)));
    QWidget* title = viewOfSize(QSize(320, 33));
    item.setTitleView(title);
    title->move(150, 2);

    item.setFrame(QRectF(0, 0, 600, 44));
    QCOMPARE(title->geometry(), QRect(150, 2, 320, 33));
    // The buttons still follow the new width: 600 - 80 - 5 = 515.
    QCOMPARE(item.rightView()->pos(), QPoint(515, 4));
    QCOMPARE(item.leftView()->pos(), QPoint(5, 4));
}

void CustomBarTest::hiddenTitleViewHidesOnlyTheBackground()
{
    UIBaseNavigationItem item(QRectF(0, 0, 704, 44));
    item.setTitleView(viewOfSize(QSize(280, 26)));
    // isVisible is false for children of a hidden parent, so without this the visibility checks
    // would say nothing about the flag.
    item.show();
    QCOMPARE(item.backgroundImageView()->imageName(), QStringLiteral("popover_toolbar.png"));

    item.setHiddenTitleView(true);
    QVERIFY(item.hiddenTitleView());
    QVERIFY(!item.backgroundImageView()->isVisible());
    QVERIFY(item.titleView()->isVisible());

    item.setHiddenTitleView(false);
    QVERIFY(item.backgroundImageView()->isVisible());
}

void CustomBarTest::newSlotViewTakesTheOldOneOffTheBar()
{
    UIBaseNavigationItem item(QRectF(0, 0, 704, 44));
    item.show();
    // QPointer turns null when its widget is deleted, which is how the test sees the moment of
    // disposal.
    QPointer<QWidget> edit = viewOfSize(QSize(70, 30));
    QPointer<QWidget> done = viewOfSize(QSize(90, 30));
    item.setRightView(edit);
    item.setRightView(done);

    QCOMPARE(item.rightView(), done.data());
    QCOMPARE(done->pos(), QPoint(609, 4));
    // The replaced view is hidden at once but must still exist here, since its deletion waits for
    // the event loop.
    QVERIFY(!edit.isNull());
    QVERIFY(!edit->isVisible());
    // The old view may be the button whose click asked for the change: it goes later.
    QTRY_VERIFY_WITH_TIMEOUT(edit.isNull(), 60000);

    // A null view empties the slot and disposes of the old view in the same delayed way.
    item.setRightView(nullptr);
    QCOMPARE(item.rightView(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(done.isNull(), 60000);

    // A view moved between slots stays alive in its new slot.
    QPointer<QWidget> label = viewOfSize(QSize(280, 26));
    item.setTitleView(label);
    item.setLeftView(label);
    QCOMPARE(item.titleView(), nullptr);
    QCOMPARE(item.leftView(), label.data());
    // Carries out deletions that are already queued, so a label wrongly scheduled when it left the
    // title slot would be gone before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!label.isNull());
    // The label is now placed as a left view: margin 5, and (38 - 26) / 2 = 6 from the top.
    QCOMPARE(label->pos(), QPoint(5, 6));
}

void CustomBarTest::barFollowsItsOwnAndItsViewsSizes()
{
    UIBaseNavigationItem item(QRectF(12, 10, 704, 44));
    item.setRightView(viewOfSize(QSize(80, 30)));
    item.setTitleView(viewOfSize(QSize(280, 26)));

    // The owner moves the bar for the other orientation: placed at once, no event loop needed.
    item.setFrame(QRectF(14, 11, 996, 44));
    QCOMPARE(item.frame(), QRectF(14, 11, 996, 44));
    QCOMPARE(item.backgroundImageView()->frame(), QRectF(0, 0, 996, 44));
    QCOMPARE(item.rightView()->pos(), QPoint(911, 4));
    // The width 996 - 2 * 85 = 826 is capped at 550. Of the 996 - 5 - 80 - 550 = 361 left over,
    // half rounds to 181, and 5 + 181 = 186.
    QCOMPARE(item.titleView()->geometry(), QRect(186, 6, 550, 26));

    // A button that gets a longer title keeps its right edge (a hidden widget hears of its
    // new size only once shown).
    item.show();
    item.rightView()->resize(120, 30);
    // 996 - 120 - 5 = 871, so the right margin of 5 holds while the button grows to the left.
    QCOMPARE(item.rightView()->pos(), QPoint(871, 4));
}

QTEST_MAIN(CustomBarTest)
#include "tst_custombar.moc"
