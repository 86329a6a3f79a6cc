#include "ui/reports/ReportFilterViewController.h"

#include "foundation/Strings.h"

namespace dorvask {

ReportFilterViewController::ReportFilterViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setControllerType(kControllerTypePopoverContent);
    setTitleText(Strings::text("ReportFiltrTitle"));
}

ReportFilterViewController::~ReportFilterViewController() = default;

QObject* ReportFilterViewController::delegate() const
{
    return m_delegate;
}

void ReportFilterViewController::setDelegate(QObject* delegate)
{
    if (m_delegate)
        disconnect(this, nullptr, m_delegate, nullptr);
    m_delegate = delegate;
    if (delegate) {
        connect(this, SIGNAL(itemSelected(dorvask::UIBaseViewController*, QVariant)), delegate,
                SLOT(baseViewControllerItemSelected(dorvask::UIBaseViewController*, QVariant)));
    }
}

} // namespace dorvask
