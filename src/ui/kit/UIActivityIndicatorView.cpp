/*
 * Draws a busy wheel by repainting twelve strokes whose opacity shifts with each timer tick.
 * Starting runs the timer; a tick advances the phase modulo the spoke count and asks for a
 * repaint, and painting turns the phase into an age, and so an alpha, for each spoke. Whether the
 * wheel animates is kept apart from whether it is visible: the two move together only while it
 * hides when stopped.
 */
#include "ui/kit/UIActivityIndicatorView.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

// Also the number of steps in a turn: 12 steps of 80 ms take 960 ms.
constexpr int kSpokes = 12;
// A full turn a little under a second, as a busy wheel usually turns.
constexpr int kStepMilliseconds = 80;

QColor styleColor(UIActivityIndicatorView::Style style)
{
    return style == UIActivityIndicatorView::Style::Gray ? QColor(128, 128, 128) : Qt::white;
}

} // namespace

UIActivityIndicatorView::UIActivityIndicatorView(Style style, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
    , m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(kStepMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &UIActivityIndicatorView::step);
    const int side = int(sideForStyle(style));
    resize(side, side);
    hide();
}

UIActivityIndicatorView::~UIActivityIndicatorView() = default;

UIActivityIndicatorView::Style UIActivityIndicatorView::activityIndicatorViewStyle() const
{
    return m_style;
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(Style style)
{
    m_style = style;
    const int side = int(sideForStyle(style));
    resize(side, side);
    update();
}

double UIActivityIndicatorView::sideForStyle(Style style)
{
    return style == Style::WhiteLarge ? kLargeSide : kSmallSide;
}

QColor UIActivityIndicatorView::color() const
{
    // Worked out on each call, so a set colour outlives a change of style, while without one the
    // new style's colour applies at the next paint.
    return m_color.isValid() ? m_color : styleColor(m_style);
}

void UIActivityIndicatorView::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // Turning the flag off does not show a wheel that is already hidden.
    if (hides && !m_animating)
        hide();
}

void UIActivityIndicatorView::startAnimating()
{
    m_animating = true;
    // The phase is not reset, so the wheel goes on from where it stopped.
    m_timer->start();
    if (m_hidesWhenStopped)
        show();
    update();
}

void UIActivityIndicatorView::stopAnimating()
{
    m_animating = false;
    m_timer->stop();
    if (m_hidesWhenStopped)
        hide();
    update();
}

bool UIActivityIndicatorView::isAnimating() const
{
    return m_animating;
}

void UIActivityIndicatorView::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
}

QRectF UIActivityIndicatorView::frame() const
{
    return QRectF(geometry());
}

QSize UIActivityIndicatorView::sizeHint() const
{
    const int side = int(sideForStyle(m_style));
    return QSize(side, side);
}

void UIActivityIndicatorView::step()
{
    m_phase = (m_phase + 1) % kSpokes;
    update();
}

void UIActivityIndicatorView::paintEvent(QPaintEvent*)
{
    const double side = std::min(width(), height());
    if (side <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double outer = side / 2;
    const double inner = outer * 0.45;
    const double thickness = std::max(1.5, side / 12);
    QColor spoke = color();
    // With phase 3, spoke 0 has age (0 - 3 + 12) % 12 = 9; adding kSpokes keeps the remainder from
    // going negative.
    for (int i = 0; i < kSpokes; ++i) {
        // The leading spoke is solid; the ones behind it fade, which reads as turning.
        const int age = (i - m_phase + kSpokes) % kSpokes;
        // Age 0 gives alpha 1.0 and age 11 gives 0.25, so the faintest spoke still shows.
        spoke.setAlphaF(float(1.0 - 0.75 * age / (kSpokes - 1)));
        painter.setPen(QPen(spoke, thickness, Qt::SolidLine, Qt::RoundCap));
        painter.save();
        painter.rotate(-360.0 * i / kSpokes);
        // The outer end stops half a thickness short to leave room for the round cap: at side 20
        // the line runs from 4.5 to about 9.17, and the cap reaches 10.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + thickness / 2));
        painter.restore();
    }
}

} // namespace dorvask
