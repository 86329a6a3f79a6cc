/*
 * Wraps a header in a widget that adopts it, keeps it filling the area on resize, and detaches it
 * on destruction.
 */
#include "ui/accounts/BalanceSectionHeaderHolder.h"

#include "ui/accounts/BalanceSectionHeaderView.h"

namespace dorvask {

BalanceSectionHeaderHolder::BalanceSectionHeaderHolder(BalanceSectionHeaderView* header)
    : m_header(header)
{
    setAttribute(Qt::WA_NoSystemBackground);
    header->setParent(this);
    header->setGeometry(rect());
    header->show();
}

BalanceSectionHeaderHolder::~BalanceSectionHeaderHolder()
{
    // A newer holder may have reparented the header; without the detach, QWidget's destructor
    // would delete it as a child.
    if (m_header && m_header->parent() == this) {
        m_header->hide();
        m_header->setParent(nullptr);
    }
}

void BalanceSectionHeaderHolder::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_header && m_header->parent() == this)
        m_header->setGeometry(rect());
}

} // namespace dorvask
