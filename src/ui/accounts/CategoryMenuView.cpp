/*
 * Draws a three-item popup with QPainter and fades it in and out. The owner calls showAtPoint,
 * passes the pointer position to handleTouch while the press lasts, reads itemHighlighted, and
 * then calls hideMenu. showAtPoint and hideMenu both go through fadeTo, whose animation feeds
 * applyAlpha on each step and ends in transitionDidStop, where the widget's visibility and mouse
 * handling are settled. m_alpha is the opacity painted now and m_targetAlpha is where the fade is
 * heading, so the two differ only while a fade runs.
 */
#include "ui/accounts/CategoryMenuView.h"

#include "foundation/Strings.h"
#include "ui/kit/KitDrawing.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace dorvask {

namespace {

constexpr double kRadius = 5;
// The label sits this far below the top of its item's face.
constexpr double kLabelDrop = 7;

struct Gradient
{
    QColor top;
    QColor bottom;
};

const Gradient kBackground{QColor(144, 153, 160), QColor(74, 82, 93)};
const Gradient kItemNormal{QColor(226, 226, 226), QColor(184, 184, 184)};
const Gradient kItemHighlighted{QColor(66, 135, 245), QColor(25, 79, 219)};
const Gradient kItemDisabled{QColor(130, 138, 148), QColor(82, 90, 103)};

QColor rimNormal()
{
    return QColor::fromRgbF(0.976f, 0.976f, 0.976f);
}

QColor rimHighlighted()
{
    return QColor::fromRgbF(0.424f, 0.675f, 0.976f);
}

QColor rimDisabled()
{
    return QColor::fromRgbF(0.663f, 0.686f, 0.714f);
}

void fillGradient(QPainter& painter, const QRectF& rect, const Gradient& colours)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, colours.top);
    gradient.setColorAt(1, colours.bottom);
    painter.fillPath(KitDrawing::roundedRectPath(rect, kRadius), gradient);
}

} // namespace

CategoryMenuView::CategoryMenuView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
    , m_fade(new QVariantAnimation(this))
{
    setGeometry(QRectF(frame.topLeft(), QSizeF(kSide, kSide)).toRect());
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade->setDuration(kFadeMilliseconds);
    m_fade->setEasingCurve(QEasingCurve::Linear);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyAlpha(value.toDouble()); });
    connect(m_fade, &QVariantAnimation::finished, this, &CategoryMenuView::transitionDidStop);
    // An explicit hide keeps Qt from showing this child together with its parent; it first appears
    // when the opacity rises above 0.
    QWidget::hide();
}

CategoryMenuView::~CategoryMenuView() = default;

QRectF CategoryMenuView::frame() const
{
    return QRectF(geometry());
}

bool CategoryMenuView::isItem(int item)
{
    return item >= kSelectItem && item <= kEditItem;
}

QRectF CategoryMenuView::itemRect(int item)
{
    if (!isItem(item))
        return {};
    // Each item is 30 high with a gap of 5, so the tops are at 5, 40 and 75. The last one ends at
    // 105, which leaves the same margin of 5 inside the box of 110.
    return {5, 5 + 35.0 * (item - kSelectItem), 100, 30};
}

bool CategoryMenuView::itemEnabled(int item) const
{
    // The range test has to come first: item 0 would turn into a huge index after the cast, and
    // at() would throw.
    return isItem(item) && m_itemEnabled.at(size_t(item - kSelectItem));
}

void CategoryMenuView::setItemEnabled(int item, bool enabled)
{
    if (!isItem(item))
        return;
    m_itemEnabled.at(size_t(item - kSelectItem)) = enabled;
    update();
}

bool CategoryMenuView::itemHighlighted(int item) const
{
    return isItem(item) && m_itemHighlighted.at(size_t(item - kSelectItem));
}

void CategoryMenuView::setItemHighlighted(int item, bool highlighted)
{
    if (!isItem(item))
        return;
    m_itemHighlighted.at(size_t(item - kSelectItem)) = highlighted;
    update();
}

bool CategoryMenuView::canSelect() const
{
    return m_canSelect;
}

void CategoryMenuView::setCanSelect(bool canSelect)
{
    m_canSelect = canSelect;
    update();
}

void CategoryMenuView::showAtPoint(const QPointF& point)
{
    // In a parent 320 wide and 250 high, the point (30, 200) gives x = -25, raised to 0, and y =
    // 145. The bottom would then be at 255, so y moves back to 140.
    double x = std::max(0.0, point.x() - kSide / 2);
    double y = std::max(0.0, point.y() - kSide / 2);
    if (const QWidget* content = parentWidget()) {
        // Near the right or bottom edge the menu moves back so all of it can be reached.
        if (x + kSide > content->width())
            x = content->width() - kSide;
        if (y + kSide > content->height())
            y = content->height() - kSide;
    }
    setGeometry(QRectF(x, y, kSide, kSide).toRect());
    raise();
    // The target is compared, not the current opacity, so a repeated call during a fade-in moves
    // the menu without starting the fade again.
    if (m_targetAlpha != 1)
        fadeTo(1);
}

void CategoryMenuView::hideMenu()
{
    if (m_targetAlpha != 0)
        fadeTo(0);
}

void CategoryMenuView::handleTouch(const QPointF& location)
{
    // Writes all three flags in one pass, so a point in a gap or outside the menu clears them all.
    // A disabled item is flagged too; paintEvent ignores the flag, and a caller that reads it has
    // to check itemEnabled as well.
    for (int item = kSelectItem; item <= kEditItem; ++item)
        m_itemHighlighted.at(size_t(item - kSelectItem)) = itemRect(item).contains(location);
    update();
}

double CategoryMenuView::alpha() const
{
    return m_alpha;
}

void CategoryMenuView::setAlpha(double alpha)
{
    // The fade stops first, or its next step would overwrite the value set here. A stopped
    // animation does not emit finished, so transitionDidStop is called by hand below.
    m_fade->stop();
    applyAlpha(alpha);
    m_targetAlpha = m_alpha;
    transitionDidStop();
}

void CategoryMenuView::applyAlpha(double alpha)
{
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    // Only showing happens here; hiding waits for transitionDidStop, so the widget stays up until
    // its fade-out is complete.
    if (m_alpha > 0)
        QWidget::show();
    update();
}

// Starts from the opacity reached so far, so turning round in mid-fade does not jump: hideMenu at
// 0.4 runs from 0.4 to 0, still over the full duration.
void CategoryMenuView::fadeTo(double alpha)
{
    m_fade->stop();
    m_targetAlpha = alpha;
    m_fade->setStartValue(m_alpha);
    m_fade->setEndValue(alpha);
    if (alpha > 0)
        QWidget::show();
    m_fade->start();
}

void CategoryMenuView::transitionDidStop()
{
    setAttribute(Qt::WA_TransparentForMouseEvents, m_alpha == 0);
    if (m_alpha == 0) {
        // Cleared only after the fade-out, so the chosen item stays highlighted while the menu
        // disappears and the next showing starts with none.
        m_itemHighlighted.fill(false);
        QWidget::hide();
    }
}

void CategoryMenuView::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_alpha);
    fillGradient(painter, QRectF(0, 0, kSide, kSide), kBackground);

    const QString labels[] = {
        Strings::text(m_canSelect ? "SelectMenuItem" : "UnSelectMenuItem"),
        Strings::text("OpenMenuItem"),
        Strings::text("EditButtonTitle"),
    };
    const QFont font = KitDrawing::boldSystemFont(13);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    for (int item = kSelectItem; item <= kEditItem; ++item) {
        const bool enabled = itemEnabled(item);
        // Disabled wins over highlighted, so a disabled item under the finger keeps its disabled
        // colours.
        const bool highlighted = enabled && itemHighlighted(item);
        const QColor rim = !enabled ? rimDisabled() : highlighted ? rimHighlighted() : rimNormal();
        const Gradient& face = !enabled      ? kItemDisabled
                               : highlighted ? kItemHighlighted
                                             : kItemNormal;
        const QRectF rect = itemRect(item);
        // A soft shadow under the rim lifts the item off the menu's background.
        KitDrawing::drawWithShadow(painter, rect.adjusted(-3, -3, 3, 3), QPointF(0, 1), 2,
                                   QColor(0, 0, 0, 128), [&](QPainter& shape) {
                                       shape.setRenderHint(QPainter::Antialiasing);
                                       shape.fillPath(KitDrawing::roundedRectPath(rect, kRadius),
                                                      rim);
                                   });
        // The face starts one pixel below the rim's top and ends level with it, leaving a light
        // line along the upper edge: for the first item the rim covers 5 to 35 and the face 6 to
        // 35.
        const QRectF inner(rect.x(), rect.y() + 1, rect.width(), rect.height() - 1);
        fillGradient(painter, inner, face);

        painter.setPen(highlighted ? Qt::white : Qt::black);
        const QRectF labelRect = inner.translated(0, kLabelDrop);
        const int index = item - kSelectItem;
        painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop,
                         metrics.elidedText(labels[index], Qt::ElideRight, labelRect.width()));
    }
}

} // namespace dorvask
