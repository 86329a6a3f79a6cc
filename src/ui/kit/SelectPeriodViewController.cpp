#include "ui/kit/SelectPeriodViewController.h"

#include "foundation/Clock.h"
#include "foundation/Strings.h"
#include "schema/DatabaseProvider.h"
#include "schema/ReportProvider.h"
#include "storage/OpenProfile.h"
#include "ui/kit/DateWheel.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NavigationItem.h"
#include "ui/kit/PeriodTableViewCell.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIBaseTableView.h"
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

const QRect SelectPeriodViewController::kDatePickerFrame(0, 264, 320, 216);

SelectPeriodViewController::SelectPeriodViewController(int type, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_type(type)
    , m_date(reportDate(type))
    , m_oldDate(m_date)
{
    // The date this editor sets, not a repetition: the repeat rows' word would mislead here.
    setTitleText(
        Strings::text(type == kTypeEnd ? "InOutcomePeriodEndTitle" : "InOutcomePeriodBeginTitle"));
    m_datePicker = datewheel::make(this);
    m_datePicker->setGeometry(kDatePickerFrame);
    datewheel::setQuietly(m_datePicker, m_date);
    connect(m_datePicker, &QDateEdit::dateChanged, this,
            &SelectPeriodViewController::datePickerValueChanged);
}

SelectPeriodViewController::~SelectPeriodViewController() = default;

int SelectPeriodViewController::type() const
{
    return m_type;
}

void SelectPeriodViewController::setType(int type)
{
    m_type = type;
    setTitleText(
        Strings::text(type == kTypeEnd ? "InOutcomePeriodEndTitle" : "InOutcomePeriodBeginTitle"));
    showDate();
}

QDateTime SelectPeriodViewController::date() const
{
    return m_date;
}

QDateTime SelectPeriodViewController::oldDate() const
{
    return m_oldDate;
}

QDateEdit* SelectPeriodViewController::datePicker() const
{
    return m_datePicker;
}

PeriodTableViewCell* SelectPeriodViewController::dateCell() const
{
    return m_dateCell;
}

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

    m_dateCell = new PeriodTableViewCell(QStringLiteral("dateCell"), this);
    m_dateCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    m_dateCell->hide();
    showDate();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    m_datePicker->raise();
}

void SelectPeriodViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    if (!isViewLoaded())
        return;
    if (UIBaseTableView* table = tableView()) {
        // The clear band of the header keeps the row clear of the bar.
        const QRectF standard = standartTableViewFrame();
        table->setFrame(QRectF(standard.left(), standard.top() + kHeaderHeight, standard.width(),
                               qMax(0.0, kDatePickerFrame.top() - standard.top() - kHeaderHeight)));
    }
    m_datePicker->setGeometry(kDatePickerFrame);
    m_datePicker->raise();
}

void SelectPeriodViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    datewheel::takeKeyboard(m_datePicker);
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
        m_date = m_oldDate;
        datewheel::setQuietly(m_datePicker, m_date);
        showDate();
        if (NavigationController* stack = navigationController())
            stack->popViewController(true);
        return;
    default:
        UIBaseTableViewController::keyPressEvent(event);
        return;
    }
}

int SelectPeriodViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == 0 && m_dateCell ? 1 : 0;
}

UIBaseTableViewCell* SelectPeriodViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                       const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    return indexPath.section == 0 && indexPath.row == 0 ? m_dateCell.data() : nullptr;
}

double SelectPeriodViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                           const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return kRowHeight;
}

void SelectPeriodViewController::datePickerValueChanged()
{
    m_date = datewheel::date(m_datePicker);
    showDate();
}

void SelectPeriodViewController::cancelButtonClick()
{
    if (m_date.toSecsSinceEpoch() != m_oldDate.toSecsSinceEpoch())
        emit itemSelected(this, m_date);
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

void SelectPeriodViewController::saveButtonClick()
{
    deliverAndPop();
}

void SelectPeriodViewController::deliverAndPop()
{
    emit itemSelected(this, m_date);
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

void SelectPeriodViewController::showDate()
{
    if (!m_dateCell)
        return;
    m_dateCell->setLabel(Strings::text(m_type == kTypeEnd ? "EndPeriodTitle" : "BeginPeriodTitle"));
    m_dateCell->setDate(datewheel::longText(m_date));
}

} // namespace dorvask
