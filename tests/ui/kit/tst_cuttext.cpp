/*
 * Gives labels, image tiles, segments and buttons too much or just enough text for their size and
 * asks each whether it had to cut it. Labels and buttons are also checked for the step before
 * cutting: the font shrinks down to the smallest readable size, and text is cut only when that is
 * still too wide. Fonts differ between machines, so most sizes are either far too small or
 * generous, or are measured from the font in use.
 */
#include "foundation/Legibility.h"
#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>

using namespace dorvask;

// A name longer than its room is cut short on screen; the control then knows it is cut, so the
// whole name shows as its tooltip, and a name that fits is never doubled by one.
class CutTextTest : public QObject
{
    Q_OBJECT

private slots:
    void labelKnowsWhenItsTextIsCut_data();
    void labelKnowsWhenItsTextIsCut();
    void tileKnowsWhenItsCaptionIsCut_data();
    void tileKnowsWhenItsCaptionIsCut();
    void segmentShowsItsWholeTitleAndValueWhenCut();
    void labelsAndButtonsShrinkBeforeTheyCut_data();
    void labelsAndButtonsShrinkBeforeTheyCut();
};

void CutTextTest::labelKnowsWhenItsTextIsCut_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<bool>("cut");

    QTest::newRow("one line with room") << 400 << false << false;
    QTest::newRow("one line too narrow") << 40 << false << true;
    QTest::newRow("wrapped with room") << 400 << true << false;
    QTest::newRow("wrapped past its height") << 40 << true << true;
}

void CutTextTest::labelKnowsWhenItsTextIsCut()
{
    QFETCH(int, width);
    QFETCH(bool, wrapped);
    QFETCH(bool, cut);
    UILabel label(QStringLiteral("Other expenses of the household"));
    label.setWordWrap(wrapped);
    // The height holds one line and 4 pixels more, so wrapped text at width 40 runs out of height
    // rather than width, while 400 leaves it room.
    label.resize(width, label.fontMetrics().height() + 4);
    QCOMPARE(label.isTextCut(), cut);
}

void CutTextTest::tileKnowsWhenItsCaptionIsCut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("cut");

    QTest::newRow("short name") << "Car" << true << false;
    QTest::newRow("long name") << "Other expenses" << true << true;
    // A caption that is not shown cannot be cut, although the same name is too long when it is
    // visible.
    QTest::newRow("caption hidden") << "Other expenses" << false << false;
}

void CutTextTest::tileKnowsWhenItsCaptionIsCut()
{
    QFETCH(QString, name);
    QFETCH(bool, shown);
    QFETCH(bool, cut);
    // The 60 wide tile is the only limit on the caption, so the name and the show flag alone
    // decide the result.
    UIImageButton tile(QRectF(0, 0, 60, 60));
    tile.setText(name);
    tile.setShowText(shown);
    QCOMPARE(tile.isCaptionCut(), cut);
}

void CutTextTest::segmentShowsItsWholeTitleAndValueWhenCut()
{
    UICustomSegmentedControl control(QRectF(0, 0, 305, 63));
    control.setType(UICustomSegmentedControl::kSkinBalance);
    control.setItems({UICustomSegmentedControl::Item::fromTitleAndValue(QStringLiteral("Assets"),
                                                                        QStringLiteral("$5.00")),
                      UICustomSegmentedControl::Item::fromTitleAndValue(
                          QStringLiteral("Liabilities"), QStringLiteral("$0.00")),
                      UICustomSegmentedControl::Item::fromTitleAndValue(
                          QStringLiteral("All"), QStringLiteral("$123,456,789,012.34"))});
    // An empty answer means the segment shows everything; otherwise the whole title and value come
    // back joined by a colon, ready for a tooltip.
    QVERIFY(control.cutText(0).isEmpty());
    QVERIFY(control.cutText(1).isEmpty());
    QCOMPARE(control.cutText(2), QStringLiteral("All: $123,456,789,012.34"));
    // There are three items, 0 to 2, so index 3 is past the end and must give an empty text
    // instead of failing.
    QVERIFY(control.cutText(3).isEmpty());

    // A total that fits once its figure is drawn a little smaller is shown whole.
    control.setItems({UICustomSegmentedControl::Item::fromTitleAndValue(
                          QStringLiteral("Assets"), QStringLiteral("$8,890,159.33")),
                      UICustomSegmentedControl::Item::fromTitleAndValue(
                          QStringLiteral("Liabilities"), QStringLiteral("-$5,299,026.44")),
                      UICustomSegmentedControl::Item::fromTitleAndValue(
                          QStringLiteral("All"), QStringLiteral("$14,189,185.77"))});
    // A failure prints the text that was cut, which names the segment concerned.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(control.cutText(i).isEmpty(), qPrintable(control.cutText(i)));
}

void CutTextTest::labelsAndButtonsShrinkBeforeTheyCut_data()
{
    // One flag picks the widget, so labels and buttons are held to the same rule by the same
    // steps.
    QTest::addColumn<bool>("button");
    QTest::newRow("label") << false;
    QTest::newRow("button") << true;
}

void CutTextTest::labelsAndButtonsShrinkBeforeTheyCut()
{
    QFETCH(bool, button);
    // A single long word offers no space to break at, so it can only be shrunk or cut.
    const QString text = QStringLiteral("Verbindlichkeiten");
    QFont font = QApplication::font();
    // Set in pixels because pixelSize() answers -1 for a font sized in points, and the checks
    // below compare pixel sizes.
    font.setPixelSize(24);
    // The text's width at the full 24 pixels; the narrower width below is taken from it, so the
    // test does not depend on the installed font.
    const double whole = QFontMetricsF(font).horizontalAdvance(text);
    UILabel label(text);
    UIThemeButton themed;
    themed.setText(text);
    // The two branches have unrelated pointer types, so one is cast to QWidget* to give the
    // expression a common type.
    QWidget* widget = button ? static_cast<QWidget*>(&themed) : &label;
    widget->setFont(font);
    // Read through lambdas so that each check asks the widget again after a resize.
    const auto shown = [&] {
        return button ? themed.shownTitleFont().pixelSize() : label.effectiveFont().pixelSize();
    };
    const auto cut = [&] { return button ? themed.isTitleCut() : label.isTextCut(); };

    // A little short of room: a smaller font, the whole text.
    widget->resize(int(whole * 0.85), 40);
    QVERIFY2(shown() < 24, qPrintable(QString::number(shown())));
    QVERIFY(!cut());
    // Far too short: the desktop's small font, and only then cut (with the whole as tooltip).
    widget->resize(30, 40);
    // The size must equal the lower limit exactly: smaller would be unreadable, larger would mean
    // the text was cut before shrinking was used up.
    QCOMPARE(shown(), legibility::smallestPixelSize());
    QVERIFY(cut());
}

QTEST_MAIN(CutTextTest)
#include "tst_cuttext.moc"
