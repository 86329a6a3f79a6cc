/*
 * Lays out and paints a title, an amount and an optional button inside one rectangle. That
 * rectangle is frame(), and boundsRect() hands its size to the functions that place the texts and
 * the button, so painting and the readable geometry agree. Text widths are measured anew on each
 * call rather than cached. The button is a child widget, so layoutHelpButton() has to move it
 * whenever the header's size changes; setFrame() and resizeEvent() both see to that.
 */
#include "ui/kit/UICustomSectionHeader.h"

#include "foundation/RoundingMethods.h"
#include "model/Currency.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIConfiguration.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include <cmath>

namespace dorvask {

namespace {

QFont headerFont()
{
    return KitDrawing::boldSystemFont(14);
}

QAbstractButton* makeInfoButton()
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(button->style()->standardIcon(QStyle::SP_MessageBoxInformation));
    return button;
}

} // namespace

UICustomSectionHeader::UICustomSectionHeader(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFrame(frame);
    setHelpButton(makeInfoButton());
    // Hidden explicitly: a child that is merely not shown yet would appear together with the
    // header.
    m_helpButton->hide();
}

UICustomSectionHeader::~UICustomSectionHeader() = default;

void UICustomSectionHeader::setFrame(const QRectF& frame)
{
    // Stored before setGeometry(), whose resizeEvent() may already read frame().
    m_frame = frame;
    setGeometry(frame.toRect());
    // A widget that is not visible gets its resize event only when shown, so the button is placed
    // here as well.
    layoutHelpButton();
}

// Keeps the fractions of the frame that was set while its rounding still matches the widget. Once
// a layout has moved or resized the header, the real geometry counts.
QRectF UICustomSectionHeader::frame() const
{
    return m_frame.toRect() == geometry() ? m_frame : QRectF(geometry());
}

QString UICustomSectionHeader::text() const
{
    return m_text;
}

void UICustomSectionHeader::setText(const QString& text)
{
    m_text = text;
}

double UICustomSectionHeader::sum() const
{
    return m_sum;
}

void UICustomSectionHeader::setSum(double sum)
{
    m_sum = sum;
}

bool UICustomSectionHeader::showSum() const
{
    return m_showSum;
}

void UICustomSectionHeader::setShowSum(bool showSum)
{
    m_showSum = showSum;
    layoutHelpButton();
}

bool UICustomSectionHeader::showBackground() const
{
    return m_showBackground;
}

void UICustomSectionHeader::setShowBackground(bool showBackground)
{
    m_showBackground = showBackground;
}

QAbstractButton* UICustomSectionHeader::helpButton() const
{
    return m_helpButton;
}

void UICustomSectionHeader::setHelpButton(QAbstractButton* button)
{
    // Without this check, setting the same button again would delete it.
    if (button == m_helpButton)
        return;
    // Deletion waits for the event loop, so a button may be replaced from its own click handler.
    if (m_helpButton)
        m_helpButton->deleteLater();
    m_helpButton = button;
    if (m_helpButton) {
        m_helpButton->setParent(this);
        layoutHelpButton();
    }
}

QRectF UICustomSectionHeader::boundsRect() const
{
    return QRectF(QPointF(0, 0), frame().size());
}

bool UICustomSectionHeader::helpButtonShown() const
{
    // isHidden() rather than !isVisible(): a shown button in a header that is itself not on screen
    // still takes its room.
    return m_helpButton && !m_helpButton->isHidden();
}

double UICustomSectionHeader::helpButtonWidth() const
{
    return m_helpButton ? m_helpButton->width() : 0;
}

QRectF UICustomSectionHeader::helpButtonFrame() const
{
    const QRectF bounds = boundsRect();
    // A header 320 by 30 gives a button 30 by 30 at x 290, raised 2 points.
    return QRectF(bounds.width() - bounds.height(), -2, bounds.height(), bounds.height());
}

void UICustomSectionHeader::layoutHelpButton()
{
    if (m_helpButton)
        m_helpButton->setGeometry(helpButtonFrame().toRect());
}

double UICustomSectionHeader::verticalInset() const
{
    return boundsRect().height() > 25 ? 11 : 2;
}

QString UICustomSectionHeader::amountText() const
{
    // Stays empty without a provider or a default currency; the sum is formatted all the same.
    QString symbol;
    if (const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider()) {
        if (const std::shared_ptr<Currency> currency = provider->defaultCurrency())
            symbol = currency->symbol();
    }
    return RoundingMethods::bankingRoundingString(m_sum, symbol);
}

QRectF UICustomSectionHeader::titleRect() const
{
    const double amountWidth = QFontMetricsF(headerFont()).horizontalAdvance(amountText());
    QRectF rect = KitDrawing::inset(boundsRect(), 5, verticalInset());
    double narrowing = amountWidth + 5;
    if (helpButtonShown())
        narrowing += helpButtonWidth();
    // Header 320 wide, amount 60: 310 - 65 leaves 245, or 215 beside a shown button 30 wide. A
    // very long amount gives 0 rather than a negative width.
    rect.setWidth(std::max(0.0, rect.width() - narrowing));
    return rect;
}

QRectF UICustomSectionHeader::plainTitleRect() const
{
    const QRectF bounds = boundsRect();
    const double titleHeight = QFontMetricsF(headerFont()).height();
    // The line ends at the header's middle: height 44 and a line of 17 give y = 22 - 17 = 5.
    return QRectF(40, std::round(bounds.height() / 2 - titleHeight), std::round(bounds.width()),
                  std::round(bounds.height()));
}

QRectF UICustomSectionHeader::amountRect() const
{
    // The inset applies to both sides, so a shown button 30 wide takes 35 from the left too, which
    // matters only once the amount is cut.
    const double side = helpButtonShown() ? helpButtonWidth() + 5 : 5;
    return KitDrawing::inset(boundsRect(), side, verticalInset());
}

void UICustomSectionHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutHelpButton();
}

void UICustomSectionHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = headerFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    const QRectF bounds = boundsRect();
    // A header 30 high leaves the texts 8 points between the insets; the line runs on below
    // them rather than being cut.
    const int top = Qt::AlignTop | Qt::TextDontClip;

    if (m_showBackground) {
        const QPixmap background =
            KitImages::imageNamed(QStringLiteral("plainTableViewSectionBackground.png"));
        painter.drawPixmap(bounds, background, QRectF(QPointF(0, 0), background.size()));
    } else {
        const QRectF area = plainTitleRect();
        painter.setPen(UIConfiguration::modalDarkColor());
        // A dark copy one point down and right, drawn first, serves as the title's shadow.
        painter.drawText(area.translated(1, 1), Qt::AlignLeft | top, m_text);
        painter.setPen(UIConfiguration::systemWhiteColor());
        painter.drawText(area, Qt::AlignLeft | top, m_text);
    }

    painter.setPen(Qt::white);
    if (m_showBackground) {
        const QRectF area = titleRect();
        painter.drawText(area, Qt::AlignLeft | top,
                         metrics.elidedText(m_text, Qt::ElideRight, area.width()));
    }
    if (m_showSum) {
        const QRectF area = amountRect();
        painter.drawText(area, Qt::AlignRight | top,
                         metrics.elidedText(amountText(), Qt::ElideRight, area.width()));
    }
}

} // namespace dorvask
