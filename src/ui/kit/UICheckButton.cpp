/*
 * Draws a check box with an optional caption and flips its state on a left click. The geometry is
 * a chain: drawingRect() applies the indents, boxRect() and captionRect() divide that area, and
 * tickRect() is cut from the box. paintEvent() asks for these rectangles afresh, so they follow a
 * resize or a changed indent. A press arms m_pressed; the release disarms it and, inside the
 * widget, flips the state and emits clicked(). Whether the text is null, not just empty, picks the
 * layout.
 */
#include "ui/kit/UICheckButton.h"

#include "ui/kit/KitDrawing.h"
#include "ui/kit/UIConfiguration.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace dorvask {

namespace {

constexpr double kCheckCornerRadius = 5;
constexpr double kCaptionGap = 5;

} // namespace

UICheckButton::UICheckButton(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
    , m_textColor(UIConfiguration::systemWhiteColor())
    , m_backColor(204, 182, 142, qRound(0.6 * 255))
    , m_foreColor(102, 60, 30, qRound(0.9 * 255))
    , m_borderColor(102, 60, 30, qRound(0.8 * 255))
{
    // The box fill is partly transparent and its corners are round, so what lies behind the widget
    // has to show through.
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicking the box leaves the keyboard focus where it was, for example in a text field.
    setFocusPolicy(Qt::NoFocus);
    setFont(KitDrawing::boldSystemFont(17));
    setGeometry(frame.toRect());
}

UICheckButton::~UICheckButton() = default;

void UICheckButton::setFrame(const QRectF& frame)
{
    // Widget geometry is in whole pixels, so fractions are rounded here and frame() may differ
    // from the rectangle passed in.
    setGeometry(frame.toRect());
}

QRectF UICheckButton::frame() const
{
    return QRectF(geometry());
}

bool UICheckButton::isChecked() const
{
    return m_checked;
}

void UICheckButton::setChecked(bool checked)
{
    m_checked = checked;
    update();
}

void UICheckButton::click()
{
    setChecked(!m_checked);
}

QString UICheckButton::text() const
{
    return m_text;
}

void UICheckButton::setText(const QString& text)
{
    m_text = text;
}

QColor UICheckButton::textColor() const
{
    return m_textColor;
}

void UICheckButton::setTextColor(const QColor& color)
{
    m_textColor = color;
}

Qt::Alignment UICheckButton::textAlignment() const
{
    return m_textAlignment;
}

void UICheckButton::setTextAlignment(Qt::Alignment alignment)
{
    m_textAlignment = alignment;
}

QColor UICheckButton::backColor() const
{
    return m_backColor;
}

void UICheckButton::setBackColor(const QColor& color)
{
    m_backColor = color;
}

QColor UICheckButton::foreColor() const
{
    return m_foreColor;
}

void UICheckButton::setForeColor(const QColor& color)
{
    m_foreColor = color;
}

QColor UICheckButton::borderColor() const
{
    return m_borderColor;
}

void UICheckButton::setBorderColor(const QColor& color)
{
    m_borderColor = color;
}

QVariant UICheckButton::item() const
{
    return m_item;
}

void UICheckButton::setItem(const QVariant& item)
{
    m_item = item;
}

double UICheckButton::checkLineWidth() const
{
    return m_checkLineWidth;
}

void UICheckButton::setCheckLineWidth(double width)
{
    m_checkLineWidth = width;
}

double UICheckButton::buttonIndentX() const
{
    return m_buttonIndentX;
}

void UICheckButton::setButtonIndentX(double indent)
{
    m_buttonIndentX = indent;
}

double UICheckButton::buttonIndentY() const
{
    return m_buttonIndentY;
}

void UICheckButton::setButtonIndentY(double indent)
{
    m_buttonIndentY = indent;
}

int UICheckButton::tag() const
{
    return m_tag;
}

void UICheckButton::setTag(int tag)
{
    m_tag = tag;
}

QRectF UICheckButton::drawingRect() const
{
    const QRectF bounds(rect());
    if (m_buttonIndentX == 0 && m_buttonIndentY == 0)
        return bounds;
    return KitDrawing::inset(bounds, m_buttonIndentX, m_buttonIndentY);
}

QRectF UICheckButton::boxRect() const
{
    const QRectF area = drawingRect();
    const double w = area.width();
    const double h = area.height();
    if (m_text.isNull())
        return KitDrawing::inset(area, w / 5, h / 5);
    // With a caption the box sits at the right end of the (indented) width, counted from the
    // widget's own left edge: indented layouts in rows line the boxes up that way.
    const double side = 0.6 * h;
    // Without indents, a 200 x 40 button gets a box of side 24 at (160, 8): it ends at 184, with
    // 16 left free on its right.
    return QRectF(w - h, area.y() + h / 5, side, side);
}

QRectF UICheckButton::captionRect() const
{
    if (m_text.isNull())
        return {};
    const QRectF area = drawingRect();
    const double captionHeight = std::ceil(QFontMetricsF(font()).height());
    // The width leaves out a square of the area's height for the box, plus the gap: 200 x 40
    // without indents gives 155, which ends 5 before the box at 160.
    return QRectF(area.x(), std::round((area.height() - captionHeight) / 2),
                  area.width() - area.height() - kCaptionGap, captionHeight);
}

QRectF UICheckButton::tickRect() const
{
    const QRectF box = boxRect();
    return KitDrawing::inset(box, box.width() / 4, box.height() / 4);
}

void UICheckButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    if (!m_text.isNull()) {
        const QRectF caption = captionRect();
        painter.setFont(font());
        painter.setPen(m_textColor);
        // Shortened to the caption's width, so a long text ends in an ellipsis before it reaches
        // the box.
        const QString shown =
            QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, caption.width());
        // Aligned to the top because captionRect() has already centred the line vertically;
        // m_textAlignment is left to place it sideways.
        painter.drawText(caption, int(m_textAlignment | Qt::AlignTop) | Qt::TextSingleLine, shown);
    }

    const QRectF box = boxRect();
    painter.setPen(QPen(m_borderColor, 1));
    painter.setBrush(m_backColor);
    painter.drawPath(KitDrawing::roundedRectPath(box, kCheckCornerRadius));

    if (m_checked) {
        const QRectF tick = tickRect();
        QPainterPath path;
        // In a 12 x 12 tick rectangle the stroke runs from (0, 6) down to (3, 12) and up to (12,
        // 0).
        path.moveTo(tick.left(), tick.center().y());
        path.lineTo(tick.left() + tick.width() / 4, tick.bottom());
        path.lineTo(tick.right(), tick.top());
        // The brush set for the box is still active, and drawPath() would fill the open tick as if
        // it were a closed triangle.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_foreColor, m_checkLineWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
    }
}

// Qt's default double-click handler calls this too, so two quick clicks arm the button twice and
// flip the state twice.
void UICheckButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Ignored events go on to the parent widget, so other buttons keep working for whatever
        // holds this one.
        event->ignore();
        return;
    }
    m_pressed = true;
}

void UICheckButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        event->ignore();
        return;
    }
    // Disarmed before the position is tested: letting go outside drops the click, and another
    // press is needed before a release counts again.
    m_pressed = false;
    if (!rect().contains(event->position().toPoint()))
        return;
    // The state flips before anyone hears of the click, so handlers read the new one.
    click();
    emit clicked();
}

} // namespace dorvask
