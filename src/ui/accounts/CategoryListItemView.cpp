/*
 * Draws one category tile and turns mouse events into a touch sequence for its delegate. A left
 * press opens a track, moves are passed on while it lasts, and it closes with either a release or
 * a cancel, not both. Painting and the tooltip use the same two text helpers with the same width,
 * so the tooltip agrees with what is drawn. The category is read again at each paint, while the
 * accessible name and tooltip are refreshed only when a category is set.
 */
#include "ui/accounts/CategoryListItemView.h"

#include "model/Categories.h"
#include "ui/kit/KitDrawing.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UIConfiguration.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace dorvask {

namespace {

constexpr double kIconSide = 60;
constexpr double kHighlightSide = 66;
constexpr double kIconRadius = 5;
constexpr int kHighlightCap = 10;

// A category without an icon still needs something to press: a faint plate where the icon goes.
void drawEmptyIcon(QPainter& painter, const QRectF& rect)
{
    // Half of the 1.5 wide pen, 0.75, falls outside the path; the inset of 1 keeps the dashes
    // within the icon's square.
    const QRectF plate = KitDrawing::inset(rect, 1, 1);
    painter.fillPath(KitDrawing::roundedRectPath(plate, kIconRadius), QColor(255, 255, 255, 40));
    QPen pen(QColor(255, 255, 255, 120), 1.5, Qt::DashLine);
    painter.setPen(pen);
    painter.drawPath(KitDrawing::roundedRectPath(plate, kIconRadius));
}

// The name in up to two lines under the icon, broken between words; only what a third line
// would hold is cut, with an ellipsis.
QString categoryTileName(const QString& name, const QFontMetricsF& metrics, double width)
{
    // A name that fits is returned untouched; the split below would drop doubled spaces.
    if (metrics.horizontalAdvance(name) <= width)
        return name;
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString first;
    qsizetype used = 0;
    for (; used < words.size(); ++used) {
        const QString longer =
            first.isEmpty() ? words.at(used) : first + QLatin1Char(' ') + words.at(used);
        // The first word is taken even when it is too wide, so the first line is not left empty.
        // With a width of 76, words of 40, 30 and 50 and a space of 3, the line grows from 40 to
        // 73, and the third word goes to the second line.
        if (!first.isEmpty() && metrics.horizontalAdvance(longer) > width)
            break;
        first = longer;
    }
    const QString rest = words.mid(used).join(QLatin1Char(' '));
    // This shortens only a single word wider than the tile, since joined words were already
    // measured to fit.
    first = metrics.elidedText(first, Qt::ElideRight, width);
    if (rest.isEmpty())
        return first;
    return first + QLatin1Char('\n') + metrics.elidedText(rest, Qt::ElideRight, width);
}

// The name is written in bold while each of its words fits the width; a longer word takes the
// regular weight, which is narrower, before anything of it is cut.
QFont tileNameFont(const QString& name, double width)
{
    QFont font = KitDrawing::boldSystemFont(11);
    const QFontMetricsF bold(font);
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        // Each word is measured alone because the name may break between words: two words of 50
        // stay bold in a width of 76. One word that is too wide changes the weight of the whole
        // name.
        if (bold.horizontalAdvance(word) > width) {
            font.setBold(false);
            break;
        }
    }
    return font;
}

} // namespace

CategoryListItemView::CategoryListItemView(const QRectF& frame,
                                           std::shared_ptr<Categories> category, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(category))
{
    // The frame is rounded to whole pixels, so frame() may differ slightly from the rectangle
    // passed in. The geometry must be set before the tooltip is worked out, which measures against
    // the tile's size.
    setGeometry(frame.toRect());
    setAttribute(Qt::WA_TranslucentBackground);
    // The tile is drawn; its name is what it is called by.
    setAccessibleName(m_item ? m_item->name() : QString());
    showWholeNameWhenCut();
}

CategoryListItemView::~CategoryListItemView() = default;

QRectF CategoryListItemView::frame() const
{
    return QRectF(geometry());
}

std::shared_ptr<Categories> CategoryListItemView::item() const
{
    return m_item;
}

void CategoryListItemView::setItem(std::shared_ptr<Categories> item)
{
    m_item = std::move(item);
    setAccessibleName(m_item ? m_item->name() : QString());
    showWholeNameWhenCut();
    update();
}

void CategoryListItemView::showWholeNameWhenCut()
{
    const QString name = m_item ? m_item->name() : QString();
    const double width = nameRect(size()).width();
    const QString shown = categoryTileName(name, QFontMetricsF(tileNameFont(name, width)), width);
    // The ellipsis character in the laid-out text is the sign of a cut. An empty tooltip clears
    // the one left by an earlier category.
    setToolTip(shown.contains(QChar(0x2026)) ? name : QString());
}

CategoryListItemViewDelegate* CategoryListItemView::delegate() const
{
    return m_delegate.get();
}

void CategoryListItemView::setDelegate(CategoryListItemViewDelegate* delegate)
{
    m_delegate.set(delegate);
}

bool CategoryListItemView::isHighlighted() const
{
    return m_highlighted;
}

void CategoryListItemView::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

void CategoryListItemView::cancelTracking()
{
    if (!m_tracking)
        return;
    // The track is closed before the delegate is told, so a nested cancelTracking() does nothing
    // and the later mouse release is not reported as a tap.
    m_tracking = false;
    setHighlighted(false);
    if (CategoryListItemViewDelegate* delegate = m_delegate.get())
        delegate->categoryListItemViewTouchCancelled(this, m_lastLocation);
}

QRectF CategoryListItemView::highlightRect(const QSizeF& size)
{
    // In a tile 80 wide this spans 7 to 73, which leaves a rim of 3 around the icon at 10 to 70.
    return {(size.width() - kHighlightSide) / 2, 0, kHighlightSide, kHighlightSide};
}

QRectF CategoryListItemView::iconRect(const QSizeF& size)
{
    return {(size.width() - kIconSide) / 2, 3, kIconSide, kIconSide};
}

QRectF CategoryListItemView::nameRect(const QSizeF& size)
{
    // For a tile of 80 by 100 this gives 76 by 30 starting at y 65, just below the icon's lower
    // edge at 63.
    return {2, 65, size.width() - 4, size.height() - 70};
}

void CategoryListItemView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size = this->size();

    if (m_highlighted) {
        KitImages::drawStretched(painter, highlightRect(size),
                                 KitImages::imageNamed(QStringLiteral("iconBackground.png")),
                                 kHighlightCap, kHighlightCap);
    }
    // A tile without a category still shows its highlight, but nothing else.
    if (!m_item)
        return;

    const bool deleted = m_item->isDeleted();
    const QRectF icon = iconRect(size);
    // The saved state confines the fading and the rounded clip to the icon. Without the restore,
    // the clip would hide the name, which lies wholly below the icon.
    painter.save();
    if (deleted)
        painter.setOpacity(0.5);
    const QImage image = m_item->image();
    if (image.isNull()) {
        drawEmptyIcon(painter, icon);
    } else {
        painter.setClipPath(KitDrawing::roundedRectPath(icon, kIconRadius));
        painter.drawImage(icon, image);
    }
    painter.restore();

    const QRectF name = nameRect(size);
    const QFont font = tileNameFont(m_item->name(), name.width());
    painter.setFont(font);
    // The grid lies on the light paper of the page: the names are written in its dark brown.
    painter.setPen(deleted ? QColor(Qt::gray) : UIConfiguration::modalDarkBraunColor());
    painter.drawText(name, Qt::AlignHCenter | Qt::AlignTop,
                     categoryTileName(m_item->name(), QFontMetricsF(font), name.width()));
}

void CategoryListItemView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The base handler ignores the event, so accepting has to come after it, or the press would go
    // on to the parent widget.
    event->accept();
    m_tracking = true;
    m_lastLocation = event->position();
    setHighlighted(true);
    if (CategoryListItemViewDelegate* delegate = m_delegate.get())
        delegate->categoryListItemViewTouchBegan(this, m_lastLocation);
}

void CategoryListItemView::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    // After a cancel the button may still be down; those moves are dropped.
    if (!m_tracking)
        return;
    m_lastLocation = event->position();
    if (CategoryListItemViewDelegate* delegate = m_delegate.get())
        delegate->categoryListItemViewTouchMoved(this, m_lastLocation);
}

void CategoryListItemView::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // Releasing another button during a left press leaves the track running.
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    m_lastLocation = event->position();
    setHighlighted(false);
    if (CategoryListItemViewDelegate* delegate = m_delegate.get())
        delegate->categoryListItemViewTouchEnded(this, m_lastLocation);
}

void CategoryListItemView::contextMenuEvent(QContextMenuEvent* event)
{
    CategoryListItemViewDelegate* delegate = m_delegate.get();
    // Without a delegate the base handler ignores the event, which lets the parent widget have it.
    if (!delegate) {
        QWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    delegate->categoryListItemViewContextMenu(this, event->globalPos());
}

} // namespace dorvask
