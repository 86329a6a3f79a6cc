/*
 * Checks the help overlay, its button, the print stamp and the column highlight, comparing their
 * geometry with fixed rectangles and their painting with an expected area. QtTest runs a
 * table-driven slot once for each row of its _data partner, and each run builds its own widget, so
 * no state passes between rows. Drawing checks go through renderAlone() and then visibleBounds(),
 * which reduce a widget to the rectangle of its painted pixels. Clicks are followed with signal
 * spies and an event filter.
 */
#include "foundation/Strings.h"
#include "ui/kit/BlackButton.h"
#include "ui/kit/CloseHelpButton.h"
#include "ui/kit/PrintView.h"
#include "ui/kit/UIHelpButton.h"
#include "ui/kit/UIHelpView.h"
#include "ui/kit/UIHighlightedView.h"

#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>

#include <optional>

using namespace dorvask;

// QtTest pairs a slot with its _data slot by name alone, so both must be renamed together. A test
// that calls QFETCH fails without its rows.
class TstHelpOverlay : public QObject
{
    Q_OBJECT

private slots:
    void creationPlacesControlsInTheInset();
    void setRectLaysOutACentredPanel_data();
    void setRectLaysOutACentredPanel();
    void longTextScrollsInsideThePanel();
    void buttonsReachTheOwner();
    void helpButtonDrawsAHalfSizeCircle_data();
    void helpButtonDrawsAHalfSizeCircle();
    void stampSitsInTheLowerMiddle_data();
    void stampSitsInTheLowerMiddle();
    void stampShowsOnlyInAVisibleColour_data();
    void stampShowsOnlyInAVisibleColour();
    void highlightShowsOneColumn_data();
    void highlightShowsOneColumn();
};

namespace {

QRectF frameOf(const QWidget* widget)
{
    return QRectF(widget->geometry());
}

// The smallest rectangle holding every pixel that is not fully transparent; empty if none.
QRect visibleBounds(const QImage& image)
{
    // A default QRect is null, and uniting it with another rectangle gives that other one. The
    // first painted pixel therefore sets the bounds, and without one they stay empty.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() != 0)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Counts the presses that reach the widget it watches.
class PressCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        // False lets the event go on to the watched widget, so counting does not change what it
        // does.
        return false;
    }
};

QImage renderAlone(QWidget& widget)
{
    QImage picture(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // QImage leaves its pixels uninitialised, so without this fill leftover memory could count as
    // drawn.
    picture.fill(Qt::transparent);
    // DrawChildren alone leaves out DrawWindowBackground, which would fill the picture with the
    // background and make an empty widget look painted.
    widget.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

} // namespace

void TstHelpOverlay::creationPlacesControlsInTheInset()
{
    // How the account lists make theirs.
    UIHelpView help(QRectF(0, 3, 320, 768), QRectF(20, 20, 280, 728));
    QCOMPARE(help.inset(), QRectF(20, 20, 280, 728));
    // The inset spans x 20 to 300 and y 20 to 748. The close button ends at its right edge, 300 -
    // 30 = 270. The text starts 30 below the top and stops 10 above the bottom, 50 + 688 = 738.
    // The action button starts 40 above the bottom, at 708.
    QCOMPARE(frameOf(help.closeHelpButton()), QRectF(270, 20, 30, 30));
    QCOMPARE(frameOf(help.textView()), QRectF(23, 50, 274, 688));
    QCOMPARE(frameOf(help.blackButton()), QRectF(60, 708, 200, 30));
    QVERIFY(help.blackButton()->isHidden());
    QVERIFY(help.textView()->isReadOnly());
    QCOMPARE(help.title(), Strings::text("HelpTipTitle"));
    QCOMPARE(help.titleRect(), QRectF(30, 23, 260, 722));
}

void TstHelpOverlay::setRectLaysOutACentredPanel_data()
{
    QTest::addColumn<QSizeF>("size");
    // 0: no action button, 1: shown after setRect, 2: shown before it.
    QTest::addColumn<int>("blackButton");
    QTest::addColumn<QRectF>("inset");
    QTest::addColumn<QRectF>("close");
    QTest::addColumn<QRectF>("text");
    QTest::addColumn<QRectF>("black");
    // The panel is 20 narrower than the view, 300 high and centred: (768 - 300) / 2 = 234. The
    // wide row follows the same rule: 704 - 20 = 684 and (500 - 300) / 2 = 100.
    const QRectF tallInset(10, 234, 300, 300);
    const QRectF tallClose(280, 234, 30, 30);
    const QRectF tallBlack(50, 494, 220, 30);
    QTest::newRow("320 x 768") << QSizeF(320, 768) << 0 << tallInset << tallClose
                               << QRectF(13, 264, 294, 260) << tallBlack;
    // With the action button shown the text loses 40 of its height: it ends at 264 + 220 = 484, 10
    // above the button's top at 494. Without it the text runs on to 524, over the hidden button's
    // place.
    QTest::newRow("action button shown after") << QSizeF(320, 768) << 1 << tallInset << tallClose
                                               << QRectF(13, 264, 294, 220) << tallBlack;
    QTest::newRow("action button shown before") << QSizeF(320, 768) << 2 << tallInset << tallClose
                                                << QRectF(13, 264, 294, 220) << tallBlack;
    QTest::newRow("wide table") << QSizeF(704, 500) << 0 << QRectF(10, 100, 684, 300)
                                << QRectF(664, 100, 30, 30) << QRectF(13, 130, 678, 260)
                                << QRectF(50, 360, 604, 30);
}

void TstHelpOverlay::setRectLaysOutACentredPanel()
{
    QFETCH(QSizeF, size);
    QFETCH(int, blackButton);
    QFETCH(QRectF, inset);
    QFETCH(QRectF, close);
    QFETCH(QRectF, text);
    QFETCH(QRectF, black);
    UIHelpView help(QRectF(0, 3, 320, 768), QRectF(20, 20, 280, 728));
    if (blackButton == 2)
        help.showBlackButtonWithText(QStringLiteral("Open"));
    help.setRect(QRectF(QPointF(0, 44), size));
    if (blackButton == 1)
        help.showBlackButtonWithText(QStringLiteral("Open"));

    QCOMPARE(frameOf(&help), QRectF(QPointF(0, 44), size));
    QCOMPARE(help.inset(), inset);
    QCOMPARE(frameOf(help.closeHelpButton()), close);
    QCOMPARE(frameOf(help.textView()), text);
    // The action button stays at the bottom of the panel, below the text.
    QCOMPARE(frameOf(help.blackButton()), black);
    QCOMPARE(help.blackButton()->isHidden(), blackButton == 0);
    if (blackButton != 0) {
        QCOMPARE(help.blackButton()->buttonText(), QStringLiteral("Open"));
        QVERIFY(text.bottom() <= black.top());
    }
}

void TstHelpOverlay::longTextScrollsInsideThePanel()
{
    UIHelpView help(QRectF(0, 0, 320, 768), QRectF(20, 20, 280, 728));
    help.setRect(QRectF(0, 0, 320, 768));
    QStringList lines;
    for (int i = 0; i < 80; ++i)
        lines
            << QStringLiteral("Line %1 of a long tip that needs more room than the panel.").arg(i);
    help.setText(lines.join(QLatin1Char('\n')));
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    help.flashScrollIndicators();

    QCOMPARE(help.text(), lines.join(QLatin1Char('\n')));
    QCOMPARE(frameOf(help.textView()), QRectF(13, 264, 294, 260));
    QCOMPARE(help.inset(), QRectF(10, 234, 300, 300));
    // The scroll bar gets its range once the text has been laid out, so the check is repeated
    // while events run, for up to 60 seconds. A maximum above 0 means the 80 lines do not fit.
    QTRY_VERIFY_WITH_TIMEOUT(help.textView()->verticalScrollBar()->maximum() > 0, 60000);
}

void TstHelpOverlay::buttonsReachTheOwner()
{
    QWidget screen;
    screen.resize(320, 768);
    PressCounter screenPresses;
    screen.installEventFilter(&screenPresses);
    // The overlay is a child of the screen, so a press it ignored would travel up to the screen
    // and be counted.
    auto* help = new UIHelpView(QRectF(0, 0, 320, 768), QRectF(20, 20, 280, 728), &screen);
    help->setRect(QRectF(0, 0, 320, 768));
    help->showBlackButtonWithText(QStringLiteral("Open"));
    screen.show();
    QSignalSpy closed(help, &UIHelpView::closeClicked);
    QSignalSpy action(help, &UIHelpView::blackButtonClicked);

    // The backdrop takes a click for itself: the screen beneath does not react while a tip
    // is up.
    QTest::mouseClick(help, Qt::LeftButton, {}, QPoint(5, 5));
    // The click fell outside the panel, which begins at (10, 234). It must not close the tip
    // either, since closed.count() has to be 1 after the close button's own click.
    QCOMPARE(screenPresses.presses, 0);
    QTest::mouseClick(help->closeHelpButton(), Qt::LeftButton, {}, QPoint(15, 15));
    QTest::mouseClick(help->blackButton(), Qt::LeftButton, {}, QPoint(100, 15));
    QCOMPARE(closed.count(), 1);
    QCOMPARE(action.count(), 1);
}

void TstHelpOverlay::helpButtonDrawsAHalfSizeCircle_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QRectF>("circle");
    QTest::addColumn<double>("fontSize");
    // The circle takes half the width and half the height and is centred: 60 x 40 gives 30 x 20 at
    // (15, 10), an ellipse. The font size is the circle's height less 1, so 19 for both circles
    // that are 20 high.
    QTest::newRow("40 x 40") << QRectF(0, 0, 40, 40) << QRectF(10, 10, 20, 20) << 19.0;
    QTest::newRow("wide 60 x 40") << QRectF(0, 0, 60, 40) << QRectF(15, 10, 30, 20) << 19.0;
    QTest::newRow("64 x 64") << QRectF(0, 0, 64, 64) << QRectF(16, 16, 32, 32) << 31.0;
}

void TstHelpOverlay::helpButtonDrawsAHalfSizeCircle()
{
    QFETCH(QRectF, frame);
    QFETCH(QRectF, circle);
    QFETCH(double, fontSize);
    UIHelpButton button(frame);
    QCOMPARE(button.color(), QColor(Qt::white));
    QCOMPARE(button.circleRect(), circle);
    QCOMPARE(button.questionFontSize(), fontSize);
    QCOMPARE(button.questionRect(), circle.translated(0, -1));
    QVERIFY(QRectF(visibleBounds(renderAlone(button))).intersects(circle));
}

void TstHelpOverlay::stampSitsInTheLowerMiddle_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QRectF>("stamp");
    QTest::addColumn<QRectF>("band");
    QTest::addColumn<double>("fontSize");
    // The stamp is a third of the view in both directions and starts a third of the way across.
    // Its top is 10 below two thirds of the height, 40 + 10 = 50 here and 60 + 10 = 70 in the next
    // row, so it reaches 10 past the bottom. The text band is the middle three quarters of the
    // stamp, 20 * 0.75 = 15 high from 50 + 2.5, and the font size is half the stamp's height.
    QTest::newRow("600 x 60") << QSizeF(600, 60) << QRectF(200, 50, 200, 20)
                              << QRectF(200, 52.5, 200, 15) << 10.0;
    QTest::newRow("300 x 90") << QSizeF(300, 90) << QRectF(100, 70, 100, 30)
                              << QRectF(100, 73.75, 100, 22.5) << 15.0;
}

void TstHelpOverlay::stampSitsInTheLowerMiddle()
{
    QFETCH(QSizeF, size);
    QFETCH(QRectF, stamp);
    QFETCH(QRectF, band);
    QFETCH(double, fontSize);
    // The view sits at (8, 8), yet the expected rectangles count from its own corner, so its
    // position must not enter the result.
    PrintView view(QRectF(QPointF(8, 8), size));
    QCOMPARE(view.stampRect(), stamp);
    QCOMPARE(view.textRect(), band);
    QCOMPARE(view.textFontSize(), fontSize);
}

void TstHelpOverlay::stampShowsOnlyInAVisibleColour_data()
{
    // No colour: the view keeps its default.
    QTest::addColumn<std::optional<QColor>>("color");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("visible");
    QTest::newRow("default colour with text")
        << std::optional<QColor>() << QStringLiteral("Imported") << false;
    QTest::newRow("transparent red")
        << std::optional<QColor>(QColor(255, 0, 0, 0)) << QStringLiteral("Error") << false;
    // An invalid QColor still reports alpha 255, so a check of alpha alone would take it for
    // opaque.
    QTest::newRow("colour set to nothing")
        << std::optional<QColor>(QColor()) << QStringLiteral("Error") << false;
    QTest::newRow("red with text")
        << std::optional<QColor>(QColor(Qt::red)) << QStringLiteral("Error") << true;
    QTest::newRow("red frame without text")
        << std::optional<QColor>(QColor(Qt::red)) << QString() << true;
}

void TstHelpOverlay::stampShowsOnlyInAVisibleColour()
{
    QFETCH(std::optional<QColor>, color);
    QFETCH(QString, text);
    QFETCH(bool, visible);
    PrintView view(QRectF(0, 0, 600, 100));
    QCOMPARE(view.printColor().alpha(), 0);
    QVERIFY(view.printText().isEmpty());
    view.setPrintText(text);
    if (color)
        view.setPrintColor(*color);
    QCOMPARE(!visibleBounds(renderAlone(view)).isEmpty(), visible);
}

void TstHelpOverlay::highlightShowsOneColumn_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QRectF>("column");
    QTest::newRow("nothing selected") << -1 << QRectF();
    QTest::newRow("first") << 0 << QRectF(0, 0, 100, 80);
    QTest::newRow("third") << 2 << QRectF(200, 0, 100, 80);
    QTest::newRow("below -1 is still nothing") << -3 << QRectF();
}

void TstHelpOverlay::highlightShowsOneColumn()
{
    QFETCH(int, index);
    QFETCH(QRectF, column);
    UIHighlightedView layer(QRectF(0, 0, 300, 80));
    QCOMPARE(layer.selectedIndex(), -1);
    layer.setSelectedIndex(index);
    // The index is kept as given, even -3; only the highlight rectangle and the drawing treat it
    // as no selection.
    QCOMPARE(layer.selectedIndex(), index);
    QCOMPARE(layer.highlightRect(), column);
    const QRect shown = visibleBounds(renderAlone(layer));
    QCOMPARE(!shown.isEmpty(), !column.isEmpty());
    if (!column.isEmpty())
        QVERIFY(column.contains(QRectF(shown)));
}

QTEST_MAIN(TstHelpOverlay)
#include "tst_helpoverlay.moc"
