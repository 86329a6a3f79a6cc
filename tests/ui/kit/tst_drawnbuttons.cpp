/*
 * Checks the hand-drawn buttons in two ways: by the rectangles they report and by sampling pixels
 * of their rendered picture. renderOf paints a button on a transparent image, so an alpha of zero
 * means that the button drew nothing there. The image button gets further cases for its delete
 * badge, a separate widget beside the tile in the same parent that has to follow the tile's
 * position, visibility, enabled state, stacking and lifetime. Those cases use badgeInTile to
 * compare positions and childAt to find which widget would take a click.
 */
#include "ui/kit/BlackButton.h"
#include "ui/kit/CloseHelpButton.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIDeleteButton.h"
#include "ui/kit/UIImageButton.h"

#include <QPainter>
#include <QPointer>
#include <QtTest>

using namespace dorvask;

namespace {

// The widget alone on a transparent image, without a window background.
QImage renderOf(QWidget& widget)
{
    // The format needs an alpha channel, and the fill must come before rendering because a new
    // QImage holds undefined pixels.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The empty flags switch off the defaults, which would draw the window background and the
    // child widgets. With a background, every pixel would be opaque and the alpha checks would
    // mean nothing.
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Stops at the first pixel with any alpha, so even a faint antialiased trace counts as drawn.
bool isFullyTransparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() != 0)
                return false;
        }
    }
    return true;
}

// One flat colour, so that any sampled pixel tells whether the picture reached that spot.
QPixmap filledPixmap(const QSize& size, const QColor& color)
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

// The badge's rectangle as seen from the tile.
QRect badgeInTile(const UIImageButton& tile)
{
    // The badge is a sibling of the tile, so its geometry is in the parent's coordinates. With the
    // tile at (50, 50) and the badge at (40, 40), the result starts at (-10, -10). This holds only
    // while both have the same parent.
    return tile.deleteButton()->geometry().translated(-tile.pos());
}

} // namespace

// The slots fall into groups: the round clear button, the tile's faces and caption, its delete
// badge, and finally the outlined button and the close cross.
class TstDrawnButtons : public QObject
{
    Q_OBJECT

private slots:
    void clearButtonDrawsTwentyPointDiscInTheMiddle_data();
    void clearButtonDrawsTwentyPointDiscInTheMiddle();

    void iconFillsTileAtItsProportions_data();
    void iconFillsTileAtItsProportions();
    void questionFaceReplacesIconAndCaption();
    void questionFaceDrawsInItsColours_data();
    void questionFaceDrawsInItsColours();
    void captionStripNeedsShowTextAndText_data();
    void captionStripNeedsShowTextAndText();

    void badgeKeepsTheTagItWasConnectedWith();
    void badgeLetsClicksThroughUntilConnected();
    void badgeFollowsTheTile();
    void badgeStaysJustAboveTheTile();
    void badgeWaitsForTheTilesParentAndGoesWithTheTile();

    void blackButtonWithoutTextDrawsOnlyItsOutline();
    void closeCrossSpansTheMiddleHalf_data();
    void closeCrossSpansTheMiddleHalf();
};

// The disc stays 20 x 20 and is centred: in 60 x 30 it starts at (60 - 20) / 2 = 20 and (30 - 20)
// / 2 = 5. Type 0 is dark and 1 is light; the rows with 2 and 7 draw nothing, which an invalid
// disc colour stands for. The rectangles are reported even then.
void TstDrawnButtons::clearButtonDrawsTwentyPointDiscInTheMiddle_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("type");
    QTest::addColumn<QRectF>("disc");
    QTest::addColumn<QColor>("discColor");

    const QColor darkDisc(0, 0, 0, 128);
    const QColor lightDisc(255, 255, 255, 128);
    QTest::newRow("30 x 30, dark") << QSize(30, 30) << 0 << QRectF(5, 5, 20, 20) << darkDisc;
    QTest::newRow("40 x 40, dark") << QSize(40, 40) << 0 << QRectF(10, 10, 20, 20) << darkDisc;
    QTest::newRow("60 x 30, light") << QSize(60, 30) << 1 << QRectF(20, 5, 20, 20) << lightDisc;
    QTest::newRow("type 2 draws nothing") << QSize(30, 30) << 2 << QRectF(5, 5, 20, 20) << QColor();
    // Set after creation: the next drawing shows the new face.
    QTest::newRow("set to light later")
        << QSize(30, 30) << 101 << QRectF(5, 5, 20, 20) << lightDisc;
    QTest::newRow("set to type 7 later draws nothing")
        << QSize(30, 30) << 107 << QRectF(5, 5, 20, 20) << QColor();
}

void TstDrawnButtons::clearButtonDrawsTwentyPointDiscInTheMiddle()
{
    QFETCH(QSize, size);
    QFETCH(int, type);
    QFETCH(QRectF, disc);
    QFETCH(QColor, discColor);

    // Types from 100 up stand for a button made dark and given the type (less 100) later.
    UICustomButton button(QRectF(QPointF(0, 0), size), type >= 100 ? 0 : type);
    // The dark face is drawn once before the type changes, so a button that kept its first picture
    // would fail. For 107 the type set is 7.
    if (type >= 100) {
        (void)renderOf(button);
        button.setCustomButtonType(type - 100);
        QCOMPARE(button.customButtonType(), type - 100);
    }
    QCOMPARE(button.circleRect(), disc);
    // The cross fills the disc inset by 5 on each side: the disc (5, 5, 20, 20) gives the cross
    // (10, 10, 10, 10).
    QCOMPARE(button.crossRect(), disc.adjusted(5, 5, -5, -5));

    const QImage image = renderOf(button);
    if (!discColor.isValid()) {
        QVERIFY(isFullyTransparent(image));
        return;
    }
    // On the disc, clear of the cross; and outside the disc.
    const QColor onDisc = image.pixelColor((disc.center() + QPointF(0, 7)).toPoint());
    // For a 30 x 30 button the sampled point is (15, 22), between the cross's lower edge at 20 and
    // the disc's at 25. Alpha may be off by 2 because blending rounds.
    QVERIFY(qAbs(onDisc.alpha() - discColor.alpha()) <= 2);
    QCOMPARE(onDisc.red(), discColor.red());
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
}

// The icon covers the tile and overhangs evenly. An image of 100 x 50 is scaled by 60 / 50 to 120
// x 60 and starts at (60 - 120) / 2 = -30. With resizeImage set, the proportions are given up and
// the icon takes the tile's own rectangle.
void TstDrawnButtons::iconFillsTileAtItsProportions_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<bool>("resizeImage");
    QTest::addColumn<QRectF>("drawn");

    QTest::newRow("wide image at the tile's height")
        << QSize(100, 50) << false << QRectF(-30, 0, 120, 60);
    QTest::newRow("tall image at the tile's width")
        << QSize(50, 100) << false << QRectF(0, -30, 60, 120);
    QTest::newRow("square image fills the tile") << QSize(20, 20) << false << QRectF(0, 0, 60, 60);
    QTest::newRow("resizeImage stretches over the tile")
        << QSize(100, 50) << true << QRectF(0, 0, 60, 60);
}

void TstDrawnButtons::iconFillsTileAtItsProportions()
{
    QFETCH(QSize, imageSize);
    QFETCH(bool, resizeImage);
    QFETCH(QRectF, drawn);

    UIImageButton tile(QRectF(0, 0, 60, 60));
    // Without its background the tile leaves uncovered pixels transparent, which the corner check
    // below depends on.
    tile.setShowBackground(false);
    tile.setResizeImage(resizeImage);
    tile.setImage(filledPixmap(imageSize, Qt::red));
    QCOMPARE(tile.imageRect(), drawn);

    // Clipped to the rounded tile: the middle is the icon, the very corner is not.
    const QImage image = renderOf(tile);
    QCOMPARE(image.pixelColor(30, 30), QColor(Qt::red));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
}

// Icon and caption are both set up fully, so their empty rectangles show that the question face
// suppresses them and not that they were missing.
void TstDrawnButtons::questionFaceReplacesIconAndCaption()
{
    UIImageButton tile(QRectF(0, 0, 60, 60));
    tile.setShowBackground(false);
    tile.setImage(filledPixmap(QSize(60, 60), Qt::red));
    tile.setText(QStringLiteral("Food"));
    tile.setShowText(true);
    tile.setDrawQuestion(true);

    // The face is inset by 10 on each side of the 60 point tile, which leaves 40.
    QCOMPARE(tile.questionRect(), QRectF(10, 10, 40, 40));
    QVERIFY(tile.imageRect().isEmpty());
    QVERIFY(tile.captionStripRect().isEmpty());

    const QImage image = renderOf(tile);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Detects the red icon. The fill colour has plenty of red too, but also much green, so
            // it does not match.
            QVERIFY2(!(pixel.red() > 200 && pixel.green() < 50),
                     qPrintable(QStringLiteral("icon shows at %1, %2").arg(x).arg(y)));
        }
    }
    // This point is inside the face, near its lower left and clear of the mark in the middle; (5,
    // 5) lies in the tile but outside the face.
    QCOMPARE(image.pixelColor(14, 45), tile.backColor());
    QCOMPARE(image.pixelColor(5, 5).alpha(), 0);
}

// Invalid colours mean that the case sets none and expects the tile's defaults.
void TstDrawnButtons::questionFaceDrawsInItsColours_data()
{
    QTest::addColumn<QColor>("back");
    QTest::addColumn<QColor>("border");

    QTest::newRow("the tile's own colours") << QColor() << QColor();
    QTest::newRow("colours set by the owner") << QColor(255, 255, 0) << QColor(0, 0, 255);
}

void TstDrawnButtons::questionFaceDrawsInItsColours()
{
    QFETCH(QColor, back);
    QFETCH(QColor, border);

    UIImageButton tile(QRectF(0, 0, 60, 60));
    tile.setShowBackground(false);
    QVERIFY(!tile.drawQuestion());
    tile.setDrawQuestion(true);
    QVERIFY(tile.drawQuestion());
    // The foreground colour is kept for the owner; the face does not draw with it.
    tile.setForeColor(Qt::red);
    QCOMPARE(tile.foreColor(), QColor(Qt::red));
    if (back.isValid()) {
        tile.setBackColor(back);
        tile.setBorderColor(border);
    } else {
        // These are the defaults a tile starts with, filled in as the expected values. The
        // border's alpha is 0.8 of 255, which is 204.
        back = QColor(249, 237, 197);
        border = QColor(102, 60, 30, qRound(0.8 * 255));
    }
    QCOMPARE(tile.backColor(), back);
    QCOMPARE(tile.borderColor(), border);

    // The face (10, 10, 40, 40) is filled with the back colour and outlined in the border
    // colour; the "?" in its middle is drawn in the border colour too.
    const QImage image = renderOf(tile);
    QCOMPARE(image.pixelColor(14, 45), back);
    // Computes the border colour as it looks once blended over the fill. For the default red that
    // is 249 + (102 - 249) * 0.8, about 131. Each channel may differ by less than 24, which allows
    // for antialiasing.
    const auto isBorder = [&](const QColor& pixel) {
        // Over the fill, a half-covered outline pixel is at least half way to the border colour.
        const QColor over =
            QColor::fromRgbF(back.redF() + (border.redF() - back.redF()) * border.alphaF(),
                             back.greenF() + (border.greenF() - back.greenF()) * border.alphaF(),
                             back.blueF() + (border.blueF() - back.blueF()) * border.alphaF());
        return qAbs(pixel.red() - over.red()) < 24 && qAbs(pixel.green() - over.green()) < 24 &&
               qAbs(pixel.blue() - over.blue()) < 24;
    };
    // One matching pixel in the middle is enough, since the exact shape of the mark depends on the
    // font. The searched area stays away from the outline, so the outline cannot be taken for the
    // mark.
    bool markDrawn = false;
    for (int y = 15; y < 45 && !markDrawn; ++y) {
        for (int x = 22; x < 38 && !markDrawn; ++x)
            markDrawn = isBorder(image.pixelColor(x, y));
    }
    QVERIFY(markDrawn);
    // The left edge is at x = 10, but the line may spread over neighbouring pixels, so three
    // columns are tried. The alpha test is needed because a transparent pixel reads as blue 0,
    // which would look far from the default fill's 197 and pass by mistake.
    bool outlineDrawn = false;
    for (int x = 9; x <= 11 && !outlineDrawn; ++x)
        outlineDrawn = image.pixelColor(x, 30).alpha() > 0 &&
                       qAbs(image.pixelColor(x, 30).blue() - back.blue()) >
                           qAbs(border.blue() - back.blue()) / 4;
    QVERIFY(outlineDrawn);
    // Column 5 lies left of the face, so nothing may be drawn there from top to bottom.
    for (int y = 0; y < image.height(); ++y)
        QVERIFY(image.pixelColor(5, y).alpha() == 0);
}

// The strip lies one point in from the tile's edges: 60 - 2 = 58 wide, and its bottom is at 41 +
// 18 = 59. It needs both the switch and a text; lacking either, its rectangle is empty.
void TstDrawnButtons::captionStripNeedsShowTextAndText_data()
{
    QTest::addColumn<bool>("showText");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRectF>("strip");

    QTest::newRow("caption") << true << QStringLiteral("Food") << QRectF(1, 41, 58, 18);
    QTest::newRow("no text, no strip") << true << QString() << QRectF();
    QTest::newRow("showText off") << false << QStringLiteral("Food") << QRectF();
}

void TstDrawnButtons::captionStripNeedsShowTextAndText()
{
    QFETCH(bool, showText);
    QFETCH(QString, text);
    QFETCH(QRectF, strip);

    UIImageButton tile(QRectF(0, 0, 60, 60));
    tile.setShowBackground(false);
    tile.setText(text);
    tile.setShowText(showText);

    QCOMPARE(tile.captionStripRect(), strip);
    const QImage image = renderOf(tile);
    // The strip's left end, below any letters.
    const QColor stripPixel = image.pixelColor(3, 57);
    if (strip.isEmpty()) {
        QCOMPARE(stripPixel.alpha(), 0);
    } else {
        // The text line, 12 high, is centred in the 18 high strip: 41 + (18 - 12) / 2 = 44. It
        // ends at 56, so the pixel sampled at y = 57 is strip alone.
        QCOMPARE(tile.captionTextRect(), QRectF(1, 44, 58, 12));
        QVERIFY(qAbs(stripPixel.alpha() - 128) <= 2);
        QCOMPARE(stripPixel.red(), 0);
    }
}

// The tag is fixed at the moment of connecting: the tile has 7 then and 9 later, and the tap still
// delivers 7. An owner that renumbers its tiles has to connect again to get new tags.
void TstDrawnButtons::badgeKeepsTheTagItWasConnectedWith()
{
    QWidget parent;
    parent.resize(200, 200);
    auto* tile = new UIImageButton(QRectF(50, 50, 60, 60), &parent);
    tile->setTag(7);
    QList<int> tapped;
    tile->connectDeleteButton(this, [&](int tag) { tapped.append(tag); });
    tile->setTag(9);
    tile->setDeleteButtonHidden(false);

    QCOMPARE(tile->deleteButtonRect(), QRectF(-10, -10, 30, 30));
    QCOMPARE(badgeInTile(*tile), QRect(-10, -10, 30, 30));

    // The overhanging corner, outside the tile, is the badge's and takes the click.
    const QPoint corner = tile->mapToParent(QPoint(-5, -5));
    // The corner is at (45, 45) in the parent, outside the tile but on the badge, which spans 40
    // to 70. Asking the parent shows who would get a real click there.
    QWidget* hit = parent.childAt(corner);
    QCOMPARE(hit, tile->deleteButton());
    // mouseClick expects coordinates of the clicked widget, so the corner is mapped from the
    // parent into the badge, where it is (5, 5).
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&parent, corner));
    QCOMPARE(tapped, QList<int>{7});
    QCOMPARE(tile->deleteButton()->tag(), 7);
}

// A badge that is shown but has no receiver would swallow clicks meant for the tile, so it lets
// them through until it is connected.
void TstDrawnButtons::badgeLetsClicksThroughUntilConnected()
{
    QWidget parent;
    parent.resize(200, 200);
    auto* tile = new UIImageButton(QRectF(50, 50, 60, 60), &parent);
    tile->setDeleteButtonHidden(false);
    QSignalSpy tileClicks(tile, &QAbstractButton::clicked);

    // Over the tile, the shown but unconnected badge lets the tile take the click.
    const QPoint overTile = tile->mapToParent(QPoint(5, 5));
    QCOMPARE(parent.childAt(overTile), tile);
    // This click is sent straight to the tile; that the badge does not stand in the way was
    // settled by childAt above.
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(tileClicks.count(), 1);

    tile->connectDeleteButton(this, [] {});
    QCOMPARE(parent.childAt(overTile), tile->deleteButton());
    // Switching interaction off on the tile reaches its badge as well, although the badge is not
    // the tile's child.
    tile->setUserInteractionEnabled(false);
    QVERIFY(parent.childAt(overTile) != tile->deleteButton());
}

void TstDrawnButtons::badgeFollowsTheTile()
{
    QWidget parent;
    parent.resize(300, 300);
    auto* tile = new UIImageButton(QRectF(50, 50, 60, 60), &parent);
    // The badge exists from the tile's construction but stays hidden until the tile is told to
    // show it.
    UIDeleteButton* badge = tile->deleteButton();
    QCOMPARE(badge->parentWidget(), &parent);
    QVERIFY(!badge->isVisibleTo(&parent));

    tile->setDeleteButtonHidden(false);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QVERIFY(badge->isVisible());

    // Both ways of moving are tried, the kit's own setFrame and Qt's plain move, because the badge
    // must follow either one.
    tile->setFrame(QRectF(120, 80, 60, 60));
    QCOMPARE(badgeInTile(*tile), QRect(-10, -10, 30, 30));
    tile->move(10, 200);
    QCOMPARE(badgeInTile(*tile), QRect(-10, -10, 30, 30));

    // The badge is visible when the tile is visible and the badge is not set hidden. Hiding and
    // showing the tile therefore brings it back without another call to setDeleteButtonHidden.
    tile->hide();
    QVERIFY(!badge->isVisible());
    tile->show();
    QVERIFY(badge->isVisible());
    tile->setDeleteButtonHidden(true);
    QVERIFY(!badge->isVisible());
    tile->setDeleteButtonHidden(false);
    QVERIFY(badge->isVisible());

    // Qt hands the disabled state down to children only, so for a sibling the tile has to pass it
    // on itself.
    tile->setEnabled(false);
    QVERIFY(!badge->isEnabled());
}

void TstDrawnButtons::badgeStaysJustAboveTheTile()
{
    QWidget parent;
    parent.resize(300, 300);
    auto* tile = new UIImageButton(QRectF(50, 50, 60, 60), &parent);
    // Created after the tile, so it starts above both the tile and the badge and covers the whole
    // parent.
    auto* cover = new QWidget(&parent);
    cover->setGeometry(0, 0, 300, 300);
    tile->connectDeleteButton(this, [] {});
    tile->setDeleteButtonHidden(false);
    const QPoint corner = tile->mapToParent(QPoint(-5, -5));
    QCOMPARE(parent.childAt(corner), cover);

    // Raising the tile must lift the badge too, and still leave the badge on top of the tile. The
    // tile's middle, (30, 30), is outside the badge, which ends at 20 in the tile's coordinates.
    tile->raise();
    QCOMPARE(parent.childAt(corner), tile->deleteButton());
    QCOMPARE(parent.childAt(tile->mapToParent(QPoint(30, 30))), tile);

    tile->stackUnder(cover);
    QCOMPARE(parent.childAt(corner), cover);
    // Qt keeps sibling widgets in the children list from bottom to top, so the index after the
    // tile's means directly above it, with nothing between.
    const QObjectList& order = parent.children();
    QCOMPARE(order.indexOf(tile->deleteButton()), order.indexOf(tile) + 1);
}

void TstDrawnButtons::badgeWaitsForTheTilesParentAndGoesWithTheTile()
{
    // Without a parent there is no place beside the tile for the badge. It must then neither
    // become a window of its own nor show inside the tile, although it is already set to be shown.
    auto* tile = new UIImageButton(QRectF(20, 20, 60, 60));
    tile->setDeleteButtonHidden(false);
    // QPointer turns null when the badge is destroyed, which makes the last check possible without
    // touching freed memory.
    QPointer<UIDeleteButton> badge = tile->deleteButton();
    QVERIFY(!badge->isWindow());
    QVERIFY(!badge->isVisibleTo(tile));

    QWidget parent;
    parent.resize(200, 200);
    // Once the tile gets a parent, the badge moves into it, takes its place at the corner and
    // shows, because the earlier wish to show it was kept.
    tile->setParent(&parent);
    QCOMPARE(badge->parentWidget(), &parent);
    QCOMPARE(badgeInTile(*tile), QRect(-10, -10, 30, 30));
    QVERIFY(badge->isVisibleTo(&parent));
    // Before anything is shown, a new frame takes the badge along too.
    tile->setFrame(QRectF(70, 40, 60, 60));
    QCOMPARE(badgeInTile(*tile), QRect(-10, -10, 30, 30));

    QWidget otherParent;
    tile->setParent(&otherParent);
    QCOMPARE(badge->parentWidget(), &otherParent);

    // otherParent is the badge's parent and is still alive here, so the badge can vanish only if
    // the tile takes it along.
    delete tile;
    QVERIFY(badge.isNull());
}

// The outline is inset by 2 on each side: 120 - 4 = 116 and 40 - 4 = 36.
void TstDrawnButtons::blackButtonWithoutTextDrawsOnlyItsOutline()
{
    BlackButton button(QRectF(0, 0, 120, 40));
    QCOMPARE(button.outlineRect(), QRectF(2, 2, 116, 36));
    QCOMPARE(button.textRect(), QRectF(2, 5, 116, 30));

    const QImage image = renderOf(button);
    // The middle of the top edge. Only the colour must be exact; alpha just has to exceed 100,
    // since antialiasing can thin the line.
    const QColor onOutline = image.pixelColor(60, 2);
    QCOMPARE(onOutline.rgb(), QColor(Qt::white).rgb());
    QVERIFY(onOutline.alpha() > 100);
    // The scanned area starts a few points inside the outline, so the soft edge of the line cannot
    // disturb the check.
    for (int y = 6; y < 34; ++y) {
        for (int x = 6; x < 114; ++x)
            QCOMPARE(image.pixelColor(x, y).alpha(), 0);
    }
}

// The expected grey is 0 for the black cross and 255 for the white one, compared with the red
// channel alone.
void TstDrawnButtons::closeCrossSpansTheMiddleHalf_data()
{
    QTest::addColumn<bool>("isWhite");
    QTest::addColumn<int>("grey");

    QTest::newRow("black cross") << false << 0;
    QTest::newRow("white cross") << true << 255;
}

void TstDrawnButtons::closeCrossSpansTheMiddleHalf()
{
    QFETCH(bool, isWhite);
    QFETCH(int, grey);

    CloseHelpButton button(QRectF(0, 0, 40, 40));
    button.setIsWhite(isWhite);
    // The circle takes the middle half of the button, 20 of 40 points, and the cross the middle
    // half of the circle, 10 of 20.
    QCOMPARE(button.circleRect(), QRectF(10, 10, 20, 20));
    QCOMPARE(button.crossRect(), QRectF(15, 15, 10, 10));

    const QImage image = renderOf(button);
    // This is the top of the circle. A transparent pixel reads as red 0 as well, so for the black
    // cross it is the alpha check that proves something was drawn.
    const QColor onCircle = image.pixelColor(20, 10);
    QCOMPARE(onCircle.red(), grey);
    QVERIFY(onCircle.alpha() > 100);
    QCOMPARE(image.pixelColor(5, 5).alpha(), 0);
}

QTEST_MAIN(TstDrawnButtons)
#include "tst_drawnbuttons.moc"
