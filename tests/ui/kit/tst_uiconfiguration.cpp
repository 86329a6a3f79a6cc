/*
 * Runs a Qt Test suite over the factories and size rules of UIConfiguration and the picture lookup
 * and slicing of KitImages. Most checks are tables: a slot ending in _data adds named rows, and
 * the slot of the same name without the suffix runs once per row, reading the columns back with
 * QFETCH. Expected values are written out as plain numbers, so a change to a colour, width, inset
 * or picture name has to be repeated here. The factories return raw pointers, which the tests hand
 * to a unique_ptr or to a parent widget.
 */
#include "foundation/Legibility.h"
#include "foundation/Strings.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"

#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

using State = UIThemeButton::State;

// Channels on the 0-255 scale, fractions kept, so palettes can be checked to half a step.
struct Channels
{
    double red;
    double green;
    double blue;
};

// Reads the float channels because red(), green() and blue() would round to whole steps. The
// contrast palette expects values such as 16.4, which that rounding would hide.
Channels channelsOf(const QColor& color)
{
    return {color.redF() * 255.0, color.greenF() * 255.0, color.blueF() * 255.0};
}

// Each channel may be off by half a step of 255 on its own; the differences are not added up.
// Alpha is ignored here, so the palette tests compare it separately.
bool near(const QColor& color, const Channels& expected)
{
    const Channels actual = channelsOf(color);
    return qAbs(actual.red - expected.red) <= 0.5 && qAbs(actual.green - expected.green) <= 0.5 &&
           qAbs(actual.blue - expected.blue) <= 0.5;
}

// Builds the text shown when a colour check fails. It prints two decimals, finer than the
// half-step tolerance, so a near miss can be told from a wrong colour.
QString describe(const QColor& color)
{
    const Channels c = channelsOf(color);
    return QStringLiteral("(%1, %2, %3, alpha %4)")
        .arg(c.red, 0, 'f', 2)
        .arg(c.green, 0, 'f', 2)
        .arg(c.blue, 0, 'f', 2)
        .arg(color.alphaF());
}

// Gives null when the item's view is not a UIThemeButton, which is why several tests verify the
// result before using it. The item keeps ownership: the pointer is valid for as long as the item
// lives.
UIThemeButton* themeButton(UIBarButtonItem* item)
{
    return qobject_cast<UIThemeButton*>(item->customView());
}

} // namespace

// Test tables store their cells by metatype, so Channels is declared as one before the first
// addColumn<Channels>. The macro has to stand at global scope, after the unnamed namespace is
// closed.
Q_DECLARE_METATYPE(Channels)

class TstUiConfiguration : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots through the meta-object and pairs them by name. Renaming a test
    // without its _data slot leaves it with no table, and its QFETCH calls then fail.
    void reportPaletteDarkensEachRoundAndStopsAtBlack_data();
    void reportPaletteDarkensEachRoundAndStopsAtBlack();
    void contrastPaletteHasNineTurnedColours_data();
    void contrastPaletteHasNineTurnedColours();
    void lightColorHalvesSaturationAndAlpha();
    void popoverRectMovesLeftAndTakesOrientationWidth_data();
    void popoverRectMovesLeftAndTakesOrientationWidth();
    void fontsHaveExactPixelSizes_data();
    void fontsHaveExactPixelSizes();

    void barTextItemWidthFollowsTitle_data();
    void barTextItemWidthFollowsTitle();
    void buttonItemWidthFollowsTitle_data();
    void buttonItemWidthFollowsTitle();
    void textButtonsAreSizedByTheirTitles();
    void backTextItemUsesBackPicturesAndWiderInset();
    void buttonWithFramePicksPictureByWidth_data();
    void buttonWithFramePicksPictureByWidth();
    void pictureButtonsUseTheirPictures_data();
    void pictureButtonsUseTheirPictures();
    void barItemForwardsItsButtonClick();

    void sectionHeadersInsetTheirTitle_data();
    void sectionHeadersInsetTheirTitle();
    void noDataLabelSitsAboveTheMiddleAndFollowsResizes();

    void everyThemePictureIsBuiltIn_data();
    void everyThemePictureIsBuiltIn();
    void unknownOrUnsafeNamesGiveThePlaceholder();
    void stretchKeepsTheCaps_data();
    void stretchKeepsTheCaps();
};

// The base palette has eight colours, and each further round of eight takes 10 off every channel,
// stopping at 0. Index 17 is base colour 1 in round 17 / 8 = 2, so it is 20 darker than index 1.
void TstUiConfiguration::reportPaletteDarkensEachRoundAndStopsAtBlack_data()
{
    // The column type must be the very type QFETCH asks for, hence the U suffix on the indexes
    // below.
    QTest::addColumn<uint>("index");
    QTest::addColumn<Channels>("expected");
    QTest::newRow("last base colour") << 7U << Channels{201, 208, 68};
    QTest::newRow("second round starts 10 darker") << 8U << Channels{185, 61, 41};
    QTest::newRow("third round is 20 darker") << 16U << Channels{175, 51, 31};
    QTest::newRow("third round, base 1") << 17U << Channels{212, 104, 38};
    // Round 56 / 8 = 7 takes 70 off. Index 8, one round down, is (185, 61, 41), so the base is
    // (195, 71, 51) and the result is 125, 1 and -19, the last held at 0.
    QTest::newRow("blue bottoms out first") << 56U << Channels{125, 1, 0};
    // Round 240 / 8 = 30 takes off 300, more than any channel can hold.
    QTest::newRow("far rounds are black") << 240U << Channels{0, 0, 0};
    // Guards against wrap-around. The round is 536870911, and ten times that no longer fits in 32
    // unsigned bits, so a careless product could come out small and give a colour that is not
    // black.
    QTest::newRow("largest index") << 0xFFFFFFFFU << Channels{0, 0, 0};
}

void TstUiConfiguration::reportPaletteDarkensEachRoundAndStopsAtBlack()
{
    QFETCH(uint, index);
    QFETCH(Channels, expected);
    const QColor color = UIConfiguration::reportItemColorAtIndex(index);
    // An out-of-range channel makes QColor invalid, and an invalid colour reads as black. Without
    // this check the rows that expect black could pass for the wrong reason.
    QVERIFY2(color.isValid(), qPrintable(describe(color)));
    QVERIFY2(near(color, expected), qPrintable(describe(color)));
    QCOMPARE(color.alphaF(), 1.0F);
}

// This palette repeats after nine colours, not eight, with the same 10 per round. Index 9 is index
// 0 one round on: 212 - 10 = 202, 16.4 - 10 = 6.4, and 8.5 - 10 held at 0.
void TstUiConfiguration::contrastPaletteHasNineTurnedColours_data()
{
    QTest::addColumn<uint>("index");
    QTest::addColumn<Channels>("expected");
    QTest::newRow("red turned and richer") << 0U << Channels{212, 16.4, 8.5};
    // Here one channel is already at 0, the limit of saturation. Pushing saturation past 1 would
    // give an invalid QColor, so these two rows show that the result stays in range.
    QTest::newRow("saturated green stays valid") << 1U << Channels{23, 115, 0};
    QTest::newRow("saturated blue stays valid") << 2U << Channels{0, 183.1, 242};
    QTest::newRow("ninth colour is the last base colour") << 8U << Channels{208, 199.5, 54};
    QTest::newRow("second round after nine, blue clamped") << 9U << Channels{202, 6.4, 0};
    // Index 900 is round 900 / 9 = 100, which takes 1000 off every channel.
    QTest::newRow("far rounds are black") << 900U << Channels{0, 0, 0};
}

void TstUiConfiguration::contrastPaletteHasNineTurnedColours()
{
    QFETCH(uint, index);
    QFETCH(Channels, expected);
    const QColor color = UIConfiguration::reportItemContrastColorAtIndex(index);
    QVERIFY2(color.isValid(), qPrintable(describe(color)));
    QVERIFY2(near(color, expected), qPrintable(describe(color)));
    QCOMPARE(color.alphaF(), 1.0F);
}

// Hue and value must come through unchanged while saturation goes from 0.8 to 0.4 and alpha from
// 0.9 to 0.45.
void TstUiConfiguration::lightColorHalvesSaturationAndAlpha()
{
    const QColor source = QColor::fromHsvF(0.3F, 0.8F, 0.6F, 0.9F);
    const QColor light = UIConfiguration::lightColor(source);
    QVERIFY(light.isValid());
    // QColor keeps its parts as 16-bit integers, so 0.3 does not come back exactly. Comparing
    // rounded thousandths absorbs that error.
    QCOMPARE(qRound(light.hsvHueF() * 1000), 300);
    QCOMPARE(qRound(light.hsvSaturationF() * 1000), 400);
    QCOMPARE(qRound(light.valueF() * 1000), 600);
    QCOMPARE(qRound(light.alphaF() * 1000), 450);
}

// The left edge moves 15 to the left, from 100 to 85, while top and height stay at 50 and 20. The
// source width of 10 is dropped: orientations 1 and 2 give 265, 3 and 4 give 400.
void TstUiConfiguration::popoverRectMovesLeftAndTakesOrientationWidth_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("portrait") << 1 << QRectF(85, 50, 265, 20);
    QTest::newRow("upside-down portrait") << 2 << QRectF(85, 50, 265, 20);
    QTest::newRow("landscape left") << 3 << QRectF(85, 50, 400, 20);
    QTest::newRow("landscape right") << 4 << QRectF(85, 50, 400, 20);
}

void TstUiConfiguration::popoverRectMovesLeftAndTakesOrientationWidth()
{
    QFETCH(int, orientation);
    QFETCH(QRectF, expected);
    QCOMPARE(UIConfiguration::popoverViewRect(QRectF(100, 50, 10, 20), orientation), expected);
}

// The fonts are built while the table is filled, which works because QTEST_MAIN has already
// created the application object that fonts need.
void TstUiConfiguration::fontsHaveExactPixelSizes_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    QTest::newRow("bar title") << UIConfiguration::barTitleFont() << 18 << true;
    QTest::newRow("system") << UIConfiguration::systemFont() << 14 << true;
    QTest::newRow("system max") << UIConfiguration::systemFontMax() << 15 << true;
    QTest::newRow("value") << UIConfiguration::systemValueFont() << 15 << false;
    // Chart captions ask for 7 pixels; nothing is drawn under the desktop's small font.
    QTest::newRow("small text") << UIConfiguration::textFont()
                                << std::max(7, legibility::smallestPixelSize()) << false;
}

// Sizes are compared in pixels, not points, so the result doesn't depend on the screen's
// resolution. pixelSize() would return -1 for a font that was set up in points.
void TstUiConfiguration::fontsHaveExactPixelSizes()
{
    QFETCH(QFont, font);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QCOMPARE(font.pixelSize(), pixelSize);
    QCOMPARE(font.bold(), bold);
    // Whatever the machine has installed, text is drawn in a face that exists.
    QVERIFY(!QFontInfo(font).family().isEmpty());
}

// A plain title gets 20 added and a back title 25, then the sum is held between a minimum and 120.
// The minimum is 46 for plain items and 68 for back items: a title of 10 gives 30 and 35, so both
// rows land on their minimum, while 50 gives 70 and 75.
void TstUiConfiguration::barTextItemWidthFollowsTitle_data()
{
    QTest::addColumn<double>("titleWidth");
    QTest::addColumn<bool>("isBackButton");
    QTest::addColumn<double>("width");
    QTest::newRow("short title") << 10.0 << false << 46.0;
    QTest::newRow("short back title") << 10.0 << true << 68.0;
    QTest::newRow("middling title") << 50.0 << false << 70.0;
    QTest::newRow("middling back title, arrow and insets") << 50.0 << true << 75.0;
    QTest::newRow("long title") << 200.0 << false << 120.0;
    QTest::newRow("long back title") << 200.0 << true << 120.0;
}

void TstUiConfiguration::barTextItemWidthFollowsTitle()
{
    QFETCH(double, titleWidth);
    QFETCH(bool, isBackButton);
    QFETCH(double, width);
    QCOMPARE(UIConfiguration::barButtonItemWidthForTitleWidth(titleWidth, isBackButton), width);
}

// The title width plus 20 falls into one of four bands: up to 46 gives 46, above that but below 81
// gives 80, from 81 it is used as it is, and 120 is the cap. So 60.5 makes 80.5 and drops to 80,
// while 61 makes 81 and is kept.
void TstUiConfiguration::buttonItemWidthFollowsTitle_data()
{
    QTest::addColumn<double>("titleWidth");
    QTest::addColumn<double>("width");
    QTest::newRow("tiny title keeps the minimum") << 10.0 << 46.0;
    QTest::newRow("exactly the minimum") << 26.0 << 46.0;
    QTest::newRow("short titles share 80") << 40.0 << 80.0;
    QTest::newRow("just below 81") << 60.5 << 80.0;
    QTest::newRow("81 stays") << 61.0 << 81.0;
    QTest::newRow("wider title") << 90.0 << 110.0;
    QTest::newRow("capped") << 300.0 << 120.0;
}

void TstUiConfiguration::buttonItemWidthFollowsTitle()
{
    QFETCH(double, titleWidth);
    QFETCH(double, width);
    QCOMPARE(UIConfiguration::buttonItemWidthForTitleWidth(titleWidth), width);
}

// Goes through real font metrics, unlike the two width tables. The titles are picked to land well
// inside a band: "Save" in the one that shares 80, "i" at the minimum of 46, and the long one at
// the cap of 120.
void TstUiConfiguration::textButtonsAreSizedByTheirTitles()
{
    const QString longTitle = QStringLiteral("A title far too long for any bar button");

    std::unique_ptr<UIThemeButton> shortButton(
        UIConfiguration::buttonItemWithText(QStringLiteral("Save")));
    QCOMPARE(shortButton->geometry(), QRect(0, 0, 80, 30));
    QCOMPARE(shortButton->backgroundPicture(State::Normal).name,
             QStringLiteral("buttonNormal.png"));
    QCOMPARE(shortButton->backgroundPicture(State::Highlighted).name,
             QStringLiteral("buttonHighlighted.png"));
    QCOMPARE(shortButton->backgroundPicture(State::Normal).leftCap, 19);

    std::unique_ptr<UIThemeButton> longButton(UIConfiguration::buttonItemWithText(longTitle));
    QCOMPARE(longButton->width(), 120);
    // At the capped width the button changes to another picture and uses it for both states, so
    // pressing it swaps no background.
    QCOMPARE(longButton->backgroundPicture(State::Normal).name, QStringLiteral("middleButton"));
    QCOMPARE(longButton->backgroundPicture(State::Highlighted).name,
             QStringLiteral("middleButton"));
    // The title is cut at its tail to the room inside the insets.
    QVERIFY(longButton->displayedTitle() != longTitle);
    // U+2026 is the single ellipsis character, not three full stops.
    QVERIFY(longButton->displayedTitle().endsWith(QChar(0x2026)));

    std::unique_ptr<UIBarButtonItem> shortItem(
        UIConfiguration::barButtonItemWithText(QStringLiteral("i"), false));
    QCOMPARE(shortItem->customView()->geometry(), QRect(0, 0, 46, 30));
    QCOMPARE(themeButton(shortItem.get())->backgroundPicture(State::Normal).name,
             QStringLiteral("simple_button.png"));
    std::unique_ptr<UIBarButtonItem> longItem(
        UIConfiguration::barButtonItemWithText(longTitle, false));
    QCOMPARE(longItem->customView()->width(), 120);
}

// The left inset of 18 and the right one of 7 add up to the 25 that a back item adds to its title
// width. If one is changed without the other, titles are cut or float in spare room.
void TstUiConfiguration::backTextItemUsesBackPicturesAndWiderInset()
{
    std::unique_ptr<UIBarButtonItem> item(
        UIConfiguration::barButtonItemWithText(QStringLiteral("i"), true));
    UIThemeButton* button = themeButton(item.get());
    QVERIFY(button);
    QCOMPARE(button->width(), 68);
    QCOMPARE(button->backgroundPicture(State::Normal).name, QStringLiteral("backBarButton.png"));
    QCOMPARE(button->backgroundPicture(State::Highlighted).name,
             QStringLiteral("backBarButtonHighlighted.png"));
    QCOMPARE(button->backgroundPicture(State::Normal).leftCap, 25);
    // QMargins takes left, top, right, bottom, so the wide inset is on the left.
    QCOMPARE(button->titleEdgeInsets(), QMargins(18, 0, 7, 0));
    QCOMPARE(button->titleColor(State::Normal), UIConfiguration::systemBlackColor());
    QCOMPARE(button->titleColor(State::Highlighted), QColor(40, 40, 40));
    QCOMPARE(button->font().pixelSize(), 14);
}

// The rows sit on both sides of the two limits. Widths up to 150 use the normal picture, up to 270
// the big one, and beyond that the very big one, which has no left cap and is therefore stretched
// as a whole.
void TstUiConfiguration::buttonWithFramePicksPictureByWidth_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("highlighted");
    QTest::addColumn<int>("leftCap");
    QTest::newRow("150") << 150.0 << QStringLiteral("buttonNormal.png")
                         << QStringLiteral("buttonHighlighted.png") << 19;
    QTest::newRow("151") << 151.0 << QStringLiteral("bigButton.png")
                         << QStringLiteral("bigButtonHighlighted.png") << 19;
    QTest::newRow("270") << 270.0 << QStringLiteral("bigButton.png")
                         << QStringLiteral("bigButtonHighlighted.png") << 19;
    QTest::newRow("271") << 271.0 << QStringLiteral("veryBigButton.png")
                         << QStringLiteral("veryBigButtonHighlighted.png") << 0;
}

void TstUiConfiguration::buttonWithFramePicksPictureByWidth()
{
    QFETCH(double, width);
    QFETCH(QString, normal);
    QFETCH(QString, highlighted);
    QFETCH(int, leftCap);
    // The odd origin and height show that the frame is taken over unchanged and that the width
    // alone picks the picture.
    const QRectF frame(5, 6, width, 37);
    std::unique_ptr<UIThemeButton> button(
        UIConfiguration::buttonWithFrame(frame, QStringLiteral("Go")));
    QCOMPARE(button->backgroundPicture(State::Normal).name, normal);
    QCOMPARE(button->backgroundPicture(State::Highlighted).name, highlighted);
    QCOMPARE(button->backgroundPicture(State::Normal).leftCap, leftCap);
    QCOMPARE(button->backgroundPicture(State::Normal).topCap, 0);
    QCOMPARE(button->geometry(), frame.toRect());
    QCOMPARE(button->text(), QStringLiteral("Go"));
    QCOMPARE(button->titleColor(State::Highlighted), UIConfiguration::systemWhiteColor());
    QCOMPARE(button->titleShadowColor(State::Normal), UIConfiguration::systemBlackColor());
    QCOMPARE(button->titleShadowOffset(), QPointF(0, 1));
}

// The foreground column tells which layer carries the picture. The first three rows take the size
// of the 32 by 32 frame they are given; the others go through factories that take no frame and set
// their own size.
void TstUiConfiguration::pictureButtonsUseTheirPictures_data()
{
    QTest::addColumn<QString>("factory");
    QTest::addColumn<bool>("foreground");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("highlighted");
    QTest::addColumn<QSize>("size");
    QTest::newRow("add") << QStringLiteral("add") << false << QStringLiteral("addButton.png")
                         << QStringLiteral("addButtonHighlighted.png") << QSize(32, 32);
    QTest::newRow("new add") << QStringLiteral("addNew") << true
                             << QStringLiteral("addBarButton.png")
                             << QStringLiteral("addBarButtonHighlighted.png") << QSize(32, 32);
    // This one shows the lit picture at rest, the other refresh buttons the plain one.
    QTest::newRow("refresh") << QStringLiteral("refresh") << false
                             << QStringLiteral("refreshBarButtonHighlighted.png")
                             << QStringLiteral("refreshBarButton.png") << QSize(32, 32);
    // This factory returns a bar item, not a bare button. The test has no branch for its name and
    // reaches it through the final else, so a misspelt factory name in a new row would end up
    // there too.
    QTest::newRow("refresh bar item")
        << QStringLiteral("refreshBar") << false << QStringLiteral("refreshBarButton.png")
        << QStringLiteral("refreshBarButtonHighlighted.png") << QSize(46, 29);
    QTest::newRow("refresh item") << QStringLiteral("refreshItem") << false
                                  << QStringLiteral("refreshBarButton.png")
                                  << QStringLiteral("refreshBarButtonHighlighted.png")
                                  << QSize(57, 29);
    QTest::newRow("add item") << QStringLiteral("addItem") << true
                              << QStringLiteral("addBarButton.png")
                              << QStringLiteral("addBarButtonHighlighted.png") << QSize(27, 27);
}

void TstUiConfiguration::pictureButtonsUseTheirPictures()
{
    QFETCH(QString, factory);
    QFETCH(bool, foreground);
    QFETCH(QString, normal);
    QFETCH(QString, highlighted);
    QFETCH(QSize, size);
    const QRectF frame(0, 0, 32, 32);
    // Each row fills exactly one of these two owners. The raw button pointer taken below borrows
    // from whichever is set, so both must outlive the checks.
    std::unique_ptr<UIBarButtonItem> item;
    std::unique_ptr<UIThemeButton> owned;
    if (factory == QLatin1String("add"))
        owned.reset(UIConfiguration::addButtonWithFrame(frame));
    else if (factory == QLatin1String("addNew"))
        owned.reset(UIConfiguration::addButtonWithFrameNew(frame));
    else if (factory == QLatin1String("refresh"))
        owned.reset(UIConfiguration::refreshButtonWithFrame(frame));
    else if (factory == QLatin1String("refreshItem"))
        owned.reset(UIConfiguration::refreshButtonItem());
    else if (factory == QLatin1String("addItem"))
        owned.reset(UIConfiguration::addButtonItem());
    else
        item.reset(UIConfiguration::refreshBarButtonItem());
    UIThemeButton* button = item ? themeButton(item.get()) : owned.get();
    QVERIFY(button);
    // Reads from the layer the row names, so a picture placed on the wrong layer fails the name
    // comparison.
    auto picture = [&](State state) {
        return foreground ? button->foregroundPicture(state) : button->backgroundPicture(state);
    };
    QCOMPARE(picture(State::Normal).name, normal);
    QCOMPARE(picture(State::Highlighted).name, highlighted);
    QCOMPARE(button->size(), size);
}

// Covers two promises of a bar item: a click on its button comes out as the item's own signal, and
// destroying the item destroys its view.
void TstUiConfiguration::barItemForwardsItsButtonClick()
{
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    std::unique_ptr<UIBarButtonItem> item(UIConfiguration::barButtonItemWithImage(icon, false));
    UIThemeButton* button = themeButton(item.get());
    QVERIFY(button);
    QCOMPARE(button->size(), QSize(30, 30));
    QVERIFY(button->showsTouchWhenHighlighted());
    // Copies of a QPixmap share one cache key until one of them is changed, so equal keys mean the
    // very same picture is used, not a tinted or redrawn copy.
    QCOMPARE(button->backgroundPicture(State::Highlighted).image.cacheKey(), icon.cacheKey());

    // The spy listens to the item while the click goes to the button. A count of 1 shows that the
    // signal is passed on, and passed on once.
    QSignalSpy clicked(item.get(), &UIBarButtonItem::clicked);
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);

    // The item owns its view: it goes with the item even while a bar shows it.
    QPointer<QWidget> view = item->customView();
    QWidget bar;
    // Reparenting hands the view to the bar in Qt's eyes, so the reset below tests the harder
    // case. Deleting a child widget takes it off its parent's list, so the bar does not delete it
    // again. The button pointer dangles from then on.
    view->setParent(&bar);
    item.reset();
    QVERIFY(view.isNull());
}

// Table style 0 is plain and 1 is grouped. The title is inset by 10, except for the indented
// grouped header with 30, and the plain headers alone have a background picture.
void TstUiConfiguration::sectionHeadersInsetTheirTitle_data()
{
    QTest::addColumn<bool>("indented");
    QTest::addColumn<int>("tableStyle");
    QTest::addColumn<bool>("hasBackground");
    QTest::addColumn<int>("inset");
    QTest::addColumn<QColor>("textColor");
    QTest::addColumn<QColor>("shadowColor");
    // The float literal matters: 1 / 3 in integers would be 0 and turn the grey black.
    const QColor darkGray = QColor::fromRgbF(1.0F / 3, 1.0F / 3, 1.0F / 3, 0.75F);
    QTest::newRow("plain") << false << 0 << true << 10 << QColor(Qt::white) << darkGray;
    // Without the plain style's dark band the heading lies on the light page: dark text.
    QTest::newRow("grouped") << false << 1 << false << 10 << UIConfiguration::modalDarkColor()
                             << QColor::fromRgbF(1, 1, 1, 0.75F);
    QTest::newRow("indented plain")
        << true << 0 << true << 10 << UIConfiguration::modalDarkColor() << darkGray;
    QTest::newRow("indented grouped")
        << true << 1 << false << 30 << UIConfiguration::modalDarkColor()
        << QColor::fromRgbF(1, 1, 1, 0.75F);
}

// The same inset applies on both sides: at width 300 an inset of 30 leaves 300 - 60 = 240 for the
// label, and after the resize to 500 it leaves 440.
void TstUiConfiguration::sectionHeadersInsetTheirTitle()
{
    QFETCH(bool, indented);
    QFETCH(int, tableStyle);
    QFETCH(bool, hasBackground);
    QFETCH(int, inset);
    QFETCH(QColor, textColor);
    QFETCH(QColor, shadowColor);
    const QString title = QStringLiteral("Expenses");
    std::unique_ptr<QWidget> header(
        indented ? UIConfiguration::tableViewSectionViewWithTextWithIndent(title, tableStyle, 300)
                 : UIConfiguration::tableViewSectionViewWithText(title, tableStyle, 300));
    QCOMPARE(header->size(), QSize(300, 25));
    auto* label = header->findChild<UILabel*>();
    QVERIFY(label);
    QCOMPARE(label->text(), title);
    QCOMPARE(label->geometry(), QRect(inset, 2, 300 - 2 * inset, 21));
    QCOMPARE(label->textColor(), textColor);
    QCOMPARE(label->shadowColor(), shadowColor);
    QCOMPARE(label->font().pixelSize(), 17);
    QCOMPARE(label->minimumFontSize(), 14);
    // findChild returns null when there is no such child, so the comparison below checks both that
    // the band is there when expected and that it is absent otherwise.
    auto* background = header->findChild<UIImageView*>();
    QCOMPARE(background != nullptr, hasBackground);
    if (background)
        QCOMPARE(background->imageName(), QStringLiteral("plainTableViewSectionBackground.png"));

    // The header is as wide as its table; the title follows a change of width.
    header->show();
    // The header has to be shown first, because Qt holds back the resize event of a hidden widget
    // until it is shown and the label would keep its old geometry.
    header->resize(500, 25);
    QCOMPARE(label->geometry(), QRect(inset, 2, 500 - 2 * inset, 21));
    if (background)
        QCOMPARE(background->geometry(), QRect(0, 0, 500, 25));
}

// The label is centred across the area, its top lies at 140 of 300, and it keeps its relative
// place when the area is resized.
void TstUiConfiguration::noDataLabelSitsAboveTheMiddleAndFollowsResizes()
{
    QWidget area;
    area.resize(400, 300);
    UILabel* label = UIConfiguration::reportNoDataLabelWithFrame(QRectF(0, 0, 400, 300));
    // The area now owns the label and deletes it. It has the same 400 by 300 size as the frame
    // given to the factory, so the proportions start out right.
    label->setParent(&area);
    area.show();
    QCOMPARE(label->text(), Strings::text("NoData"));
    QCOMPARE(label->font().pixelSize(), 20);
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QVERIFY(label->width() > 0);
    QVERIFY(!label->isTextCut());
    // Whole-pixel rectangles put the centre up to a pixel off, hence the tolerance of 1.
    QVERIFY(qAbs(label->geometry().center().x() - 200) <= 1);
    QCOMPARE(label->y(), 140);

    // The room above and below grows in proportion to what each had.
    const int height = label->height();
    area.resize(600, 500);
    QVERIFY(qAbs(label->geometry().center().x() - 300) <= 1);
    // The free height is 300 less the label, and the part above it is 140. Of the 200 added, the
    // label moves down by that share: if it were 20 high, 200 * 140 / 280 = 100 would put its top
    // at 240. The height is measured because it depends on the font.
    const double expectedY = 140 + 200.0 * 140 / (300 - height);
    QVERIFY2(qAbs(label->y() - expectedY) <= 1, qPrintable(QString::number(label->y())));
}

// The names are lookup keys, so their spelling, odd or not, has to match what callers pass. Some
// have no extension, which the lookup accepts.
void TstUiConfiguration::everyThemePictureIsBuiltIn_data()
{
    QTest::addColumn<QString>("name");
    const char* names[] = {"background.png",
                           "veryBigButton.png",
                           "veryBigButtonHighlighted.png",
                           "bigButton.png",
                           "bigButtonHighlighted.png",
                           "buttonNormal.png",
                           "buttonHighlighted.png",
                           "middleButton",
                           "IPad_deleteN.png",
                           "period_button_fon.png",
                           "addButton.png",
                           "addButtonHighlighted.png",
                           "addBarButton.png",
                           "addBarButtonHighlighted.png",
                           "refreshBarButton.png",
                           "refreshBarButtonHighlighted.png",
                           "backBarButton.png",
                           "backBarButtonHighlighted.png",
                           "simple_button.png",
                           "simple_button_highlighted.png",
                           "plainTableViewSectionBackground.png",
                           "horizintalLine.png",
                           "popover_toolbar.png",
                           "backgroundPopover.jpeg",
                           "About_fon.jpeg",
                           "Minder_general_fon.jpeg",
                           "IPad_Vuze-Dado-portret_fon.jpeg",
                           "backgroundLandscapeSplitLeft.jpeg",
                           "backgroundLandscapeSplitRight.jpeg",
                           "backgroundPortaitPopover.jpeg",
                           "budgetBottomPopover",
                           "IPad_budzhet_karman_niz",
                           "buttonChartRight.png",
                           "buttonChartRightHighlighted.png",
                           "cellBackTop.png",
                           "cellBackTopHighlighted.png",
                           "cellBackMiddle.png",
                           "cellBackMiddleHighlighted.png",
                           "cellBackBottom.png",
                           "cellBackBottomHighlighted.png",
                           "cellBackOne.png",
                           "cellBackOneHighlighted.png"};
    for (const char* name : names)
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TstUiConfiguration::everyThemePictureIsBuiltIn()
{
    QFETCH(QString, name);
    // An unknown name also gives a picture that is not null, so loading alone proves nothing. This
    // check tells a built-in picture from the placeholder.
    QVERIFY(KitImages::hasImage(name));
    const QPixmap picture = KitImages::imageNamed(name);
    QVERIFY(!picture.isNull());
    QVERIFY(picture.width() > 1 && picture.height() > 1);
}

// Names that are unknown, or shaped like a path, must be reported as missing, yet imageNamed still
// returns a pixmap that is not null for them.
void TstUiConfiguration::unknownOrUnsafeNamesGiveThePlaceholder()
{
    for (const QString& name : {QStringLiteral("noSuchPicture.png"), QStringLiteral("../kit/x"),
                                QStringLiteral(":/kit/images/buttonNormal.svg"), QString()}) {
        QVERIFY2(!KitImages::hasImage(name), qPrintable(name));
        QVERIFY2(!KitImages::imageNamed(name).isNull(), qPrintable(name));
    }
    // With or without the extension, one picture.
    QCOMPARE(KitImages::imageNamed(QStringLiteral("buttonNormal")).size(),
             KitImages::imageNamed(QStringLiteral("buttonNormal.png")).size());
}

// A cap is the width or height of an end that keeps its size. One pixel after it is stretched, and
// the rest of the picture forms the opposite end. With 39 wide and a cap of 19 that gives 19 + 1 +
// 19, and in a target of 100 the middle pixel covers 100 - 38 = 62.
void TstUiConfiguration::stretchKeepsTheCaps_data()
{
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<QRectF>("target");
    QTest::addColumn<int>("leftCap");
    QTest::addColumn<int>("topCap");
    QTest::addColumn<QList<QRectF>>("sources");
    QTest::addColumn<QList<QRectF>>("targets");
    QTest::newRow("left cap only")
        << QSizeF(39, 30) << QRectF(0, 0, 100, 30) << 19 << 0
        << QList<QRectF>{QRectF(0, 0, 19, 30), QRectF(19, 0, 1, 30), QRectF(20, 0, 19, 30)}
        << QList<QRectF>{QRectF(0, 0, 19, 30), QRectF(19, 0, 62, 30), QRectF(81, 0, 19, 30)};
    QTest::newRow("no caps stretch everything")
        << QSizeF(46, 30) << QRectF(5, 5, 80, 40) << 0 << 0 << QList<QRectF>{QRectF(0, 0, 46, 30)}
        << QList<QRectF>{QRectF(5, 5, 80, 40)};
    // Both directions are split, 21 into 10 + 1 + 10, which makes nine slices listed row by row
    // from the top left. The middle one grows to 50 - 20 = 30 by 44 - 20 = 24.
    QTest::newRow("both caps")
        << QSizeF(21, 21) << QRectF(0, 0, 50, 44) << 10 << 10
        << QList<QRectF>{QRectF(0, 0, 10, 10),  QRectF(10, 0, 1, 10),  QRectF(11, 0, 10, 10),
                         QRectF(0, 10, 10, 1),  QRectF(10, 10, 1, 1),  QRectF(11, 10, 10, 1),
                         QRectF(0, 11, 10, 10), QRectF(10, 11, 1, 10), QRectF(11, 11, 10, 10)}
        << QList<QRectF>{QRectF(0, 0, 10, 10),  QRectF(10, 0, 30, 10),  QRectF(40, 0, 10, 10),
                         QRectF(0, 10, 10, 24), QRectF(10, 10, 30, 24), QRectF(40, 10, 10, 24),
                         QRectF(0, 34, 10, 10), QRectF(10, 34, 30, 10), QRectF(40, 34, 10, 10)};
    // The two ends need 38 but the target has 19, so both shrink by half to 9.5. Nothing is left
    // for the middle pixel, and its slice is left out.
    QTest::newRow("ends shrink in a narrow target")
        << QSizeF(39, 30) << QRectF(0, 0, 19, 30) << 19 << 0
        << QList<QRectF>{QRectF(0, 0, 19, 30), QRectF(20, 0, 19, 30)}
        << QList<QRectF>{QRectF(0, 0, 9.5, 30), QRectF(9.5, 0, 9.5, 30)};
    // The cap of 70 is cut to 20, one less than the picture's width, so a pixel remains to be
    // stretched. It covers 100 - 20 = 80, and there is no right end.
    QTest::newRow("cap wider than the picture")
        << QSizeF(21, 21) << QRectF(0, 0, 100, 21) << 70 << 0
        << QList<QRectF>{QRectF(0, 0, 20, 21), QRectF(20, 0, 1, 21)}
        << QList<QRectF>{QRectF(0, 0, 20, 21), QRectF(20, 0, 80, 21)};
    // A target without width gives no slices at all, so nothing is divided or drawn.
    QTest::newRow("empty target") << QSizeF(39, 30) << QRectF(0, 0, 0, 30) << 19 << 0
                                  << QList<QRectF>{} << QList<QRectF>{};
}

void TstUiConfiguration::stretchKeepsTheCaps()
{
    QFETCH(QSizeF, picture);
    QFETCH(QRectF, target);
    QFETCH(int, leftCap);
    QFETCH(int, topCap);
    QFETCH(QList<QRectF>, sources);
    QFETCH(QList<QRectF>, targets);
    const QList<KitImages::Slice> slices =
        KitImages::stretchSlices(picture, target, leftCap, topCap);
    // Splitting the slices into two lists lets a failure show whether the cut of the picture or
    // its placement is wrong. The order and number of slices count as well.
    QList<QRectF> actualSources;
    QList<QRectF> actualTargets;
    for (const KitImages::Slice& slice : slices) {
        actualSources.append(slice.source);
        actualTargets.append(slice.target);
    }
    QCOMPARE(actualSources, sources);
    QCOMPARE(actualTargets, targets);
}

QTEST_MAIN(TstUiConfiguration)
#include "tst_uiconfiguration.moc"
