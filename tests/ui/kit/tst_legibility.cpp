/*
 * Checks that text stays readable: the contrast ratio of two colours, the smallest font size
 * derived from the application font, and the fonts that theme, labels and buttons really use. The
 * first tests compare plain functions and fonts with tables of worked numbers. The last two show a
 * beige page and ask a probe which texts were drawn on it, at what size and on what background.
 * The last of them tests the probe itself, on which the one before relies.
 */
#include "foundation/Legibility.h"
#include "support/TextProbe.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QPainter>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

const QColor kBeige(224, 203, 172);

// Draws a word with its painter scaled, as charts draw their captions.
class ScaledCaption : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // At half scale the 16 pixel font comes out 8 pixels high, and the baseline point (10, 30)
    // lands at (5, 15) of the widget.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.scale(0.5, 0.5);
        QFont font = painter.font();
        font.setPixelSize(16);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(10, 30), QStringLiteral("scaled"));
    }
};

// A beige page as the program's backgrounds are.
std::unique_ptr<QWidget> beigePage()
{
    auto page = std::make_unique<QWidget>();
    page->resize(400, 300);
    // Without this a child widget would not paint the palette's Window colour; with it the fill is
    // stated outright for the page.
    page->setAutoFillBackground(true);
    QPalette colours = page->palette();
    colours.setColor(QPalette::Window, kBeige);
    page->setPalette(colours);
    return page;
}

// The page owns the label, so the pointer returned is good for as long as the page lives.
UILabel* labelOn(QWidget* page, const QString& text, const QColor& colour, const QRect& place)
{
    auto* label = new UILabel(text, page);
    label->setTextColor(colour);
    label->setFont(UIConfiguration::systemFontOfSize(15));
    label->setGeometry(place);
    return label;
}

// Gives the first text that matches exactly, or null when it was not drawn. The pointer leads into
// the list passed in, so that list must outlive it unchanged.
const test::DrawnText* drawn(const QList<test::DrawnText>& texts, const QString& text)
{
    for (const test::DrawnText& found : texts) {
        if (found.text == text)
            return &found;
    }
    return nullptr;
}

} // namespace

class TstLegibility : public QObject
{
    Q_OBJECT

private slots:
    void contrastFollowsLuminance_data();
    void contrastFollowsLuminance();
    void smallestFontIsTwoPointsUnderTheApplicationFont_data();
    void smallestFontIsTwoPointsUnderTheApplicationFont();
    void themeFontsNeverGoUnderTheFloor_data();
    void themeFontsNeverGoUnderTheFloor();
    void shrinkingLabelsAndButtonsStopAtTheFloor();
    void probeMeasuresTextAgainstWhatItIsDrawnOn();
};

void TstLegibility::contrastFollowsLuminance_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("ratio");
    // The ratio is (lighter + 0.05) / (darker + 0.05) of the luminances, so black on white gives
    // 1.05 / 0.05 = 21, the largest there is.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("order does not matter") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("same colour") << QColor(120, 30, 200) << QColor(120, 30, 200) << 1.0;
    QTest::newRow("grey 118 on white, just readable")
        << QColor(118, 118, 118) << QColor(Qt::white) << 4.54;
    QTest::newRow("grey 119 on white, just not")
        << QColor(119, 119, 119) << QColor(Qt::white) << 4.48;
    // Alpha 128 leaves 127 of white's 255, so the text counts as grey 127, about 4.0 against
    // white.
    QTest::newRow("half-clear black is blended onto white")
        << QColor(0, 0, 0, 128) << QColor(Qt::white) << 4.0;
    QTest::newRow("clear text is the background") << QColor(0, 0, 0, 0) << QColor(Qt::white) << 1.0;
    QTest::newRow("cream on beige") << QColor(247, 238, 207) << kBeige << 1.36;
}

void TstLegibility::contrastFollowsLuminance()
{
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    QFETCH(double, ratio);
    QVERIFY2(qAbs(legibility::contrastRatio(text, background) - ratio) < 0.01,
             qPrintable(QString::number(legibility::contrastRatio(text, background))));
    // Readable starts at 4.5. The two greys, at 4.54 and 4.48, are further from it than the 0.01
    // allowed above, so rounding in the table cannot change the side.
    QCOMPARE(legibility::isReadable(text, background), ratio >= 4.5);
}

void TstLegibility::smallestFontIsTwoPointsUnderTheApplicationFont_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<double>("smallest");
    QFont points;
    points.setPointSizeF(12);
    QFont small;
    small.setPointSizeF(9);
    QFont pixels;
    pixels.setPixelSize(16);
    QTest::newRow("12 pt gives 10 pt") << points << 96.0 << 10.0;
    // Two under 9 would be 7, which is raised to 8.
    QTest::newRow("9 pt gives the 8 pt least") << small << 96.0 << 8.0;
    // Pixels become points by 72 / dpi: 16 * 72 / 96 = 12, and two less is 10.
    QTest::newRow("16 px at 96 dpi is 12 pt") << pixels << 96.0 << 10.0;
    // 16 * 72 / 192 = 6, and two less would be 4, so the least of 8 holds.
    QTest::newRow("16 px at 192 dpi is 6 pt") << pixels << 192.0 << 8.0;
}

void TstLegibility::smallestFontIsTwoPointsUnderTheApplicationFont()
{
    QFETCH(QFont, font);
    QFETCH(double, dpi);
    QFETCH(double, smallest);
    QCOMPARE(legibility::smallestPointSize(font, dpi), smallest);
}

void TstLegibility::themeFontsNeverGoUnderTheFloor_data()
{
    // Each row holds a finished font and the pixel size it was asked for, so the test can tell a
    // raised size from one left alone.
    QTest::addColumn<QFont>("font");
    QTest::addColumn<int>("asked");
    QTest::newRow("chart captions") << UIConfiguration::textFont() << 7;
    QTest::newRow("small system font") << UIConfiguration::systemFontOfSize(9) << 9;
    QTest::newRow("small bold font") << UIConfiguration::boldSystemFontOfSize(6) << 6;
    QTest::newRow("drawn controls") << KitDrawing::systemFont(10) << 10;
    QTest::newRow("large sizes stay") << UIConfiguration::systemFontOfSize(22) << 22;
}

void TstLegibility::themeFontsNeverGoUnderTheFloor()
{
    QFETCH(QFont, font);
    QFETCH(int, asked);
    QCOMPARE(font.pixelSize(), std::max(asked, legibility::smallestPixelSize()));
    // The small allowance takes up rounding in the change from pixels to points.
    QVERIFY(legibility::pointSizeOf(font, legibility::screenDpi()) >=
            legibility::smallestPointSize() - 0.01);
}

// Pushes both ways of getting tiny text: a label told it may shrink to 4 in far too little room,
// and a button given a 6 pixel font outright.
void TstLegibility::shrinkingLabelsAndButtonsStopAtTheFloor()
{
    const std::unique_ptr<QWidget> page = beigePage();
    UILabel* label = labelOn(page.get(), QStringLiteral("A caption far too long for its room"),
                             Qt::black, QRect(10, 10, 60, 20));
    label->setMinimumFontSize(4);
    QFont tiny = label->font();
    tiny.setPixelSize(6);
    auto* button = new UIThemeButton(page.get());
    button->setText(QStringLiteral("Tiny"));
    button->setFont(tiny);
    button->setTitleColor(UIThemeButton::State::Normal, Qt::black);
    button->setGeometry(10, 50, 100, 30);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));

    // The room is so narrow that the label shrinks as far as it may, so it must end exactly on the
    // floor and not at the 4 it was given.
    QCOMPARE(label->effectiveFont().pixelSize(), legibility::smallestPixelSize());
    const QList<test::DrawnText> texts = test::drawnTexts(page.get());
    QVERIFY(!texts.isEmpty());
    for (const test::DrawnText& text : texts)
        QVERIFY2(text.pointSize >= legibility::smallestPointSize() - 0.01,
                 qPrintable(QStringLiteral("%1 at %2 pt").arg(text.text).arg(text.pointSize)));
}

void TstLegibility::probeMeasuresTextAgainstWhatItIsDrawnOn()
{
    const std::unique_ptr<QWidget> page = beigePage();
    labelOn(page.get(), QStringLiteral("dark"), QColor(60, 30, 3), QRect(10, 10, 100, 24));
    labelOn(page.get(), QStringLiteral("cream"), QColor(247, 238, 207), QRect(10, 40, 100, 24));
    UILabel* boxed =
        labelOn(page.get(), QStringLiteral("boxed"), Qt::white, QRect(10, 70, 100, 24));
    boxed->setBackgroundColor(QColor(40, 40, 40));
    labelOn(page.get(), QStringLiteral("hidden"), Qt::black, QRect(10, 100, 100, 24));
    // Made after the labels, so it is stacked above them and hides the word.
    auto* cover = new QWidget(page.get());
    cover->setAutoFillBackground(true);
    // Over the word, not the whole label: the label is still painted, and painted over.
    cover->setGeometry(0, 95, 70, 40);
    auto* caption = new ScaledCaption(page.get());
    caption->setGeometry(200, 10, 150, 40);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));

    const QList<test::DrawnText> texts = test::drawnTexts(page.get());
    const test::DrawnText* dark = drawn(texts, QStringLiteral("dark"));
    const test::DrawnText* cream = drawn(texts, QStringLiteral("cream"));
    const test::DrawnText* onBox = drawn(texts, QStringLiteral("boxed"));
    const test::DrawnText* hidden = drawn(texts, QStringLiteral("hidden"));
    const test::DrawnText* scaled = drawn(texts, QStringLiteral("scaled"));
    // The covered word is left out here, since it may rightly be missing from the list.
    QVERIFY(dark && cream && onBox && scaled);

    QVERIFY2(dark->contrast > 9, qPrintable(QString::number(dark->contrast)));
    QCOMPARE(dark->background, kBeige);
    QVERIFY2(cream->contrast < 1.4, qPrintable(QString::number(cream->contrast)));
    // A label's own fill is what its text stands on.
    QVERIFY2(onBox->contrast > 12, qPrintable(QString::number(onBox->contrast)));
    QVERIFY(!dark->covered);
    // Under an opaque sibling the words are clipped away or painted over: never counted.
    QVERIFY(hidden == nullptr || hidden->covered);
    // The point (20, 20) lies inside the first label, so the probe must name that label as the one
    // that drew the word.
    QCOMPARE(dark->widget.data(), page->childAt(20, 20));
    QCOMPARE(dark->rect.top() >= 10 && dark->rect.bottom() < 34, true);
    // 16 pixels drawn at half scale are 8 pixels on the screen.
    QCOMPARE(scaled->pixelSize, 8.0);
    // The caption starts at 200 on the page, so the rectangle must be in page coordinates, not the
    // caption's own.
    QVERIFY(scaled->rect.left() >= 200);
}

QTEST_MAIN(TstLegibility)
#include "tst_legibility.moc"
