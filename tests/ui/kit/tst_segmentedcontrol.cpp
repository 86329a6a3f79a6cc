/*
 * Checks a segmented control in its numbered skins and a section header with an amount and a help
 * button, through their computed rectangles, colours, selection reports and rendered pixels.
 * Selection tests feed the control by mouse press or by setSelectedIndex and watch both outlets,
 * the delegate and the valueChanged signal. Widgets are built anew for each data row and are never
 * shown; grabs, renders and simulated clicks work on them directly. The only state kept between
 * tests is the documents folder made in initTestCase, from which two header tests open a profile,
 * since an amount has no text without one.
 */
#include "foundation/RoundingMethods.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomSectionHeader.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UICustomSegmentedControlDelegate.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

const QStringList kThreeTitles{QStringLiteral("Day"), QStringLiteral("Week"),
                               QStringLiteral("Month")};

// Writes every delegate call into the same log as the control's valueChanged, with the index
// the control held at that moment.
class LoggingDelegate : public UICustomSegmentedControlDelegate
{
public:
    LoggingDelegate(const UICustomSegmentedControl& control, QStringList& log)
        : m_control(control)
        , m_log(log)
    {}

    void setSelectedIndex(int index) override
    {
        m_log.append(
            QStringLiteral("delegate %1, held %2").arg(index).arg(m_control.selectedIndex()));
    }

private:
    const UICustomSegmentedControl& m_control;
    QStringList& m_log;
};

// The QObject base makes its destruction observable, which lets the control's delegate() turn null
// once the object is gone.
class ObjectDelegate : public QObject, public UICustomSegmentedControlDelegate
{
public:
    void setSelectedIndex(int) override { ++calls; }
    int calls = 0;
};

// The control's own drawing, without any window background behind it.
QImage renderOf(QWidget& widget)
{
    // A new QImage has undefined pixels, so it is cleared first. Rendering with DrawChildren alone
    // leaves out the window background, and whatever the control does not paint keeps alpha 0.
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class TstSegmentedControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void titleFramesFollowTheSkin_data();
    void titleFramesFollowTheSkin();
    void titleAndValueShareAColumn();
    void titleColoursFollowSkinAndSelection_data();
    void titleColoursFollowSkinAndSelection();
    void selectionTellsDelegateThenValueChanged_data();
    void selectionTellsDelegateThenValueChanged();
    void destroyedDelegateIsNotCalled();
    void verticalTabsPickUpperCellUnlessSelected_data();
    void verticalTabsPickUpperCellUnlessSelected();
    void controlsWithoutSegmentsOrSkinIgnoreTouches_data();
    void controlsWithoutSegmentsOrSkinIgnoreTouches();
    void unknownSkinDrawsNothing();
    void selectionOutsideTheItemsHighlightsNothing();

    void headerTextsInsetByHeight_data();
    void headerTextsInsetByHeight();
    void headerTitleLeavesRoomForTheAmount_data();
    void headerTitleLeavesRoomForTheAmount();
    void headerAmountIsInTheDefaultCurrency();
    void headerHelpButtonSitsAtTheRightEnd();

private:
    // Made once in initTestCase and kept until the test object dies, because profiles are opened
    // from its path.
    std::unique_ptr<test::TestDocuments> m_documents;
};

void TstSegmentedControl::initTestCase()
{
    m_documents = std::make_unique<test::TestDocuments>();
    // A failure here makes QtTest skip the remaining test functions, so none of them runs with an
    // unusable folder.
    QVERIFY(m_documents->isValid());
}

void TstSegmentedControl::titleFramesFollowTheSkin_data()
{
    QTest::addColumn<int>("skin");
    QTest::addColumn<QList<double>>("xs");
    QTest::addColumn<QList<double>>("widths");
    // The frames are not an even split of 300 points. Here the titles span 3 to 101, 103 to 199
    // and 201 to 296, leaving 2 points between neighbours.
    QTest::newRow("light bar, each title 3 points further in")
        << 0 << QList<double>{3, 103, 201} << QList<double>{98, 96, 95};
    QTest::newRow("report bar like the light bar")
        << 4 << QList<double>{3, 103, 201} << QList<double>{98, 96, 95};
    QTest::newRow("balance bar inside 10-point margins")
        << 2 << QList<double>{13, 107, 198} << QList<double>{91, 90, 88};
    // The spans are 18 to 99, 100 to 197 and 201 to 281, so the middle title is the widest and the
    // gaps differ, 1 point and then 4.
    QTest::newRow("budget bar corrects its three segments")
        << 3 << QList<double>{18, 100, 201} << QList<double>{81, 97, 80};
}

void TstSegmentedControl::titleFramesFollowTheSkin()
{
    QFETCH(int, skin);
    QFETCH(QList<double>, xs);
    QFETCH(QList<double>, widths);
    UICustomSegmentedControl control(QRectF(0, 0, 300, 40));
    control.setType(skin);
    control.setItems(kThreeTitles);
    const QRectF bar = control.barRect();
    QCOMPARE(bar.width(), 300.0);
    QCOMPARE(bar.center().y(), 20.0);
    for (int i = 0; i < 3; ++i) {
        const QRectF title = control.titleRect(i);
        QCOMPARE(title.x(), xs.at(i));
        QCOMPARE(title.width(), widths.at(i));
        // Centred in the bar's height, whole points.
        QVERIFY(qAbs(title.center().y() - bar.center().y()) <= 1);
        // A whole-point y can push the title's centre slightly off the bar's centre at 20, which
        // is why the check above allows a difference of 1.
        QCOMPARE(title.y(), std::round(title.y()));
    }
}

void TstSegmentedControl::titleAndValueShareAColumn()
{
    UICustomSegmentedControl control(QRectF(0, 0, 300, 50));
    control.setType(UICustomSegmentedControl::kSkinBalance);
    control.setItems(QList<UICustomSegmentedControl::Item>{
        UICustomSegmentedControl::Item::fromTitleAndValue(QStringLiteral("Assets"),
                                                          QStringLiteral("1")),
        UICustomSegmentedControl::Item::fromTitleAndValue(QStringLiteral("Debts"),
                                                          QStringLiteral("2")),
        UICustomSegmentedControl::Item::fromTitleAndValue(QStringLiteral("All"),
                                                          QStringLiteral("3"))});
    // Items with a value get other columns than plain titles: these span 10 to 97, 99 to 200 and
    // 202 to 289. Title and value share x and width, with the title centred above the bar's middle
    // and the value below it.
    const QList<double> xs{10, 99, 202};
    const QList<double> widths{87, 101, 87};
    const QRectF bar = control.barRect();
    for (int i = 0; i < 3; ++i) {
        const QRectF title = control.titleRect(i);
        const QRectF value = control.valueRect(i);
        QCOMPARE(title.x(), xs.at(i));
        QCOMPARE(title.width(), widths.at(i));
        QCOMPARE(value.x(), title.x());
        QCOMPARE(value.width(), title.width());
        QVERIFY(title.center().y() < bar.center().y());
        QVERIFY(value.center().y() > bar.center().y());
    }
    QCOMPARE(control.titleColor(0), QColor(Qt::black));
}

void TstSegmentedControl::titleColoursFollowSkinAndSelection_data()
{
    QTest::addColumn<int>("skin");
    QTest::addColumn<bool>("darkText");
    QTest::addColumn<QColor>("selected");
    QTest::addColumn<QColor>("other");
    const QColor light = UIConfiguration::systemWhiteColor();
    QTest::newRow("light bar") << 0 << false << light << light;
    // Only dark text tells the selected title (40) from the others (60). The light bar without it
    // uses one colour for all titles, and the budget bar is black even though the flag is off.
    QTest::newRow("light bar, dark text") << 0 << true << QColor(40, 40, 40) << QColor(60, 60, 60);
    QTest::newRow("report bar, dark text") << 4 << true << QColor(40, 40, 40) << QColor(60, 60, 60);
    QTest::newRow("budget bar") << 3 << false << QColor(Qt::black) << QColor(Qt::black);
}

void TstSegmentedControl::titleColoursFollowSkinAndSelection()
{
    QFETCH(int, skin);
    QFETCH(bool, darkText);
    QFETCH(QColor, selected);
    QFETCH(QColor, other);
    UICustomSegmentedControl control(QRectF(0, 0, 300, 40));
    control.setType(skin);
    control.setDarkText(darkText);
    control.setItems(kThreeTitles);
    control.setSelectedIndex(1);
    QCOMPARE(control.titleColor(1), selected);
    QCOMPARE(control.titleColor(0), other);
    QCOMPARE(control.titleColor(2), other);
}

void TstSegmentedControl::selectionTellsDelegateThenValueChanged_data()
{
    QTest::addColumn<int>("initial");
    // A press at this x (in a 300-point bar of three segments), or -1 for setSelectedIndex.
    QTest::addColumn<int>("pressX");
    QTest::addColumn<int>("setIndex");
    QTest::addColumn<QStringList>("expected");
    // The delegate is called while the control still holds the old index, and valueChanged follows
    // once the new one is stored. Moving from 0 to 1 therefore logs "held 0" first and "held 1"
    // second.
    const QStringList toOne{QStringLiteral("delegate 1, held 0"),
                            QStringLiteral("valueChanged 1, held 1")};
    QTest::newRow("press on another segment") << 0 << 150 << 0 << toOne;
    QTest::newRow("press on the selected segment") << 1 << 150 << 0 << QStringList();
    QTest::newRow("owner sets another index") << 0 << -1 << 1 << toOne;
    // Setting an index reports it even when nothing changes, unlike a press on the selected
    // segment, which stays silent. An owner that sets the index from inside its own handler would
    // be called again.
    QTest::newRow("owner sets the selected index again")
        << 1 << -1 << 1
        << QStringList{QStringLiteral("delegate 1, held 1"),
                       QStringLiteral("valueChanged 1, held 1")};
    // The index is not clamped to the three items: 5 is reported and stored as it is.
    QTest::newRow("owner sets an index outside the items")
        << 0 << -1 << 5
        << QStringList{QStringLiteral("delegate 5, held 0"),
                       QStringLiteral("valueChanged 5, held 5")};
}

void TstSegmentedControl::selectionTellsDelegateThenValueChanged()
{
    QFETCH(int, initial);
    QFETCH(int, pressX);
    QFETCH(int, setIndex);
    QFETCH(QStringList, expected);
    UICustomSegmentedControl control(QRectF(0, 0, 300, 40));
    control.setItems(kThreeTitles);
    control.setSelectedIndex(initial);
    QStringList log;
    LoggingDelegate delegate(control, log);
    // Delegate and signal are attached only after the initial index is set, since that call would
    // otherwise add its own entries to the log.
    control.setDelegate(&delegate);
    connect(&control, &UICustomSegmentedControl::valueChanged, &control, [&](int index) {
        log.append(
            QStringLiteral("valueChanged %1, held %2").arg(index).arg(control.selectedIndex()));
    });
    if (pressX >= 0)
        QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(pressX, 20));
    else
        control.setSelectedIndex(setIndex);
    QCOMPARE(log, expected);
}

void TstSegmentedControl::destroyedDelegateIsNotCalled()
{
    UICustomSegmentedControl control(QRectF(0, 0, 300, 40));
    control.setItems(kThreeTitles);
    auto delegate = std::make_unique<ObjectDelegate>();
    control.setDelegate(delegate.get());
    control.setSelectedIndex(1);
    QCOMPARE(delegate->calls, 1);
    delegate.reset();
    // Deleting the delegate clears the control's pointer to it. The next selection must still
    // reach valueChanged, so a lost delegate does not block the signal.
    QCOMPARE(control.delegate(), nullptr);
    QSignalSpy changed(&control, &UICustomSegmentedControl::valueChanged);
    control.setSelectedIndex(2);
    QCOMPARE(changed.count(), 1);
}

void TstSegmentedControl::verticalTabsPickUpperCellUnlessSelected_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("expected");
    QTest::newRow("first tab selected: the overlap goes to the second") << 0 << 1;
    QTest::newRow("nothing selected: the overlap goes to the first") << -1 << 0;
    QTest::newRow("second tab selected: the overlap goes to the first") << 1 << 0;
}

void TstSegmentedControl::verticalTabsPickUpperCellUnlessSelected()
{
    QFETCH(int, selected);
    QFETCH(int, expected);
    UICustomSegmentedControl control(QRectF(0, 0, 60, 300));
    control.setType(UICustomSegmentedControl::kSkinVerticalTabs);
    // Icon positions step by 90 points while the pixmap is 95 high, so neighbouring tabs overlap
    // by 5. The press at y 92 lies in both the first tab (0 to 95) and the second (90 to 185). The
    // upper one wins unless it is already selected, in which case the press passes to the lower
    // one.
    QPixmap tab(52, 95);
    tab.fill(Qt::gray);
    const auto item = UICustomSegmentedControl::Item::fromTab(tab, tab);
    control.setItems(QList<UICustomSegmentedControl::Item>{item, item, item});
    control.setSelectedIndex(selected);
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(20, 92));
    QCOMPARE(control.selectedIndex(), expected);
    // The selected tab's icon stands 5 points further right than the others.
    QCOMPARE(control.tabIconRect(expected), QRectF(11, 90 * expected + 30, 30, 30));
    // No row selects the third tab, so its icon stays at the unselected x of 6, at y 2 * 90 + 30 =
    // 210.
    QCOMPARE(control.tabIconRect(2), QRectF(6, 210, 30, 30));
}

void TstSegmentedControl::controlsWithoutSegmentsOrSkinIgnoreTouches_data()
{
    QTest::addColumn<int>("skin");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("unknown skin") << 7 << kThreeTitles;
    QTest::newRow("no segments") << 0 << QStringList();
    QTest::newRow("vertical tabs without segments") << 1 << QStringList();
}

void TstSegmentedControl::controlsWithoutSegmentsOrSkinIgnoreTouches()
{
    QFETCH(int, skin);
    QFETCH(QStringList, titles);
    UICustomSegmentedControl control(QRectF(0, 0, 300, 40));
    control.setType(skin);
    control.setItems(titles);
    QSignalSpy changed(&control, &UICustomSegmentedControl::valueChanged);
    // One press lands mid-bar and one near the top left corner, where a first segment or tab would
    // lie. The index must stay at -1, its value before any selection.
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(150, 20));
    QTest::mouseClick(&control, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(control.selectedIndex(), -1);
    QCOMPARE(changed.count(), 0);
}

void TstSegmentedControl::unknownSkinDrawsNothing()
{
    UICustomSegmentedControl control(QRectF(0, 0, 300, 40));
    control.setType(7);
    control.setItems(kThreeTitles);
    // A valid selection is made so that a highlight would show up too if this skin drew one.
    control.setSelectedIndex(1);
    QVERIFY(control.barRect().isEmpty());
    QVERIFY(control.titleRect(0).isEmpty());
    const QImage image = renderOf(control);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(qAlpha(image.pixel(x, y)), 0);
    }
}

void TstSegmentedControl::selectionOutsideTheItemsHighlightsNothing()
{
    UICustomSegmentedControl control(QRectF(0, 0, 300, 40));
    control.setType(UICustomSegmentedControl::kSkinReport);
    control.setDarkText(true);
    control.setItems(kThreeTitles);
    control.setSelectedIndex(-1);
    // Three states are rendered in turn: none selected, the second selected, and an index past the
    // end. The last must match the first pixel for pixel, although the control does hold 5. The
    // closing check that the highlighted picture differs proves the comparison can notice a
    // highlight at all.
    const QImage plain = renderOf(control);
    control.setSelectedIndex(1);
    const QImage highlighted = renderOf(control);
    control.setSelectedIndex(5);
    QCOMPARE(control.selectedIndex(), 5);
    QVERIFY(control.selectedColumnRect().isEmpty());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(control.titleColor(i), QColor(60, 60, 60));
    QCOMPARE(renderOf(control), plain);
    QVERIFY(highlighted != plain);
}

void TstSegmentedControl::headerTextsInsetByHeight_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("inset");
    QTest::newRow("30 high") << 30.0 << 11.0;
    // The inset switches between 25 and 26 points of height. At 26 the text keeps 26 - 2 * 11 = 4
    // points, at 25 it keeps 25 - 2 * 2 = 21.
    QTest::newRow("26 high") << 26.0 << 11.0;
    QTest::newRow("25 high") << 25.0 << 2.0;
}

void TstSegmentedControl::headerTextsInsetByHeight()
{
    QFETCH(double, height);
    QFETCH(double, inset);
    UICustomSectionHeader header(QRectF(0, 0, 320, height));
    QCOMPARE(header.verticalInset(), inset);
    QCOMPARE(header.titleRect().top(), inset);
    QCOMPARE(header.titleRect().bottom(), height - inset);
    QCOMPARE(header.amountRect(), QRectF(5, inset, 310, height - 2 * inset));
}

void TstSegmentedControl::headerTitleLeavesRoomForTheAmount_data()
{
    QTest::addColumn<bool>("showSum");
    QTest::addColumn<bool>("showHelp");
    QTest::newRow("amount shown") << true << false;
    // The expected title edge is the same as with the amount shown: hiding the sum does not give
    // its room to the title.
    QTest::newRow("amount hidden") << false << false;
    QTest::newRow("amount and help button shown") << true << true;
}

void TstSegmentedControl::headerTitleLeavesRoomForTheAmount()
{
    QFETCH(bool, showSum);
    QFETCH(bool, showHelp);
    // The profile has to stay open to the end of the test, as the amount text is empty without it
    // and its width would then be 0.
    test::ScopedOpenProfile open(std::make_shared<test::TestProfile>(m_documents->path()));
    UICustomSectionHeader header(QRectF(0, 0, 320, 30));
    header.setText(QStringLiteral("Cash and cards"));
    header.setSum(1234.5);
    header.setShowSum(showSum);
    header.helpButton()->setVisible(showHelp);
    const double amountWidth =
        QFontMetricsF(KitDrawing::boldSystemFont(14)).horizontalAdvance(header.amountText());
    QVERIFY(amountWidth > 0);
    // A visible help button takes 30 points off the right end, so the amount ends at 285 instead
    // of 315. The title ends a further 5 points before the amount's text.
    const double help = showHelp ? 30 : 0;
    QCOMPARE(header.titleRect().left(), 5.0);
    QCOMPARE(header.titleRect().right(), 320 - 5 - amountWidth - 5 - help);
    QCOMPARE(header.amountRect().right(), 320 - 5 - help);
}

void TstSegmentedControl::headerAmountIsInTheDefaultCurrency()
{
    UICustomSectionHeader header(QRectF(0, 0, 320, 30));
    header.setSum(1234.5);
    // No profile open: nothing to format with, and nothing breaks.
    QCOMPARE(header.amountText(), QString());
    QVERIFY(!header.grab().isNull());

    // The sum is not set again after the profile opens, so the text cannot be fixed at the time of
    // setSum.
    test::ScopedOpenProfile open(std::make_shared<test::TestProfile>(m_documents->path()));
    QCOMPARE(header.amountText(),
             RoundingMethods::bankingRoundingString(1234.5, QStringLiteral("$")));
    QVERIFY(header.amountText().contains(QLatin1Char('$')));
}

void TstSegmentedControl::headerHelpButtonSitsAtTheRightEnd()
{
    UICustomSectionHeader header(QRectF(0, 0, 320, 30));
    // isHidden() reads the button's own flag; isVisible() would be false in any case, because the
    // header itself is not shown.
    QVERIFY(header.helpButton()->isHidden());
    QCOMPARE(QRectF(header.helpButton()->geometry()), QRectF(290, -2, 30, 30));
    // A new frame must move the button as well: its x is the width less 30, going from 290 to 370,
    // while y stays at -2.
    header.setFrame(QRectF(0, 0, 400, 30));
    QCOMPARE(QRectF(header.helpButton()->geometry()), QRectF(370, -2, 30, 30));
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TstSegmentedControl)
#include "tst_segmentedcontrol.moc"
