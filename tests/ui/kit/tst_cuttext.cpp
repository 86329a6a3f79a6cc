#include "ui/kit/UICustomSegmentedControl.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"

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
    QTest::newRow("caption hidden") << "Other expenses" << false << false;
}

void CutTextTest::tileKnowsWhenItsCaptionIsCut()
{
    QFETCH(QString, name);
    QFETCH(bool, shown);
    QFETCH(bool, cut);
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
    QVERIFY(control.cutText(0).isEmpty());
    QVERIFY(control.cutText(1).isEmpty());
    QCOMPARE(control.cutText(2), QStringLiteral("All: $123,456,789,012.34"));
    QVERIFY(control.cutText(3).isEmpty());

    // A total that fits once its figure is drawn a little smaller is shown whole.
    control.setItems({UICustomSegmentedControl::Item::fromTitleAndValue(
                          QStringLiteral("Assets"), QStringLiteral("$8,890,159.33")),
                      UICustomSegmentedControl::Item::fromTitleAndValue(
                          QStringLiteral("Liabilities"), QStringLiteral("-$5,299,026.44")),
                      UICustomSegmentedControl::Item::fromTitleAndValue(
                          QStringLiteral("All"), QStringLiteral("$14,189,185.77"))});
    for (int i = 0; i < 3; ++i)
        QVERIFY2(control.cutText(i).isEmpty(), qPrintable(control.cutText(i)));
}

QTEST_MAIN(CutTextTest)
#include "tst_cuttext.moc"
