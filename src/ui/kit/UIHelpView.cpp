/*
 * Covers a screen with a painted backdrop and a panel holding a title, a scrolling text and two
 * buttons. paintEvent() draws the backdrop, the panel and the title, while the text and the
 * buttons are child widgets placed by layoutPanel(). Both work from m_inset, the panel's
 * rectangle, so a change to it needs a call to layoutPanel() and a repaint, as setRect() does.
 * Clicks on the buttons are passed on as the view's own signals, and the view does not hide itself
 * on them.
 */
#include "ui/kit/UIHelpView.h"

#include "foundation/Strings.h"
#include "ui/kit/BlackButton.h"
#include "ui/kit/CloseHelpButton.h"
#include "ui/kit/KitDrawing.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

namespace dorvask {

namespace {

// Alpha on a scale of 0 to 255: the scroll bar's handle rests at 150 and goes to 255 for the 700
// ms of a flash.
constexpr int kScrollIndicatorAlpha = 150;
constexpr int kScrollIndicatorFlashMs = 700;

QColor shadowColor()
{
    return QColor(0, 0, 0, 85);
}

QColor panelColor()
{
    return QColor::fromRgbF(0.94F, 0.89F, 0.78F, 0.8F);
}

} // namespace

UIHelpView::UIHelpView(const QRectF& frame, const QRectF& inset, QWidget* parent)
    : QWidget(parent)
    , m_inset(inset)
    , m_title(Strings::text("HelpTipTitle"))
{
    // The backdrop painted in paintEvent() is itself partly see-through, so Qt must not fill a
    // background under it.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setGeometry(frame.toRect());

    // The buttons start with empty frames; layoutPanel() at the end of the constructor gives them
    // their places.
    m_closeHelpButton = new CloseHelpButton(QRectF(), this);
    connect(m_closeHelpButton, &QAbstractButton::clicked, this, &UIHelpView::closeClicked);

    m_textView = new QTextEdit(this);
    m_textView->setReadOnly(true);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setFont(KitDrawing::systemFont(14));
    // The viewport is a widget of its own with its own background, so switching off the fill of
    // the text view alone would not let the panel show through.
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setAutoFillBackground(false);
    // Its own sheet, so a sheet of the screen beneath cannot paint over the panel.
    m_textView->setStyleSheet(
        QStringLiteral("QTextEdit { background: transparent; color: black; border: none; }"));
    setScrollIndicatorAlpha(kScrollIndicatorAlpha);

    m_blackButton = new BlackButton(QRectF(), this);
    m_blackButton->hide();
    connect(m_blackButton, &QAbstractButton::clicked, this, &UIHelpView::blackButtonClicked);

    // Needs the text view and both buttons to exist, as it places them without checking for null.
    layoutPanel();
}

UIHelpView::~UIHelpView() = default;

void UIHelpView::setRect(const QRectF& rect)
{
    // The widget's geometry is rounded to whole points, while the panel below is worked out from
    // the unrounded rectangle. A rect of 320 by 480 gives a panel at (10, 90), 300 wide and 300
    // high.
    setGeometry(rect.toRect());
    m_inset = QRectF(kPanelMargin, (rect.height() - kPanelHeight) / 2,
                     rect.width() - 2 * kPanelMargin, kPanelHeight);
    layoutPanel();
    // Asked for outright, because the panel can move while the view keeps its size, and Qt would
    // then see no reason to repaint.
    update();
}

void UIHelpView::layoutPanel()
{
    const double ix = m_inset.x();
    const double iy = m_inset.y();
    const double iw = m_inset.width();
    const double ih = m_inset.height();
    m_closeHelpButton->setFrame(
        QRectF(ix + iw - kCloseButtonSize, iy, kCloseButtonSize, kCloseButtonSize));
    // Below the title line, 3 points in from the panel's sides, ending 10 above its bottom.
    const double textHeight = ih - 40 - (m_blackButtonShown ? kBlackButtonRoom : 0);
    // In a panel 300 high the text runs from 30 to 290. With the action button shown it ends at
    // 250, and the button takes 260 to 290.
    m_textView->setGeometry(QRectF(ix + 3, iy + 30, iw - 6, textHeight).toRect());
    // The action button goes with the panel, so the room kept for it is where it is.
    m_blackButton->setFrame(QRectF(ix + 40, iy + ih - 40, iw - 80, 30));
}

QRectF UIHelpView::inset() const
{
    return m_inset;
}

void UIHelpView::setText(const QString& text)
{
    // Plain text: markup in a tip shows as typed.
    m_textView->setPlainText(text);
}

QString UIHelpView::text() const
{
    return m_textView->toPlainText();
}

void UIHelpView::setTitle(const QString& title)
{
    m_title = title;
}

QString UIHelpView::title() const
{
    return m_title;
}

void UIHelpView::flashScrollIndicators()
{
    setScrollIndicatorAlpha(255);
    // With this view as its context, the timer is dropped if the view is destroyed before the
    // flash ends.
    QTimer::singleShot(kScrollIndicatorFlashMs, this,
                       [this] { setScrollIndicatorAlpha(kScrollIndicatorAlpha); });
}

// The alpha exists only inside the style sheet, so a change of brightness writes the whole sheet
// again.
void UIHelpView::setScrollIndicatorAlpha(int alpha)
{
    // Thin white bars over the panel, like the indicators of a touch screen.
    m_textView->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 7px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: rgba(255, 255, 255, %1);"
                       " border-radius: 3px; min-height: 20px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
                       " { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
                       " { background: none; }")
            .arg(alpha));
}

void UIHelpView::showBlackButtonWithText(const QString& text)
{
    m_blackButton->setButtonText(text);
    m_blackButton->show();
    // Must be set before layoutPanel(), which reads it to shorten the text.
    m_blackButtonShown = true;
    layoutPanel();
}

CloseHelpButton* UIHelpView::closeHelpButton() const
{
    return m_closeHelpButton;
}

BlackButton* UIHelpView::blackButton() const
{
    return m_blackButton;
}

QTextEdit* UIHelpView::textView() const
{
    return m_textView;
}

QRectF UIHelpView::titleRect() const
{
    // Takes in nearly the whole panel, 280 by 294 for one of 300 by 300; it is the top alignment
    // in paintEvent() that puts the title on the first line.
    return KitDrawing::inset(m_inset, 10, 3);
}

void UIHelpView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // A vignette, lightest above the middle of the view: drawn in a space stretched by 1.5
    // vertically, so the round gradient becomes an upright oval.
    painter.save();
    painter.scale(1, 1.5);
    // The centre does not follow the view's size: after the stretch it lies at (160, 240). Within
    // 20 of it the colour is the plain light one.
    QRadialGradient vignette(QPointF(160, 160), 700, QPointF(160, 160), 20);
    vignette.setColorAt(0, QColor::fromRgbF(0.5F, 0.5F, 0.5F, 0.9F));
    vignette.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.7F));
    // The height is divided by the stretch so that the fill ends at the view's bottom edge: 480
    // becomes 320, which is drawn 480 high.
    painter.fillRect(QRectF(0, 0, width(), height() / 1.5), vignette);
    painter.restore();

    const QPainterPath panel = KitDrawing::roundedRectPath(m_inset, kPanelRadius);
    KitDrawing::drawWithShadow(painter, m_inset, QPointF(0, 0), 20, shadowColor(),
                               [&panel](QPainter& p) { p.fillPath(panel, panelColor()); });

    if (m_title.isEmpty())
        return;
    const QRectF titleArea = titleRect();
    const QFont font = KitDrawing::boldSystemFont(15);
    // Measured with the very font the title is drawn in; with another one the cut could come too
    // early or too late.
    const QString shown =
        QFontMetricsF(font).elidedText(m_title, Qt::ElideRight, titleArea.width());
    KitDrawing::drawWithShadow(
        painter, titleArea, QPointF(0, 0), 3, shadowColor(), [&](QPainter& p) {
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(titleArea, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shown);
        });
}

void UIHelpView::mousePressEvent(QMouseEvent* event)
{
    // An ignored mouse event travels on to the parent widget, and QWidget's own handler would
    // ignore it.
    event->accept();
}

void UIHelpView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace dorvask
