/*
 * Lays out the views of a list of bar items in one row over a tint or a background view.
 * setItems() hands back the old views, takes the new ones as children and calls layoutItems(),
 * which runs again on each resize. Items and views are held through QPointer, so those deleted
 * elsewhere drop out of the next layout.
 */
#include "ui/kit/NavigationToolbar.h"

#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIConfiguration.h"

#include <QPainter>

#include <cmath>

namespace dorvask {

NavigationToolbar::NavigationToolbar(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
}

NavigationToolbar::~NavigationToolbar()
{
    // The views belong to their items, which may outlive the toolbar.
    handBack();
}

void NavigationToolbar::setItems(const QList<UIBarButtonItem*>& items, bool animated)
{
    Q_UNUSED(animated)
    handBack();
    m_items.clear();
    for (UIBarButtonItem* item : items) {
        if (!item)
            continue;
        m_items.append(item);
        if (QWidget* view = item->customView()) {
            // setParent() hides a widget, so show() has to follow it. The view is also noted in
            // m_borrowed, since it must be handed back even if its item is gone by then.
            view->setParent(this);
            view->show();
            m_borrowed.append(view);
        }
    }
    layoutItems();
}

QList<UIBarButtonItem*> NavigationToolbar::items() const
{
    QList<UIBarButtonItem*> items;
    for (const QPointer<UIBarButtonItem>& item : m_items) {
        if (item)
            items.append(item);
    }
    return items;
}

void NavigationToolbar::setBackgroundView(QWidget* view)
{
    if (view == m_backgroundView)
        return;
    delete m_backgroundView.data();
    m_backgroundView = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        // Puts the background beneath the item views, which are children of the same widget.
        view->lower();
        view->show();
    }
    update();
}

QWidget* NavigationToolbar::backgroundView() const
{
    return m_backgroundView;
}

void NavigationToolbar::setTintColor(const QColor& color)
{
    m_tintColor = color;
    update();
}

QColor NavigationToolbar::tintColor() const
{
    // The theme's colour is looked up on each call and not stored, so a later change of it shows
    // at the next repaint.
    return m_tintColor.isValid() ? m_tintColor : UIConfiguration::barTintColor();
}

QSize NavigationToolbar::sizeHint() const
{
    return {320, kHeight};
}

void NavigationToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_backgroundView)
        m_backgroundView->setGeometry(rect());
    layoutItems();
}

void NavigationToolbar::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    if (m_backgroundView)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), tintColor());
}

void NavigationToolbar::handBack()
{
    for (const QPointer<QWidget>& view : std::as_const(m_borrowed)) {
        // A view that has since moved to another parent is left alone, as hiding it would blank it
        // there.
        if (view && view->parentWidget() == this) {
            view->hide();
            view->setParent(nullptr);
        }
    }
    m_borrowed.clear();
}

void NavigationToolbar::layoutItems()
{
    const QList<UIBarButtonItem*> shown = items();
    double fixedWidth = 0;
    int flexibleCount = 0;
    for (UIBarButtonItem* item : shown) {
        if (item->isSpace() && item->systemItem() == UIBarButtonItem::SystemItem::FlexibleSpace)
            ++flexibleCount;
        else
            fixedWidth += item->width();
    }
    // At a width of 320 with two 40 wide buttons and a flexible space between them, the gaps take
    // 20, the margins 24 and the buttons 80, so the space gets 196 and the second button starts at
    // 268, ending 12 before the edge. When the row is too wide, flexible spaces shrink to 0 and
    // the items run past the right end.
    const double gaps = shown.isEmpty() ? 0 : kSpacing * (shown.size() - 1);
    const double leftOver = width() - 2 * kMargin - gaps - fixedWidth;
    const double flexibleWidth = flexibleCount > 0 ? std::max(0.0, leftOver / flexibleCount) : 0;

    double x = kMargin;
    for (UIBarButtonItem* item : shown) {
        const bool flexible =
            item->isSpace() && item->systemItem() == UIBarButtonItem::SystemItem::FlexibleSpace;
        const double itemWidth = flexible ? flexibleWidth : item->width();
        if (QWidget* view = item->customView(); view && view->parentWidget() == this) {
            const int viewHeight = view->height();
            // Only the drawn position is rounded; x keeps its fraction, so rounding errors do not
            // add up along the row.
            view->move(static_cast<int>(std::lround(x)), (kHeight - viewHeight) / 2);
        }
        x += itemWidth + kSpacing;
    }
}

} // namespace dorvask
