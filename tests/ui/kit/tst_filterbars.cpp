/*
 * Checks the bars and menus used to filter lists: the report and period bars, the horizontal
 * picker and the segment menu. Each case builds one control at a known size, acts on it through
 * setters, real clicks or hand-made mouse events, and compares geometry, selection and the number
 * of reports sent. The number matters because the controls differ in when a repeated selection is
 * reported. Spies on valueChanged are attached after any preparing selection, so that it is not
 * counted. The segment menu reports through a delegate, which TapRecorder stands in for.
 */
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIHighlightedView.h"
#include "ui/kit/UIHorizontalPicker.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPeriodFiltrView.h"
#include "ui/kit/UIReportPerionFiltrView.h"
#include "ui/kit/UISegmentMenu.h"
#include "ui/kit/UISegmentMenuDelegate.h"
#include "ui/kit/UIThemeButton.h"

#include <QPointingDevice>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace dorvask;

namespace {

// Three items give round numbers in the picker, with pages at 0, 220 and 440, and an uneven split
// in the period bar.
const QStringList kThreeItems{QStringLiteral("One"), QStringLiteral("Two"),
                              QStringLiteral("Three")};

// Notes each call in two lists that grow together, so entry i of one belongs to entry i of the
// other. Empty lists mean that the delegate was not called.
class TapRecorder : public UISegmentMenuDelegate
{
public:
    void menu(UISegmentMenu* sender, int tappedIndex) override
    {
        senders.append(sender);
        taps.append(tappedIndex);
    }

    QList<UISegmentMenu*> senders;
    QList<int> taps;
};

// Sends one event straight to the widget and returns once it is handled. The widget need not be
// shown, and the position may lie outside it, as it does when a pressed finger slides away.
void sendMouse(QWidget& widget, QEvent::Type type, const QPointF& position)
{
    // Follows Qt's rules for mouse events: a move names no button as its cause but still lists the
    // left one as held, while a release names the left button and lists none as held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, position, widget.mapToGlobal(position), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

// Grouped by control: report bar, period bar, picker, then segment menu.
class TstFilterBars : public QObject
{
    Q_OBJECT

private slots:
    void reportBarCentresItsControls_data();
    void reportBarCentresItsControls();
    void reportBarPeriodFollowsTheSegments_data();
    void reportBarPeriodFollowsTheSegments();

    void periodBarLaysOutBetweenItsArrows();
    void periodBarSendsValueChanged_data();
    void periodBarSendsValueChanged();
    void periodBarHiddenButtonTakesPressesOnlyOnCustomPeriod();

    void pickerLaysOutItsPages();
    void pickerComparesBeforeClamping_data();
    void pickerComparesBeforeClamping();
    void pickerArrowsStepAndScroll();
    void pickerLayoutBringsTheSelectedPageBack();
    void pickerSwipeSelectsThePageItComesToRestOn();
    void pickerShorterItemsLeaveOnlyTheNewLabels();

    void segmentMenuKeepsItsSize();
    void segmentMenuReportsWhereTheFingerLifted_data();
    void segmentMenuReportsWhereTheFingerLifted();
    void segmentMenuCancelCallsNothing_data();
    void segmentMenuCancelCallsNothing();
};

// The controls are centred as a block 400 wide: (768 - 400) / 2 = 184 and (1024 - 400) / 2 = 312.
void TstFilterBars::reportBarCentresItsControls_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("left");
    QTest::newRow("portrait") << 768.0 << 184.0;
    QTest::newRow("landscape") << 1024.0 << 312.0;
}

void TstFilterBars::reportBarCentresItsControls()
{
    QFETCH(double, width);
    QFETCH(double, left);
    UIReportPerionFiltrView bar(QRectF(0, 0, width, 110));
    QCOMPARE(QRectF(bar.filtrSegmentControl()->geometry()), QRectF(left, 20, 400, 40));
    // The second row starts at the same left edge as the segments, and the label follows 32 points
    // further on, 2 past the 30 wide switch.
    QCOMPARE(QRectF(bar.localSwitch()->geometry()), QRectF(left, 70, 30, 30));
    QCOMPARE(QRectF(bar.localLabel()->geometry()), QRectF(left + 32, 70, 150, 30));
    QCOMPARE(bar.filtrSegmentControl()->type(), UICustomSegmentedControl::kSkinReport);
    QCOMPARE(bar.filtrSegmentControl()->items().size(), 3);
    QCOMPARE(bar.getSelectedPeriod(), 0);

    // A new width moves the block with it.
    bar.setFrame(QRectF(0, 0, width + 100, 110));
    // A bar 100 wider moves the block by half of that, 50. The computed frame and the real widget
    // are both checked, so a layout that is not applied again would fail.
    QCOMPARE(bar.checkButtonFrame(), QRectF(left + 50, 70, 30, 30));
    QCOMPARE(QRectF(bar.localSwitch()->geometry()), QRectF(left + 50, 70, 30, 30));
}

// Segments 0 to 2 map to the period of the same number. The last two rows fix the fallback: -1 and
// 5 both read as 2.
void TstFilterBars::reportBarPeriodFollowsTheSegments_data()
{
    QTest::addColumn<int>("segment");
    QTest::addColumn<int>("period");
    QTest::newRow("day") << 0 << 0;
    QTest::newRow("week") << 1 << 1;
    QTest::newRow("month") << 2 << 2;
    QTest::newRow("nothing selected counts as month") << -1 << 2;
    QTest::newRow("a segment that does not exist counts as month") << 5 << 2;
}

void TstFilterBars::reportBarPeriodFollowsTheSegments()
{
    QFETCH(int, segment);
    QFETCH(int, period);
    UIReportPerionFiltrView bar(QRectF(0, 0, 768, 110));
    // Each row expects one report, even the one for day, though a new bar already reads as period
    // 0. Setting the period is therefore announced whether or not it changes anything.
    QSignalSpy changed(bar.filtrSegmentControl(), &UICustomSegmentedControl::valueChanged);
    bar.setSelectedPeriod(segment);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(bar.getSelectedPeriod(), period);
}

// The 40 point arrows leave 400 - 80 = 320 for the segments. The hidden button lies over the last
// one: 320 / 4 = 80 wide, starting at 360 - 80 = 280.
void TstFilterBars::periodBarLaysOutBetweenItsArrows()
{
    UIPeriodFiltrView bar(QRectF(0, 0, 400, 60));
    QCOMPARE(bar.items().size(), 4);
    QCOMPARE(QRectF(bar.textLabel()->geometry()), QRectF(0, 3, 400, 20));
    QCOMPARE(QRectF(bar.leftButton()->geometry()), QRectF(0, 20, 40, 40));
    QCOMPARE(QRectF(bar.rightButton()->geometry()), QRectF(360, 20, 40, 40));
    QCOMPARE(QRectF(bar.segmentedControl()->geometry()), QRectF(40, 20, 320, 40));
    QCOMPARE(QRectF(bar.hiddenButton()->geometry()), QRectF(280, 20, 80, 40));

    bar.setItems(kThreeItems);
    QCOMPARE(bar.segmentedControl()->items().size(), 3);
    // Three segments are 106.67 wide each, so the last starts at 40 + 213.33 = 253.33. Whole
    // pixels make that 253 and 107, which still ends at the right arrow, 360.
    QCOMPARE(QRectF(bar.hiddenButton()->geometry()), QRectF(253, 20, 107, 40));
}

// An initial value of -1 leaves the new bar as it is, with nothing selected. The lists hold the
// sent indexes in order.
void TstFilterBars::periodBarSendsValueChanged_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("sent");
    // Setting a new index is heard twice, once from the segments and once from the bar itself. The
    // bar adds its own report only on a change, so repeating the index gives one. An owner must
    // cope with hearing the same index twice.
    QTest::newRow("a new index: the segments' report and the bar's own")
        << 0 << 2 << QList<int>{2, 2};
    QTest::newRow("the selected index again: only the segments' report") << 2 << 2 << QList<int>{2};
    QTest::newRow("a first selection") << -1 << 0 << QList<int>{0, 0};
}

void TstFilterBars::periodBarSendsValueChanged()
{
    QFETCH(int, initial);
    QFETCH(int, index);
    QFETCH(QList<int>, sent);
    UIPeriodFiltrView bar(QRectF(0, 0, 400, 60));
    if (initial >= 0)
        bar.setSelectedIndex(initial);
    // Attached after the initial selection, whose own reports would otherwise appear in the list.
    QSignalSpy changed(&bar, &UIPeriodFiltrView::valueChanged);
    bar.setSelectedIndex(index);
    QList<int> actual;
    for (const QList<QVariant>& arguments : changed)
        actual.append(arguments.at(0).toInt());
    QCOMPARE(actual, sent);
    QCOMPARE(bar.selectedIndex(), index);
}

void TstFilterBars::periodBarHiddenButtonTakesPressesOnlyOnCustomPeriod()
{
    UIPeriodFiltrView bar(QRectF(0, 0, 400, 60));
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // This point is inside the fourth segment, which spans 280 to 360 across and 20 to 60 down.
    const QPoint onCustom(320, 40);
    QSignalSpy changed(&bar, &UIPeriodFiltrView::valueChanged);

    // A press on the custom segment first reaches the segments and selects it.
    QCOMPARE(bar.childAt(onCustom), bar.segmentedControl());
    QTest::mouseClick(bar.segmentedControl(), Qt::LeftButton, {},
                      bar.segmentedControl()->mapFrom(&bar, onCustom));
    QCOMPARE(bar.selectedIndex(), 3);
    // A press is reported once, unlike a new index set from code, which is sent twice.
    QCOMPARE(changed.count(), 1);

    // The second press goes to the owner through the hidden button.
    QCOMPARE(bar.childAt(onCustom), bar.hiddenButton());
    QSignalSpy hiddenClicked(bar.hiddenButton(), &UIThemeButton::clicked);
    QTest::mouseClick(bar.hiddenButton(), Qt::LeftButton, {},
                      bar.hiddenButton()->mapFrom(&bar, onCustom));
    QCOMPARE(hiddenClicked.count(), 1);

    // Any other selection lets presses through again.
    bar.setSelectedIndex(0);
    QCOMPARE(bar.childAt(onCustom), bar.segmentedControl());
}

// Each page is as wide as the visible strip, 300 - 80 = 220. Three pages make the content 660
// wide, and the third label starts at 2 * 220 = 440.
void TstFilterBars::pickerLaysOutItsPages()
{
    UIHorizontalPicker picker(QRectF(0, 0, 300, 40), kThreeItems);
    QCOMPARE(QRectF(picker.background()->geometry()), QRectF(40, 5, 220, 30));
    QCOMPARE(QRectF(picker.leftButton()->geometry()), QRectF(10, 0, 40, 40));
    QCOMPARE(QRectF(picker.rightButton()->geometry()), QRectF(252, 0, 40, 40));
    QCOMPARE(QRectF(picker.scrollView()->geometry()), QRectF(40, 0, 220, 40));
    QCOMPARE(picker.scrollView()->widget()->size(), QSize(660, 40));
    const QList<UILabel*> labels = picker.labels();
    QCOMPARE(labels.size(), 3);
    QCOMPARE(QRectF(labels.at(2)->geometry()), QRectF(440, 0, 220, 40));
    QCOMPARE(labels.at(2)->text(), QStringLiteral("Three"));
    QCOMPARE(picker.selectedIndex(), 0);
}

// The requested index is compared with the selected one before it is brought into range. From 0, a
// request for -1 differs, so it is sent, though it ends at 0 again; a request for 0 is not. Each
// arrow is disabled at its own end.
void TstFilterBars::pickerComparesBeforeClamping_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("sent");
    QTest::addColumn<bool>("leftEnabled");
    QTest::addColumn<bool>("rightEnabled");
    QTest::newRow("past the end selects the last") << 7 << 2 << 1 << true << false;
    QTest::newRow("below the start still sends") << -1 << 0 << 1 << false << true;
    QTest::newRow("the selected index sends nothing") << 0 << 0 << 0 << false << true;
    QTest::newRow("the middle enables both arrows") << 1 << 1 << 1 << true << true;
}

void TstFilterBars::pickerComparesBeforeClamping()
{
    QFETCH(int, index);
    QFETCH(int, selected);
    QFETCH(int, sent);
    QFETCH(bool, leftEnabled);
    QFETCH(bool, rightEnabled);
    UIHorizontalPicker picker(QRectF(0, 0, 300, 40), kThreeItems);
    QSignalSpy changed(&picker, &UIHorizontalPicker::valueChanged);
    picker.setSelectedIndex(index);
    QCOMPARE(picker.selectedIndex(), selected);
    QCOMPARE(changed.count(), sent);
    // last() must not be called on an empty spy, so the value is checked only where a report is
    // expected. It is the index after clamping: asking for 7 sends 2.
    if (sent > 0)
        QCOMPARE(changed.last().at(0).toInt(), selected);
    QCOMPARE(picker.leftButton()->isEnabled(), leftEnabled);
    QCOMPARE(picker.rightButton()->isEnabled(), rightEnabled);
}

// Two steps right and one left: the strip goes to 2 * 220 = 440 and back to 220, and each of the
// three steps sends one report. Positions are read straight after the clicks, with no wait for an
// animation.
void TstFilterBars::pickerArrowsStepAndScroll()
{
    UIHorizontalPicker picker(QRectF(0, 0, 300, 40), kThreeItems);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QSignalSpy changed(&picker, &UIHorizontalPicker::valueChanged);
    QTest::mouseClick(picker.rightButton(), Qt::LeftButton);
    QTest::mouseClick(picker.rightButton(), Qt::LeftButton);
    QCOMPARE(picker.selectedIndex(), 2);
    QCOMPARE(picker.scrollView()->horizontalScrollBar()->value(), 440);
    // On the last page the right arrow is off, so a user cannot step beyond it.
    QVERIFY(!picker.rightButton()->isEnabled());
    QTest::mouseClick(picker.leftButton(), Qt::LeftButton);
    QCOMPARE(picker.selectedIndex(), 1);
    QCOMPARE(picker.scrollView()->horizontalScrollBar()->value(), 220);
    QCOMPARE(changed.count(), 3);
}

void TstFilterBars::pickerLayoutBringsTheSelectedPageBack()
{
    UIHorizontalPicker picker(QRectF(0, 0, 300, 40), kThreeItems);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    picker.setSelectedIndex(2);
    // The strip moved away without a swipe that ends on a page (as a resize may leave it).
    picker.scrollView()->horizontalScrollBar()->setValue(100);
    // Attached after the selection above, so the count covers the layout alone. Putting the strip
    // back on its page is not a new choice and must not be reported.
    QSignalSpy changed(&picker, &UIHorizontalPicker::valueChanged);
    picker.layoutItems(false);
    QCOMPARE(picker.scrollView()->horizontalScrollBar()->value(), 440);
    QCOMPARE(picker.selectedIndex(), 2);
    QCOMPARE(changed.count(), 0);
}

void TstFilterBars::pickerSwipeSelectsThePageItComesToRestOn()
{
    UIHorizontalPicker picker(QRectF(0, 0, 300, 40), kThreeItems);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QSignalSpy changed(&picker, &UIHorizontalPicker::valueChanged);
    // The viewport is the widget that receives mouse input in a scroll area, so the swipe is sent
    // there.
    QWidget& strip = *picker.scrollView()->viewport();
    // 150 points to the left: past the middle of the second page.
    sendMouse(strip, QEvent::MouseButtonPress, QPointF(200, 20));
    // From 200 to 50 the strip is dragged by 150 points. Pages are 220 wide, so the halfway mark
    // is 110 and the nearest page is the second, at 220.
    sendMouse(strip, QEvent::MouseMove, QPointF(120, 20));
    sendMouse(strip, QEvent::MouseMove, QPointF(50, 20));
    // The selection does not change during the drag, however far it goes; only the release lets
    // the strip settle.
    QCOMPARE(picker.selectedIndex(), 0);
    sendMouse(strip, QEvent::MouseButtonRelease, QPointF(50, 20));
    // The strip may need time to come to rest, so the selection is polled. By the time it changes,
    // the scroll position must already be exactly on the page.
    QTRY_COMPARE_WITH_TIMEOUT(picker.selectedIndex(), 1, 60000);
    QCOMPARE(picker.scrollView()->horizontalScrollBar()->value(), 220);
    QCOMPARE(changed.count(), 1);

    // A press without a swipe selects nothing.
    sendMouse(strip, QEvent::MouseButtonPress, QPointF(100, 20));
    sendMouse(strip, QEvent::MouseButtonRelease, QPointF(100, 20));
    // Gives a late, wrong selection time to arrive before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(changed.count(), 1);
}

void TstFilterBars::pickerShorterItemsLeaveOnlyTheNewLabels()
{
    UIHorizontalPicker picker(QRectF(0, 0, 300, 40), kThreeItems);
    picker.setItems(QStringList{QStringLiteral("A"), QStringLiteral("B")});
    // Searches the strip itself and not just the picker's own list. The event loop does not run in
    // between, so old labels merely queued for deletion would still be found.
    const QList<UILabel*> onStrip = picker.scrollView()->widget()->findChildren<UILabel*>();
    QCOMPARE(onStrip.size(), 2);
    QStringList texts;
    for (const UILabel* label : onStrip)
        texts.append(label->text());
    // The case cares about which labels exist, not about their order among the children, so the
    // texts are sorted first.
    texts.sort();
    QCOMPARE(texts, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(picker.scrollView()->widget()->size(), QSize(440, 40));
    QCOMPARE(picker.labels().size(), 2);
}

// Only the position of a given frame is used; the size stays 300 x 80, whether a smaller or a
// larger one is asked for. An index of -1 means that nothing is highlighted.
void TstFilterBars::segmentMenuKeepsItsSize()
{
    UISegmentMenu menu(QRectF(10, 20, 50, 50));
    QCOMPARE(menu.frame(), QRectF(10, 20, 300, 80));
    menu.setFrame(QRectF(5, 6, 1000, 1000));
    QCOMPARE(menu.frame(), QRectF(5, 6, 300, 80));
    QCOMPARE(menu.highlightedIndex(), -1);
}

void TstFilterBars::segmentMenuReportsWhereTheFingerLifted_data()
{
    // The press, then every move; the finger lifts where the last move ended.
    QTest::addColumn<QList<QPointF>>("path");
    // The menu splits its 300 points into three items of 100, so x = 150 is item 1 and x = 250 is
    // item 2. Points outside 300 x 80, such as (350, 40) or (150, 85), give -1.
    QTest::addColumn<int>("tapped");
    QTest::newRow("press the second, slide to the third")
        << QList<QPointF>{{150, 40}, {250, 40}} << 2;
    QTest::newRow("press and lift on the first") << QList<QPointF>{{50, 40}} << 0;
    QTest::newRow("slide out of the menu") << QList<QPointF>{{150, 40}, {350, 40}} << -1;
    QTest::newRow("slide below the menu") << QList<QPointF>{{150, 40}, {150, 85}} << -1;
    // Leaving the menu does not end the press: coming back to (20, 70) highlights item 0 again,
    // and lifting there taps it.
    QTest::newRow("slide out and back onto the first")
        << QList<QPointF>{{150, 40}, {150, 120}, {20, 70}} << 0;
}

void TstFilterBars::segmentMenuReportsWhereTheFingerLifted()
{
    QFETCH(QList<QPointF>, path);
    QFETCH(int, tapped);
    UISegmentMenu menu(QRectF(0, 0, 300, 80));
    TapRecorder recorder;
    menu.setDelegate(&recorder);
    sendMouse(menu, QEvent::MouseButtonPress, path.first());
    // Starts at 1 because the first point was already used for the press. A path of one point is a
    // plain tap without moves.
    for (qsizetype i = 1; i < path.size(); ++i)
        sendMouse(menu, QEvent::MouseMove, path.at(i));
    // While the finger is down the item under it is highlighted.
    QCOMPARE(menu.highlightedIndex(), tapped);
    // Outside the menu there is no item to ask, so the highlight of the text is checked only for a
    // real index.
    if (tapped >= 0)
        QVERIFY(menu.itemText(tapped)->isHighlighted());
    sendMouse(menu, QEvent::MouseButtonRelease, path.last());
    // The delegate is called exactly once, with -1 when the finger lifts outside, so an
    // implementation must expect that value.
    QCOMPARE(recorder.taps, QList<int>{tapped});
    QCOMPARE(recorder.senders, QList<UISegmentMenu*>{&menu});
    // Once the finger is up, both the menu and its highlight view are back to -1.
    QCOMPARE(menu.highlightedIndex(), -1);
    QCOMPARE(menu.highlightedView()->selectedIndex(), -1);
}

// A cancelled press can arrive in two forms, as a touch cancel event or as a mouse release, and
// both must end the same way.
void TstFilterBars::segmentMenuCancelCallsNothing_data()
{
    QTest::addColumn<bool>("touchCancel");
    QTest::newRow("touch cancelled") << true;
    QTest::newRow("a scrolling view took the press over") << false;
}

void TstFilterBars::segmentMenuCancelCallsNothing()
{
    QFETCH(bool, touchCancel);
    UISegmentMenu menu(QRectF(0, 0, 300, 80));
    TapRecorder recorder;
    menu.setDelegate(&recorder);
    sendMouse(menu, QEvent::MouseButtonPress, QPointF(150, 40));
    QCOMPARE(menu.highlightedIndex(), 1);
    if (touchCancel) {
        QTouchEvent cancel(QEvent::TouchCancel, QPointingDevice::primaryPointingDevice());
        QCoreApplication::sendEvent(&menu, &cancel);
    } else {
        // A release at this far-off position is how Qt's kinetic scrolling ends a press it takes
        // over. It must be told apart from an ordinary lift outside the menu, which does call the
        // delegate with -1.
        sendMouse(menu, QEvent::MouseButtonRelease, QPointF(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX));
    }
    // The press had highlighted item 1; cancelling has to clear that too, or the item would stay
    // lit with no finger on it.
    QCOMPARE(menu.highlightedIndex(), -1);
    QVERIFY(!menu.itemText(1)->isHighlighted());
    // A release that still arrives afterwards belongs to no press.
    sendMouse(menu, QEvent::MouseButtonRelease, QPointF(150, 40));
    QVERIFY(recorder.taps.isEmpty());
}

QTEST_MAIN(TstFilterBars)
#include "tst_filterbars.moc"
