#include "ui/reports/SelectReportPeriodViewController.h"

#include "foundation/Strings.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/DateWheel.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PeriodTableViewCell.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIThemeButton.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QSignalBlocker>

namespace dorvask {

const QRect SelectReportPeriodViewController::kDatePickerFrame(0, 264, 320, 216);

SelectReportPeriodViewController::SelectReportPeriodViewController(int type, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_type(type)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    // The date this editor sets, not a repetition: the repeat rows' word would mislead here.
    setTitleText(
        Strings::text(type == kTypeEnd ? "InOutcomePeriodEndTitle" : "InOutcomePeriodBeginTitle"));
    m_datePicker = datewheel::make(this);
    m_datePicker->setGeometry(kDatePickerFrame);
    readStoredDate();
    connect(m_datePicker, &QDateEdit::dateChanged, this,
            &SelectReportPeriodViewController::datePickerValueChanged);
    m_restTimer.setSingleShot(true);
    m_restTimer.setInterval(kRestMilliseconds);
    connect(&m_restTimer, &QTimer::timeout, this, &SelectReportPeriodViewController::releaseWrites);
}

SelectReportPeriodViewController::~SelectReportPeriodViewController()
{
    releaseWrites();
}

int SelectReportPeriodViewController::type() const
{
    return m_type;
}

QDateTime SelectReportPeriodViewController::date() const
{
    return m_date;
}

QDateTime SelectReportPeriodViewController::oldDate() const
{
    return m_oldDate;
}

bool SelectReportPeriodViewController::forExport() const
{
    return m_forExport;
}

void SelectReportPeriodViewController::setForExport(bool forExport)
{
    m_forExport = forExport;
    readStoredDate();
}

QDateEdit* SelectReportPeriodViewController::datePicker() const
{
    return m_datePicker;
}

PeriodTableViewCell* SelectReportPeriodViewController::dateCell() const
{
    return m_dateCell;
}

int SelectReportPeriodViewController::restInterval() const
{
    return m_restTimer.interval();
}

void SelectReportPeriodViewController::setRestInterval(int milliseconds)
{
    m_restTimer.setInterval(milliseconds);
}

QDateTime SelectReportPeriodViewController::storedDate() const
{
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    if (!settings)
        return {};
    if (m_type == kTypeEnd)
        return m_forExport ? settings->exportEndDate() : settings->reportsEndDate();
    return m_forExport ? settings->exportBeginDate() : settings->reportsBeginDate();
}

void SelectReportPeriodViewController::readStoredDate()
{
    m_oldDate = storedDate();
    datewheel::setQuietly(m_datePicker, m_oldDate);
    // The wheel may hold the date inside its bounds.
    m_date = m_oldDate.isValid() ? datewheel::date(m_datePicker) : m_oldDate;
    showDate();
}

void SelectReportPeriodViewController::setMaximumDate(const QDateTime& date)
{
    if (!date.isValid())
        return;
    // A bound that moves the shown date makes the wheel say it changed; that is no turn.
    const QSignalBlocker quiet(m_datePicker);
    m_datePicker->setMaximumDate(date.date());
    m_date = datewheel::date(m_datePicker);
    showDate();
}

void SelectReportPeriodViewController::setMinimumDate(const QDateTime& date)
{
    if (!date.isValid())
        return;
    const QSignalBlocker quiet(m_datePicker);
    m_datePicker->setMinimumDate(date.date());
    m_date = datewheel::date(m_datePicker);
    showDate();
}

void SelectReportPeriodViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* back = UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
        back->setObjectName(QStringLiteral("backButton"));
        connect(back, &QAbstractButton::clicked, this,
                &SelectReportPeriodViewController::cancelButtonClick);
        bar->setLeftView(back);
    }
    m_dateCell = new PeriodTableViewCell(QStringLiteral("dateCell"), this);
    m_dateCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);
    m_dateCell->hide();
    showDate();
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    m_datePicker->raise();
}

void SelectReportPeriodViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    if (!isViewLoaded())
        return;
    if (UIBaseTableView* table = tableView()) {
        // The clear band above the row keeps it clear of the bar.
        const QRectF standard = standartTableViewFrame();
        table->setFrame(QRectF(standard.left(), standard.top() + kHeaderHeight, standard.width(),
                               qMax(0.0, kDatePickerFrame.top() - standard.top() - kHeaderHeight)));
    }
    m_datePicker->setGeometry(kDatePickerFrame);
    m_datePicker->raise();
}

int SelectReportPeriodViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == 0 && m_dateCell ? 1 : 0;
}

UIBaseTableViewCell*
SelectReportPeriodViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                        const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    return indexPath.section == 0 && indexPath.row == 0 ? m_dateCell.data() : nullptr;
}

double SelectReportPeriodViewController::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                                 const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    Q_UNUSED(indexPath)
    return kRowHeight;
}

void SelectReportPeriodViewController::datePickerValueChanged()
{
    m_date = datewheel::date(m_datePicker);
    if (m_date.toSecsSinceEpoch() != m_oldDate.toSecsSinceEpoch()) {
        store(m_date);
        m_oldDate = m_date;
        const QPointer<SelectReportPeriodViewController> self(this);
        emit itemSelected(this, m_date);
        if (!self)
            return;
    }
    showDate();
}

void SelectReportPeriodViewController::store(const QDateTime& date)
{
    if (!m_heldSettings) {
        m_heldSettings = BaseSettingsHandler::defaultBaseSettingHandler();
        if (!m_heldSettings)
            return;
        // Each store of a turn would ask for a file write; the run of turns asks for one.
        m_heldSettings->holdWrites();
    }
    m_restTimer.start();
    if (m_type == kTypeEnd) {
        if (m_forExport)
            m_heldSettings->setExportEndDate(date);
        else
            m_heldSettings->setReportsEndDate(date);
    } else if (m_forExport) {
        m_heldSettings->setExportBeginDate(date);
    } else {
        m_heldSettings->setReportsBeginDate(date);
    }
}

void SelectReportPeriodViewController::releaseWrites()
{
    m_restTimer.stop();
    if (const std::shared_ptr<SettingsHandler> held = std::exchange(m_heldSettings, nullptr))
        held->releaseWrites();
}

void SelectReportPeriodViewController::hideEvent(QHideEvent* event)
{
    // Leaving the picker writes what it still holds.
    releaseWrites();
    UIBaseTableViewController::hideEvent(event);
}

void SelectReportPeriodViewController::viewWillAppear()
{
    UIBaseTableViewController::viewWillAppear();
    datewheel::takeKeyboard(m_datePicker);
}

void SelectReportPeriodViewController::keyPressEvent(QKeyEvent* event)
{
    // Every change is stored as it is made, so Return only leaves, as Back does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        cancelButtonClick();
        return;
    }
    UIBaseTableViewController::keyPressEvent(event);
}

void SelectReportPeriodViewController::cancelButtonClick()
{
    releaseWrites();
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

void SelectReportPeriodViewController::showDate()
{
    if (!m_dateCell)
        return;
    m_dateCell->setLabel(Strings::text(m_type == kTypeEnd ? "EndPeriodTitle" : "BeginPeriodTitle"));
    m_dateCell->setDate(datewheel::longText(m_date));
}

} // namespace dorvask
