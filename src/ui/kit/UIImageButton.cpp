/*
 * Paints an icon tile, as a picture with an optional caption strip or as a question mark face, and
 * keeps a delete badge at its top left corner. The badge sticks out of the tile, and Qt clips
 * children to their parent, so it lives beside the tile as a child of the same parent. Position,
 * stacking, visibility, enabled state and mouse handling therefore have to be passed on by hand;
 * followWithDeleteButton does it all at once, and event() and the setters call it or its helpers
 * when something changes. The rect methods hold the geometry that paintEvent draws with.
 */
#include "ui/kit/UIImageButton.h"

#include "ui/kit/KitDrawing.h"
#include "ui/kit/KitImages.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

constexpr double kImageButtonCornerRadius = 5;
constexpr int kBackgroundCap = 10;
constexpr double kCaptionStripHeight = 20;
// Relative to the tile's top left corner: 10 points stand out on the left and top, 20 reach into
// the tile.
const QRectF kDeleteButtonRect(-10, -10, 30, 30);

// Shared by painting and isCaptionCut, so the measured width is that of the text drawn.
QFont captionFont()
{
    return KitDrawing::boldSystemFont(11);
}

} // namespace

UIImageButton::UIImageButton(const QRectF& frame, QWidget* parent)
    : QAbstractButton(parent)
    , m_foreColor(102, 60, 30, qRound(0.9 * 255))
    , m_backColor(249, 237, 197)
    , m_borderColor(102, 60, 30, qRound(0.8 * 255))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(frame.toRect());
    // Until the tile has a parent the badge waits inside it, hidden.
    m_deleteButton = new UIDeleteButton(kDeleteButtonRect, parent != nullptr ? parent : this);
    // The badge did not exist when the geometry was set above, so it is brought into line here.
    followWithDeleteButton();
}

UIImageButton::~UIImageButton()
{
    // As a child of the tile's parent the badge would outlive the tile. If the parent has already
    // destroyed it, the guarded pointer is null and the delete does nothing.
    delete m_deleteButton.data();
}

void UIImageButton::setFrame(const QRectF& frame)
{
    setGeometry(frame.toRect());
    // A tile that is not shown yet hears of the move only when it shows; the badge should not
    // wait for that.
    followWithDeleteButton();
}

QRectF UIImageButton::frame() const
{
    return QRectF(geometry());
}

QPixmap UIImageButton::image() const
{
    return m_image;
}

void UIImageButton::setImage(const QPixmap& image)
{
    m_image = image;
    update();
}

bool UIImageButton::showBackground() const
{
    return m_showBackground;
}

void UIImageButton::setShowBackground(bool show)
{
    m_showBackground = show;
}

bool UIImageButton::showText() const
{
    return m_showText;
}

void UIImageButton::setShowText(bool show)
{
    m_showText = show;
    update();
}

bool UIImageButton::resizeImage() const
{
    return m_resizeImage;
}

void UIImageButton::setResizeImage(bool resize)
{
    m_resizeImage = resize;
}

bool UIImageButton::drawQuestion() const
{
    return m_drawQuestion;
}

void UIImageButton::setDrawQuestion(bool draw)
{
    m_drawQuestion = draw;
}

QColor UIImageButton::foreColor() const
{
    return m_foreColor;
}

void UIImageButton::setForeColor(const QColor& color)
{
    m_foreColor = color;
}

QColor UIImageButton::backColor() const
{
    return m_backColor;
}

void UIImageButton::setBackColor(const QColor& color)
{
    m_backColor = color;
}

QColor UIImageButton::borderColor() const
{
    return m_borderColor;
}

void UIImageButton::setBorderColor(const QColor& color)
{
    m_borderColor = color;
}

bool UIImageButton::isDeleteButtonHidden() const
{
    return m_deleteButtonHidden;
}

void UIImageButton::setDeleteButtonHidden(bool hidden)
{
    // The wish is kept apart from the badge's actual visibility, which also depends on the tile
    // being shown and having a parent.
    m_deleteButtonHidden = hidden;
    updateDeleteButtonVisibility();
}

UIDeleteButton* UIImageButton::deleteButton() const
{
    return m_deleteButton.data();
}

QRectF UIImageButton::deleteButtonRect() const
{
    return kDeleteButtonRect;
}

void UIImageButton::prepareDeleteButtonForClicks()
{
    if (m_deleteButton.isNull())
        return;
    // Copies the tag as it is now; a later setTag does not reach the badge, so the tag has to be
    // set first.
    m_deleteButton->setTag(m_tag);
    m_deleteButtonTakesClicks = true;
    updateDeleteButtonInteraction();
}

void UIImageButton::setUserInteractionEnabled(bool enabled)
{
    m_userInteractionEnabled = enabled;
    // Mouse events then pass to whatever lies below, while the tile keeps its enabled look. The
    // badge is a sibling and needs the same attribute set on it separately.
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    updateDeleteButtonInteraction();
}

bool UIImageButton::isUserInteractionEnabled() const
{
    return m_userInteractionEnabled;
}

int UIImageButton::tag() const
{
    return m_tag;
}

void UIImageButton::setTag(int tag)
{
    m_tag = tag;
}

double UIImageButton::alpha() const
{
    return m_alpha;
}

void UIImageButton::setAlpha(double alpha)
{
    // Values outside 0 to 1 are pulled to the nearer end.
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    update();
}

QRectF UIImageButton::imageRect() const
{
    if (m_image.isNull() || m_drawQuestion)
        return {};
    const QRectF area(rect());
    if (m_resizeImage)
        return area;
    const QSizeF picture = m_image.deviceIndependentSize();
    if (picture.isEmpty())
        return {};
    // The icon covers the tile at its own proportions; the rounded clip cuts the overflow.
    if (picture.width() > picture.height()) {
        // A 200x100 picture in a 60x60 tile becomes 120 wide and starts at -30, so 30 points are
        // cut on the left and right. The portrait case below does the same vertically.
        const double width = area.height() * picture.width() / picture.height();
        return QRectF(area.x() + (area.width() - width) / 2, area.y(), width, area.height());
    }
    const double height = area.width() * picture.height() / picture.width();
    return QRectF(area.x(), area.y() + (area.height() - height) / 2, area.width(), height);
}

QRectF UIImageButton::questionRect() const
{
    const QRectF area(rect());
    // The margin grows with the tile: a side of 60 gives 12 - 2 = 10.
    return KitDrawing::inset(area, std::round(area.width() / 5) - 2,
                             std::round(area.height() / 5) - 2);
}

bool UIImageButton::drawsCaption() const
{
    // The caption geometry, the tooltip and the painting all ask here, so an empty text or
    // question mode switches them off together.
    return m_showText && !m_drawQuestion && !text().isEmpty();
}

QRectF UIImageButton::captionStripRect() const
{
    if (!drawsCaption())
        return {};
    const QRectF area(rect());
    return KitDrawing::inset(QRectF(0, area.y() + area.height() - kCaptionStripHeight, area.width(),
                                    kCaptionStripHeight),
                             1, 1);
}

QRectF UIImageButton::captionTextRect() const
{
    if (!drawsCaption())
        return {};
    return KitDrawing::inset(captionStripRect(), 0, 3);
}

void UIImageButton::setVisible(bool visible)
{
    // show() and hide() also arrive here, as they call the virtual setVisible; a sibling badge
    // would not follow them by itself.
    QAbstractButton::setVisible(visible);
    updateDeleteButtonVisibility();
}

bool UIImageButton::isCaptionCut() const
{
    if (!drawsCaption() || text().isEmpty())
        return false;
    return QFontMetricsF(captionFont()).horizontalAdvance(text()) > captionTextRect().width();
}

bool UIImageButton::event(QEvent* event)
{
    // A tile without a tooltip of its own shows the full caption when it is painted shortened.
    // Otherwise a tooltip still up is hidden and the event counts as handled; a tile with its own
    // tooltip goes to the base class.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (isCaptionCut())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    // The base class handles the event before the badge is adjusted to the tile.
    const bool handled = QAbstractButton::event(event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
        followWithDeleteButton();
        break;
    case QEvent::ZOrderChange:
        stackDeleteButtonAbove();
        break;
    case QEvent::EnabledChange:
        // Qt passes the enabled state down to children, not to siblings.
        if (!m_deleteButton.isNull())
            m_deleteButton->setEnabled(isEnabled());
        break;
    default:
        break;
    }
    return handled;
}

void UIImageButton::followWithDeleteButton()
{
    if (m_deleteButton.isNull())
        return;
    // Without a parent the tile hosts the badge itself, and updateDeleteButtonVisibility keeps it
    // hidden there.
    QWidget* host = parentWidget() != nullptr ? parentWidget() : this;
    if (m_deleteButton->parentWidget() != host)
        m_deleteButton->setParent(host);
    // The order counts: the position is in the host's coordinates, setParent() hides a widget so
    // visibility has to follow it, and stacking needs the common parent. A tile at (50, 40) puts
    // the badge at (40, 30).
    const QPointF corner = host == this ? QPointF() : QPointF(geometry().topLeft());
    m_deleteButton->setGeometry(kDeleteButtonRect.translated(corner).toRect());
    m_deleteButton->setEnabled(isEnabled());
    updateDeleteButtonInteraction();
    updateDeleteButtonVisibility();
    stackDeleteButtonAbove();
}

void UIImageButton::updateDeleteButtonVisibility()
{
    if (m_deleteButton.isNull())
        return;
    // The test below uses isHidden(), not isVisible(): the latter is also false while an ancestor
    // is hidden, and the badge would then stay hidden when that ancestor appears.
    const bool besideTile =
        parentWidget() != nullptr && m_deleteButton->parentWidget() == parentWidget();
    // Always explicit, so the badge neither appears with the parent on its own nor stays hidden
    // when the tile comes back.
    m_deleteButton->setVisible(besideTile && !m_deleteButtonHidden && !isHidden());
}

void UIImageButton::updateDeleteButtonInteraction()
{
    if (m_deleteButton.isNull())
        return;
    // Both are needed: the badge was prepared for clicks and the tile accepts input.
    m_deleteButton->setAttribute(Qt::WA_TransparentForMouseEvents,
                                 !(m_deleteButtonTakesClicks && m_userInteractionEnabled));
}

void UIImageButton::stackDeleteButtonAbove()
{
    QWidget* host = parentWidget();
    if (m_deleteButton.isNull() || host == nullptr || m_deleteButton->parentWidget() != host)
        return;
    // Siblings are listed bottom to top; the badge goes right under whatever is above the tile.
    const QObjectList& siblings = host->children();
    // With siblings A, tile, B, badge the loop stops at B and the order becomes A, tile, badge, B.
    // Non-widgets and separate windows have no place in this stacking, and the badge must not be
    // measured against itself. With nothing left above the tile, the badge is raised to the top.
    for (qsizetype i = siblings.indexOf(this) + 1; i < siblings.size(); ++i) {
        auto* sibling = qobject_cast<QWidget*>(siblings.at(i));
        if (sibling == nullptr || sibling == m_deleteButton || sibling->isWindow())
            continue;
        m_deleteButton->stackUnder(sibling);
        return;
    }
    m_deleteButton->raise();
}

void UIImageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(rect());

    // Painted before the clip and the opacity are set, so it keeps its own corners and is not
    // faded by alpha.
    if (m_showBackground) {
        KitImages::drawStretched(painter, area,
                                 KitImages::imageNamed(QStringLiteral("iconBackground.png")),
                                 kBackgroundCap, kBackgroundCap);
    }

    if (m_drawQuestion) {
        const QRectF face = questionRect();
        painter.setPen(QPen(m_borderColor, 1));
        painter.setBrush(m_backColor);
        painter.drawPath(KitDrawing::roundedRectPath(face, kImageButtonCornerRadius));
        const QFont font = KitDrawing::boldSystemFont(18);
        const QRectF mark = face.translated(0, 1);
        painter.setFont(font);
        // The mark takes the pen set for the outline, so both have the border colour. The return
        // after it leaves out picture and caption.
        painter.drawText(
            mark, int(Qt::AlignHCenter | Qt::AlignTop) | Qt::TextSingleLine,
            QFontMetricsF(font).elidedText(QStringLiteral("?"), Qt::ElideRight, mark.width()));
        return;
    }

    // From here on the picture's overflow and the strip's corners are cut to the rounded tile, and
    // alpha applies to picture and caption alike.
    painter.setClipPath(KitDrawing::roundedRectPath(area, kImageButtonCornerRadius));
    painter.setOpacity(m_alpha);
    if (!m_image.isNull())
        painter.drawPixmap(imageRect(), m_image, QRectF(m_image.rect()));

    if (drawsCaption()) {
        // Half-transparent black keeps white text readable on a light picture; at an alpha of 0.5
        // the strip's opacity drops to 0.25.
        painter.fillRect(captionStripRect(), QColor::fromRgbF(0, 0, 0, 0.5F));
        const QFont font = captionFont();
        const QRectF textArea = captionTextRect();
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(textArea, int(Qt::AlignHCenter | Qt::AlignTop) | Qt::TextSingleLine,
                         QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textArea.width()));
    }
}

} // namespace dorvask
