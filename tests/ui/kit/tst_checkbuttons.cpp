/*
 * Drives two check buttons and a sliding switch with synthetic mouse and touch input, then
 * compares their state, signal counts, geometry and painted pixels with fixed expectations.
 * Rendering tests paint a widget into an image through renderOf and sample single pixels. Mouse
 * input for the switch goes through sendMouse, which can also place a pointer far outside the
 * widget, while touch input uses one device that initTestCase creates before the first test and
 * the tests then share. The widgets are local to each test, so no widget state passes from one
 * test or data row to the next.
 */
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UICustomSwitch.h"
#include "ui/kit/UIRoundCheckButton.h"

#include <QPointingDevice>
#include <QtTest>

#include <memory>

using namespace dorvask;

namespace {

// The widget alone on a transparent image, without a window background.
QImage renderOf(QWidget& widget)
{
    // The format has an alpha channel, so pixels the widget leaves unpainted stay at alpha 0 and
    // can be told from painted ones.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The explicit empty flags replace the default ones, which would also draw the window
    // background and the children.
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The default global position (-1, -1) is a marker for "work it out from local", so a caller
// cannot ask for that exact global point.
void sendMouse(QWidget& widget, QEvent::Type type, const QPointF& local,
               const QPointF& global = QPointF(-1, -1))
{
    // QMouseEvent wants the buttons still down after the event: none once the left one is
    // released, the left one during a press or a drag.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // A move is caused by no button, so its button argument is NoButton while the held set still
    // names the left one; a press or release names the left button itself.
    QMouseEvent event(type, local, global == QPointF(-1, -1) ? widget.mapToGlobal(local) : global,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

// The class is declared in a .cpp file, so the moc output included after QTEST_MAIN is what makes
// its slots known to QtTest.
class TstCheckButtons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // QtTest pairs functions by name: the one ending in _data fills a table first, then the
    // function without the suffix runs once for each row.
    void checkBoxSitsRightOfItsCaption_data();
    void checkBoxSitsRightOfItsCaption();
    void clickTogglesBeforeTheOwnerHearsOfIt();
    void releaseOutsideChangesNothing();
    void checkBoxDrawsInTheColoursItIsGiven();

    void roundCheckFaceFollowsStateAndEnabling_data();
    void roundCheckFaceFollowsStateAndEnabling();
    void roundCheckSendsValueChangedOncePerClick();

    void switchKeepsItsOneSize();
    void switchSettersPlaceTheKnobSilently();
    void switchTouchSequences_data();
    void switchTouchSequences();

private:
    // Owns the touch device for the whole run. It is null until initTestCase has run, and the
    // touch rows of switchTouchSequences use it without a check.
    std::unique_ptr<QPointingDevice> m_touchScreen;
};

void TstCheckButtons::initTestCase()
{
    // QtTest calls this once before the other tests; createTouchDevice leaves ownership with the
    // caller, hence the smart pointer.
    m_touchScreen.reset(QTest::createTouchDevice());
}

void TstCheckButtons::checkBoxSitsRightOfItsCaption_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPointF>("indent");
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<double>("captionX");
    QTest::addColumn<double>("captionWidth");

    // In these rows the box side is 0.6 of the height left after the indents, here 30 * 0.6 = 18,
    // and a box without a caption is centred: (30 - 18) / 2 = 6.
    QTest::newRow("box alone sits in the middle")
        << QRectF(0, 0, 30, 30) << QString() << QPointF() << QRectF(6, 6, 18, 18) << 0.0 << 0.0;
    // With a caption the box starts one height before the right end, 200 - 30 = 170, and the
    // caption stops 5 short of it, at 165.
    QTest::newRow("caption takes the room left of the box")
        << QRectF(0, 0, 200, 30) << QStringLiteral("Paid") << QPointF() << QRectF(170, 6, 18, 18)
        << 0.0 << 165.0;
    QTest::newRow("an empty caption still keeps its room")
        << QRectF(0, 0, 200, 30) << QStringLiteral("") << QPointF() << QRectF(170, 6, 18, 18) << 0.0
        << 165.0;
    // The indented box is placed from the widget's left edge, the caption from the indent.
    QTest::newRow("indents shrink box and caption")
        << QRectF(0, 0, 200, 30) << QStringLiteral("Paid") << QPointF(10, 5)
        << QRectF(160, 9, 12, 12) << 10.0 << 155.0;
    // The room inside the indents is 30 by 30, so the box is 18 wide as in the first row and moves
    // by the indent: 5 + 6 = 11.
    QTest::newRow("indented box alone") << QRectF(0, 0, 40, 40) << QString() << QPointF(5, 5)
                                        << QRectF(11, 11, 18, 18) << 0.0 << 0.0;
}

void TstCheckButtons::checkBoxSitsRightOfItsCaption()
{
    QFETCH(QRectF, frame);
    QFETCH(QString, text);
    QFETCH(QPointF, indent);
    QFETCH(QRectF, box);
    QFETCH(double, captionX);
    QFETCH(double, captionWidth);

    UICheckButton button(frame);
    button.setText(text);
    button.setButtonIndentX(indent.x());
    button.setButtonIndentY(indent.y());

    QCOMPARE(button.boxRect(), box);
    const QRectF caption = button.captionRect();
    QCOMPARE(caption.x(), captionX);
    QCOMPARE(caption.width(), captionWidth);
    // A null text stands for no caption at all, so only then is there no vertical position to
    // check.
    if (!text.isNull()) {
        // The caption is centred on the (indented) height, whatever the font.
        const double height = frame.height() - 2 * indent.y();
        // The expected centre leaves out the indent itself: height 30 with indent 5 gives 20 / 2 =
        // 10, not 15. Half a unit is allowed for rounding.
        QVERIFY(qAbs(caption.center().y() - height / 2) <= 0.5);
    }
}

void TstCheckButtons::clickTogglesBeforeTheOwnerHearsOfIt()
{
    UICheckButton button(QRectF(0, 0, 30, 30));
    QList<bool> seenByOwner;
    // The state is read inside the handler, not after the click, so a button that emitted before
    // toggling would record false, true instead of true, false.
    connect(&button, &UICheckButton::clicked, this,
            [&] { seenByOwner.append(button.isChecked()); });

    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(15, 15));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(15, 15));
    QCOMPARE(seenByOwner, (QList<bool>{true, false}));

    // Setting the state from code must not emit clicked, so the list still holds the two entries
    // from the mouse clicks.
    button.setChecked(true);
    QVERIFY(button.isChecked());
    QCOMPARE(seenByOwner.size(), 2);
}

void TstCheckButtons::checkBoxDrawsInTheColoursItIsGiven()
{
    UICheckButton button(QRectF(0, 0, 60, 44));
    button.setBackColor(Qt::white);
    button.setForeColor(Qt::blue);
    button.setBorderColor(Qt::red);
    QCOMPARE(button.foreColor(), QColor(Qt::blue));
    QCOMPARE(button.borderColor(), QColor(Qt::red));
    button.setChecked(true);
    const QImage image = renderOf(button);

    // Inside the box clear of the tick its fill; on the tick's long stroke the tick's colour;
    // on its left edge the outline's.
    const QRectF box = button.boxRect();
    const QRectF tick = button.tickRect();
    // Three units in from the corner is past the outline and still short of the tick.
    QCOMPARE(image.pixelColor(QPointF(box.left() + 3, box.top() + 3).toPoint()), QColor(Qt::white));
    // The x is halfway between a quarter of the tick's width and its right end, that is left + 5/8
    // of the width, at mid height.
    const QPointF onStroke((tick.left() + tick.width() / 4 + tick.right()) / 2, tick.center().y());
    const QColor stroke = image.pixelColor(onStroke.toPoint());
    // Thresholds replace an exact match because smoothed edges may blend the stroke with the white
    // fill.
    QVERIFY2(stroke.blue() > 200 && stroke.red() < 80, qPrintable(stroke.name()));
    int reddest = 0;
    // The box edge can fall between pixels, so three columns around it are searched and the
    // strongest red is kept.
    for (int x = int(box.left()) - 1; x <= int(box.left()) + 1; ++x) {
        const QColor edge = image.pixelColor(x, int(box.center().y()));
        // White fill also has full red; asking for low blue keeps it from passing as outline, and
        // the alpha test drops unpainted pixels.
        if (edge.blue() < 150 && edge.alpha() > 0)
            reddest = std::max(reddest, edge.red());
    }
    QVERIFY2(reddest > 150, qPrintable(QString::number(reddest)));
}

void TstCheckButtons::releaseOutsideChangesNothing()
{
    UICheckButton check(QRectF(0, 0, 30, 30));
    QSignalSpy checkSpy(&check, &UICheckButton::clicked);
    UIRoundCheckButton round(QRectF(0, 0, 30, 30));
    QSignalSpy roundSpy(&round, &UIRoundCheckButton::valueChanged);

    // Both buttons go through the same press and release as plain widgets; x 45 lies beyond their
    // width of 30.
    for (QWidget* button : {static_cast<QWidget*>(&check), static_cast<QWidget*>(&round)}) {
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(15, 15));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(45, 15));
    }

    QVERIFY(!check.isChecked());
    QVERIFY(!round.isChecked());
    QCOMPARE(checkSpy.count(), 0);
    QCOMPARE(roundSpy.count(), 0);
}

void TstCheckButtons::roundCheckFaceFollowsStateAndEnabling_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QColor>("fill");

    const QColor green = QColor::fromRgbF(0.349F, 0.624F, 0.318F);
    const QColor blue = QColor::fromRgbF(0.176F, 0.42F, 0.976F);
    // An invalid colour marks the row that expects no fill, which the test turns into a check for
    // transparent pixels.
    QTest::newRow("enabled, unchecked: a ring only") << true << false << QColor();
    QTest::newRow("enabled, checked: green") << true << true << green;
    // Being disabled outranks the checked state: both disabled rows expect the same blue face.
    QTest::newRow("disabled, unchecked: blue with tick") << false << false << blue;
    QTest::newRow("disabled, checked: blue with tick") << false << true << blue;
}

void TstCheckButtons::roundCheckFaceFollowsStateAndEnabling()
{
    QFETCH(bool, enabled);
    QFETCH(bool, checked);
    QFETCH(QColor, fill);

    UIRoundCheckButton button(QRectF(0, 0, 40, 30));
    button.setChecked(checked);
    button.setEnabled(enabled);
    // The circle is 20 across and centred in the 40 by 30 widget: (40 - 20) / 2 = 10 and (30 - 20)
    // / 2 = 5.
    QCOMPARE(button.circleRect(), QRectF(10, 5, 20, 20));

    const QImage image = renderOf(button);
    const QPoint corner = button.circleRect().topLeft().toPoint();
    // Inside the circle, clear of the tick; and a point on the tick's corner.
    const QColor inside = image.pixelColor(corner + QPoint(13, 13));
    // With the circle's corner at (10, 5) this samples pixel (18, 18), while the fill is sampled
    // at (23, 18).
    const QColor onTick = image.pixelColor(corner + QPoint(8, 13));
    if (!fill.isValid()) {
        QCOMPARE(inside.alpha(), 0);
        QCOMPARE(onTick.alpha(), 0);
        return;
    }
    // The expected colour was made from fractions and keeps finer steps than an image pixel, so
    // both are compared as 8-bit values.
    QCOMPARE(inside.rgb(), fill.rgb());
    QCOMPARE(onTick, QColor(Qt::white));
}

void TstCheckButtons::roundCheckSendsValueChangedOncePerClick()
{
    UIRoundCheckButton button(QRectF(0, 0, 30, 30));
    QSignalSpy spy(&button, &UIRoundCheckButton::valueChanged);

    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(15, 15));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QVERIFY(button.isChecked());

    // A change made from code is silent, so the count stays at the one click. It also leaves the
    // button unchecked for the disabled part below.
    button.setChecked(false);
    QCOMPARE(spy.count(), 1);

    button.setEnabled(false);
    // The expected warnings must be registered before the click. QtTest fails the test if one
    // never arrives, so these calls also prove that the disabled button accepts neither event.
    QTest::ignoreMessage(QtWarningMsg,
                         "Mouse event \"MousePress\" not accepted by receiving widget");
    QTest::ignoreMessage(QtWarningMsg,
                         "Mouse event \"MouseRelease\" not accepted by receiving widget");
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(15, 15));
    QCOMPARE(spy.count(), 1);
    QVERIFY(!button.isChecked());
}

void TstCheckButtons::switchKeepsItsOneSize()
{
    QWidget parent;
    // Only the position of the given frame is used; the size stays 94 by 27 through the
    // constructor, setFrame and setGeometry alike.
    UICustomSwitch customSwitch(QRectF(10, 20, 200, 100), &parent);
    QCOMPARE(customSwitch.geometry(), QRect(10, 20, 94, 27));

    customSwitch.setFrame(QRectF(5, 6, 300, 300));
    QCOMPARE(customSwitch.geometry(), QRect(5, 6, 94, 27));
    customSwitch.setGeometry(0, 0, 10, 10);
    QCOMPARE(customSwitch.size(), QSize(94, 27));
}

void TstCheckButtons::switchSettersPlaceTheKnobSilently()
{
    UICustomSwitch customSwitch;
    QSignalSpy spy(&customSwitch, &UICustomSwitch::valueChanged);
    QCOMPARE(customSwitch.knobFrame(), QRectF(0, 0, 49, 27));

    customSwitch.setOn(true);
    // sliderRect gives the resting place for the current state and knobFrame where the knob is
    // now; without animation they agree at once.
    QCOMPARE(customSwitch.sliderRect(), QRectF(46, 0, 49, 27));
    QCOMPARE(customSwitch.knobFrame(), QRectF(46, 0, 49, 27));

    // The second argument asks for an animated move. The state is already off while the knob still
    // travels, and finishKnobAnimation takes it to its end without waiting.
    customSwitch.setOn(false, true);
    QVERIFY(customSwitch.isKnobAnimating());
    QVERIFY(!customSwitch.isOn());
    customSwitch.finishKnobAnimation();
    QCOMPARE(customSwitch.knobFrame().x(), 0.0);
    QCOMPARE(spy.count(), 0);
}

void TstCheckButtons::switchTouchSequences_data()
{
    QTest::addColumn<bool>("touchScreen");
    QTest::addColumn<bool>("initiallyOn");
    QTest::addColumn<bool>("allowSlide");
    QTest::addColumn<double>("pressX");
    QTest::addColumn<QList<double>>("moves");
    QTest::addColumn<double>("knobXAfterMoves");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("valueChanges");

    const QList<double> none;
    // The knob is 49 wide and rests at 0 when off, so a press at 70 misses it and one at 10 hits
    // it. When on it rests at 46, so 70 hits it and 20 does not.
    QTest::newRow("tap beside the knob toggles")
        << false << false << true << 70.0 << none << 0.0 << "release" << true << 1;
    QTest::newRow("tap on the knob toggles")
        << false << true << true << 70.0 << none << 46.0 << "release" << false << 1;
    // The signal reports a completed touch rather than a change, so the count is 1 although the
    // switch ends as it began.
    QTest::newRow("drag right and back left stays off, still reported")
        << false << false << true << 10.0 << QList<double>{90, 0} << 0.0 << "release" << false << 1;
    // A dragged knob is centred on the pointer, 60 - 49 / 2 = 35.5, and kept within 0 to 94 - 49 =
    // 45. Moves to 70 or 80 therefore stop at 45, one short of the resting place 46.
    QTest::newRow("drag past the middle turns on")
        << false << false << true << 10.0 << QList<double>{60} << 35.5 << "release" << true << 1;
    // The press at 70 misses the knob, so the move does not shift it and the release toggles like
    // a tap.
    QTest::newRow("drag that did not start on the knob is a tap")
        << false << false << true << 70.0 << QList<double>{0} << 0.0 << "release" << true << 1;
    QTest::newRow("without sliding a drag leaves the knob and toggles")
        << false << false << false << 10.0 << QList<double>{90} << 0.0 << "release" << true << 1;
    QTest::newRow("touch cancel after a drag changes nothing")
        << true << false << true << 10.0 << QList<double>{80} << 45.0 << "cancel" << false << 0;
    QTest::newRow("touch cancel of a tap while on changes nothing")
        << true << true << true << 20.0 << none << 46.0 << "cancel" << true << 0;
    QTest::newRow("far-away release changes nothing")
        << false << false << true << 10.0 << none << 0.0 << "farRelease" << false << 0;
    // The press at 60 hits the knob resting at 46 and the drag takes it to 0, yet the state stays
    // on, so the knob has to return to 46.
    QTest::newRow("far-away release after a drag puts the knob back")
        << false << true << true << 60.0 << QList<double>{0} << 0.0 << "farRelease" << true << 0;
    QTest::newRow("touch drag past the middle turns on")
        << true << false << true << 10.0 << QList<double>{70} << 45.0 << "release" << true << 1;
}

void TstCheckButtons::switchTouchSequences()
{
    QFETCH(bool, touchScreen);
    QFETCH(bool, initiallyOn);
    QFETCH(bool, allowSlide);
    QFETCH(double, pressX);
    QFETCH(QList<double>, moves);
    QFETCH(double, knobXAfterMoves);
    QFETCH(QString, ending);
    QFETCH(bool, on);
    QFETCH(int, valueChanges);

    // Touches go through the window, as a touch screen's would.
    QWidget window;
    window.resize(200, 100);
    UICustomSwitch customSwitch(QRectF(20, 30, 0, 0), &window);
    customSwitch.setOn(initiallyOn);
    customSwitch.setAllowUserSlide(allowSlide);
    QSignalSpy spy(&customSwitch, &UICustomSwitch::valueChanged);
    const double y = UICustomSwitch::kHeight / 2;

    window.show();
    // Touches are delivered through the window, so it has to be on screen first; mouse events are
    // sent straight to the switch.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Each touch sequence is a temporary that sends its event when the statement ends, so every
    // call delivers exactly one step.
    auto touch = [&](QEvent::Type type, double x) {
        const QPoint point{int(x), int(y)};
        if (type == QEvent::TouchBegin)
            QTest::touchEvent(&customSwitch, m_touchScreen.get()).press(0, point, &customSwitch);
        else if (type == QEvent::TouchUpdate)
            QTest::touchEvent(&customSwitch, m_touchScreen.get()).move(0, point, &customSwitch);
        else
            QTest::touchEvent(&customSwitch, m_touchScreen.get()).release(0, point, &customSwitch);
    };

    if (touchScreen)
        touch(QEvent::TouchBegin, pressX);
    else
        sendMouse(customSwitch, QEvent::MouseButtonPress, QPointF(pressX, y));
    for (double x : moves) {
        if (touchScreen)
            touch(QEvent::TouchUpdate, x);
        else
            sendMouse(customSwitch, QEvent::MouseMove, QPointF(x, y));
    }
    QCOMPARE(customSwitch.knobFrame().x(), knobXAfterMoves);

    // An ordinary ending happens where the pointer last was, so the release adds no movement of
    // its own.
    const QPointF lastPoint(moves.isEmpty() ? pressX : moves.last(), y);
    if (ending == QLatin1String("cancel")) {
        // QtTest's touch sequences have no cancel step, so the event is built and sent directly to
        // the switch.
        QTouchEvent cancel(QEvent::TouchCancel, m_touchScreen.get());
        QCoreApplication::sendEvent(&customSwitch, &cancel);
    } else if (ending == QLatin1String("farRelease")) {
        // Both positions are passed, so sendMouse does not derive the global one, and the point is
        // far outside whatever the window's place on screen.
        const QPointF farAway(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX);
        sendMouse(customSwitch, QEvent::MouseButtonRelease, farAway, farAway);
    } else if (touchScreen) {
        touch(QEvent::TouchEnd, lastPoint.x());
    } else {
        sendMouse(customSwitch, QEvent::MouseButtonRelease, lastPoint);
    }

    QCOMPARE(customSwitch.isOn(), on);
    QCOMPARE(spy.count(), valueChanges);
    // The highlight must be gone after every kind of ending, cancelled ones included.
    QVERIFY(!customSwitch.isKnobHighlighted());
    customSwitch.finishKnobAnimation();
    // Once a running animation is finished, the knob must rest where the state says, even if a
    // drag had moved it.
    QCOMPARE(customSwitch.knobFrame(), customSwitch.sliderRect());
}

QTEST_MAIN(TstCheckButtons)
#include "tst_checkbuttons.moc"
