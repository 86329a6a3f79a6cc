/*
 * Holds the title, title view and two bar items of one screen and announces each change made
 * through its setters with changed(). A setter stores the new object before the signal and
 * disposes of the old one after it, so a listener already reads the new state while the old object
 * still exists.
 */
#include "ui/kit/NavigationItem.h"

#include "ui/kit/UIBarButtonItem.h"

namespace dorvask {

NavigationItem::NavigationItem(QObject* parent)
    : QObject(parent)
{}

NavigationItem::~NavigationItem()
{
    // The title view may be borrowed by a bar at this moment; deleting it takes it out there too.
    delete m_titleView.data();
}

QString NavigationItem::title() const
{
    return m_title;
}

void NavigationItem::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit changed();
}

QWidget* NavigationItem::titleView() const
{
    return m_titleView;
}

void NavigationItem::setTitleView(QWidget* view)
{
    if (view == m_titleView)
        return;
    // Kept aside so the old view outlives changed(), which gives a bar the chance to let go of it
    // first.
    QPointer<QWidget> previous = m_titleView;
    m_titleView = view;
    if (view) {
        view->hide();
        view->setParent(nullptr);
    }
    emit changed();
    if (previous) {
        previous->hide();
        previous->deleteLater();
    }
}

QWidget* NavigationItem::takeTitleView()
{
    QWidget* view = m_titleView;
    if (!view)
        return nullptr;
    // Cleared before the signal, so a listener no longer finds the view here when the caller
    // receives it.
    m_titleView = nullptr;
    emit changed();
    return view;
}

UIBarButtonItem* NavigationItem::leftBarButtonItem() const
{
    return m_leftItem;
}

void NavigationItem::setLeftBarButtonItem(UIBarButtonItem* item, bool animated)
{
    Q_UNUSED(animated)
    if (item == m_leftItem)
        return;
    UIBarButtonItem* previous = m_leftItem;
    m_leftItem = item;
    // Becoming a child ties the item's lifetime to this object.
    adopt(item);
    emit changed();
    discard(previous);
}

UIBarButtonItem* NavigationItem::rightBarButtonItem() const
{
    return m_rightItem;
}

void NavigationItem::setRightBarButtonItem(UIBarButtonItem* item, bool animated)
{
    Q_UNUSED(animated)
    if (item == m_rightItem)
        return;
    UIBarButtonItem* previous = m_rightItem;
    m_rightItem = item;
    adopt(item);
    emit changed();
    discard(previous);
}

void NavigationItem::adopt(UIBarButtonItem* item)
{
    if (item)
        item->setParent(this);
}

void NavigationItem::discard(UIBarButtonItem* item)
{
    if (!item)
        return;
    // The item lives on until the event loop deletes it, so its view is hidden now to keep it from
    // lingering on screen.
    if (QWidget* view = item->customView())
        view->hide();
    item->deleteLater();
}

} // namespace dorvask
