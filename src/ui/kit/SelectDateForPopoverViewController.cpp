/*
 * Keeps one list at a fixed 320 by 216 inside the popover. The constructor installs a hidden
 * single-selection list, and setPicker() may swap it before or after loading. Until the view is
 * loaded the list stays hidden; loadView() then shows whichever one is held.
 */
#include "ui/kit/SelectDateForPopoverViewController.h"

#include <QListWidget>

namespace dorvask {

SelectDateForPopoverViewController::SelectDateForPopoverViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    auto* picker = new QListWidget(this);
    picker->setSelectionMode(QAbstractItemView::SingleSelection);
    picker->hide();
    setPicker(picker);
}

SelectDateForPopoverViewController::~SelectDateForPopoverViewController() = default;

QListWidget* SelectDateForPopoverViewController::picker() const
{
    return m_picker;
}

void SelectDateForPopoverViewController::setPicker(QListWidget* picker)
{
    // Without this test, setting the held list again would schedule it for deletion and still keep
    // it.
    if (picker == m_picker)
        return;
    if (m_picker)
        m_picker->deleteLater();
    m_picker = picker;
    if (!picker)
        return;
    picker->setParent(this);
    picker->setGeometry(0, 0, kPickerWidth, kPickerHeight);
    picker->setVisible(isViewLoaded());
}

QSize SelectDateForPopoverViewController::contentSizeForViewInPopoverView() const
{
    return {kPickerWidth, kPickerHeight};
}

void SelectDateForPopoverViewController::loadView()
{
    UIBaseViewController::loadView();
    if (m_picker) {
        m_picker->show();
        m_picker->raise();
    }
}

} // namespace dorvask
