#include "ui/kit/SelectPeriodViewController.h"

#include "foundation/Clock.h"
#include "foundation/Strings.h"
#include "schema/DatabaseProvider.h"
#include "schema/ReportProvider.h"
#include "storage/OpenProfile.h"
#include "ui/kit/DateWheel.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NavigationItem.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIConfiguration.h"

#include <QDateEdit>
#include <QKeyEvent>

namespace dorvask {

namespace {

// The report period's date of that kind; today's midnight without an open profile or a set date.
QDateTime reportDate(int type)
{
    const std::shared_ptr<BaseProvider> open = OpenProfile::dataProvider();
    const auto* data = dynamic_cast<const DatabaseProvider*>(open.get());
    const std::shared_ptr<ReportProvider> report = data ? data->reportProvider() : nullptr;
    QDateTime date;
    if (report)
        date =
            type == SelectPeriodViewController::kTypeEnd ? report->endDate() : report->beginDate();
    return date.isValid() ? date : Clock::now().date().startOfDay();
}

} // namespace

SelectPeriodViewController::SelectPeriodViewController(int type, QWidget* parent)
    : PeriodWheelViewController(type, parent)
{
    setDate(reportDate(type));
    setOldDate(date());
    makeDateWheel();
    datewheel::setQuietly(datePicker(), date());
}

SelectPeriodViewController::~SelectPeriodViewController() = default;

UIBarButtonItem* SelectPeriodViewController::cancelButton() const
{
    return m_cancelButton;
}

void SelectPeriodViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setToolbarHidden(true);
    m_cancelButton =
        UIConfiguration::barButtonItemWithText(Strings::text("CancelButtonTitle"), false);
    connect(m_cancelButton, &UIBarButtonItem::clicked, this,
            &SelectPeriodViewController::cancelButtonClick);
    navigationItem()->setLeftBarButtonItem(m_cancelButton);
    makeDateRow();
}

void SelectPeriodViewController::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        saveButtonClick();
        return;
    case Qt::Key_Escape:
        // Unlike the Cancel button, which keeps a moved date, Escape drops what was typed.
        event->accept();
        setDate(oldDate());
        datewheel::setQuietly(datePicker(), date());
        showDate();
        if (NavigationController* stack = navigationController())
            stack->popViewController(true);
        return;
    default:
        PeriodWheelViewController::keyPressEvent(event);
        return;
    }
}

void SelectPeriodViewController::datePickerValueChanged()
{
    setDate(datewheel::date(datePicker()));
    showDate();
}

void SelectPeriodViewController::cancelButtonClick()
{
    if (date().toSecsSinceEpoch() != oldDate().toSecsSinceEpoch())
        emit itemSelected(this, date());
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

void SelectPeriodViewController::saveButtonClick()
{
    deliverAndPop();
}

void SelectPeriodViewController::deliverAndPop()
{
    emit itemSelected(this, date());
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

} // namespace dorvask
