/*
 * Wraps a view or a gap as one bar entry, passing a button's click on as the item's own signal.
 * The view is held through a guarded pointer, so the accessors still work after a bar has deleted
 * it.
 */
#include "ui/kit/UIBarButtonItem.h"

#include <QAbstractButton>

namespace dorvask {

UIBarButtonItem::UIBarButtonItem(QWidget* customView, QObject* parent)
    : QObject(parent)
    , m_customView(customView)
{
    if (auto* pressable = button())
        connect(pressable, &QAbstractButton::clicked, this, &UIBarButtonItem::clicked);
}

UIBarButtonItem::UIBarButtonItem(SystemItem systemItem, QObject* parent)
    : QObject(parent)
    , m_isSpace(true)
    , m_systemItem(systemItem)
{}

UIBarButtonItem::~UIBarButtonItem()
{
    // Deleting null does nothing, so a view already destroyed elsewhere needs no check.
    delete m_customView.data();
}

QWidget* UIBarButtonItem::customView() const
{
    return m_customView.data();
}

QAbstractButton* UIBarButtonItem::button() const
{
    return qobject_cast<QAbstractButton*>(m_customView.data());
}

bool UIBarButtonItem::isSpace() const
{
    return m_isSpace;
}

UIBarButtonItem::SystemItem UIBarButtonItem::systemItem() const
{
    return m_systemItem;
}

double UIBarButtonItem::width() const
{
    if (m_customView)
        return m_customView->width();
    return m_width;
}

void UIBarButtonItem::setWidth(double width)
{
    // Stored even when a view is resized, so width() has a value to fall back on once the view is
    // gone.
    m_width = width;
    if (m_customView)
        m_customView->resize(int(width), m_customView->height());
}

void UIBarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_customView)
        m_customView->setEnabled(enabled);
}

bool UIBarButtonItem::isEnabled() const
{
    return m_enabled;
}

} // namespace dorvask
