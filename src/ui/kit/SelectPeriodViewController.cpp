/*
 * Lets the user set the begin or end date of the report period on a date wheel and hands it to the
 * opener through itemSelected. The constructor puts the starting date into both date() and
 * oldDate(); after that date() follows the wheel, and oldDate() stays as the mark for Cancel and
 * Escape. While the screen is shown the stack's toolbar is hidden, and its earlier state returns
 * on leaving.
 */
#include "ui/kit/SelectPeriodViewController.h"

#include "foundation/Clock.h"
#include "foundation/Strings.h"
#include "schema/DatabaseProvider.h"
#include "schema/ReportProvider.h"
#include "storage/OpenProfile.h"
#include "ui/kit/DateWheel.h"
#include "ui/kit/EditorKeys.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NavigationItem.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIConfiguration.h"

#include <QDateEdit>
#include <QHideEvent>
#include <QKeyEvent>

namespace dorvask {

namespace {

// The report period's date of that kind; today's midnight without an open profile or a set date.
QDateTime reportDate(int type)
{
    const std::shared_ptr<BaseProvider> open = OpenProfile::dataProvider();
    // The raw pointer is valid only as long as open holds the provider. Casting null gives null,
    // so a closed profile ends in the fallback date.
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
    // This calls the table base directly and passes over PeriodWheelViewController, so a
    // loadView() of that class would not run.
    UIBaseTableViewController::loadView();
    m_cancelButton =
        UIConfiguration::barButtonItemWithText(Strings::text("CancelButtonTitle"), false);
    connect(m_cancelButton, &UIBarButtonItem::clicked, this,
            &SelectPeriodViewController::cancelButtonClick);
    navigationItem()->setLeftBarButtonItem(m_cancelButton);
    makeDateRow();
}

void SelectPeriodViewController::viewWillAppear()
{
    PeriodWheelViewController::viewWillAppear();
    NavigationController* stack = navigationController();
    // If the screen appears twice without being hidden in between, the toolbar is already hidden
    // by this class; reading its state again would lose the earlier one.
    if (!stack || m_toolbarStack == stack)
        return;
    m_toolbarStack = stack;
    m_toolbarWasHidden = stack->isToolbarHidden();
    stack->setToolbarHidden(true);
}

void SelectPeriodViewController::hideEvent(QHideEvent* event)
{
    PeriodWheelViewController::hideEvent(event);
    // A minimised window comes back without telling its screens they appear.
    if (event->spontaneous())
        return;
    // Popped, or covered by a screen pushed over it: the stack's toolbar is as it was before.
    if (m_toolbarStack)
        m_toolbarStack->setToolbarHidden(m_toolbarWasHidden);
    // Forgetting the stack lets the next viewWillAppear() record the toolbar's state afresh.
    m_toolbarStack = nullptr;
}

void SelectPeriodViewController::keyPressEvent(QKeyEvent* event)
{
    if (!editorkeys::endsEditing(
            event, [this] { saveButtonClick(); }, [this] { dropAndGoBack(); }))
        PeriodWheelViewController::keyPressEvent(event);
}

void SelectPeriodViewController::dropAndGoBack()
{
    // Unlike the Cancel button, which hands a moved date back, Escape drops what was typed.
    setDate(oldDate());
    datewheel::setQuietly(datePicker(), date());
    showDate();
    backButtonClick();
}

void SelectPeriodViewController::datePickerValueChanged()
{
    setDate(datewheel::date(datePicker()));
    showDate();
}

void SelectPeriodViewController::cancelButtonClick()
{
    // The dates are compared in whole seconds, so a difference in milliseconds alone does not
    // count as a change.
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
    // Saving sends the date even when it is unchanged, unlike Cancel, so the opener hears of every
    // save.
    emit itemSelected(this, date());
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

} // namespace dorvask
