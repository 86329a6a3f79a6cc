/*
 * Shows a date wheel for the beginning or end of a period and keeps the chosen date in the
 * settings. A turn of the wheel goes through datePickerValueChanged() to store(), then out as
 * itemSelected. The first store takes a hold on the settings' file writes, and the rest timer,
 * hiding, leaving or destruction gives it back through releaseWrites(). date() follows the wheel
 * while oldDate() follows the settings, and the gap between them decides whether a turn is stored.
 */
#include "ui/reports/SelectReportPeriodViewController.h"

#include "foundation/Strings.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/DateWheel.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIThemeButton.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QSignalBlocker>

namespace dorvask {

SelectReportPeriodViewController::SelectReportPeriodViewController(int type, QWidget* parent)
    : PeriodWheelViewController(type, parent)
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    makeDateWheel();
    readStoredDate();
    m_restTimer.setSingleShot(true);
    m_restTimer.setInterval(kRestMilliseconds);
    connect(&m_restTimer, &QTimer::timeout, this, &SelectReportPeriodViewController::releaseWrites);
}

SelectReportPeriodViewController::~SelectReportPeriodViewController()
{
    // The hold belongs to the settings object, which can outlive the picker; not given back, it
    // would go on keeping writes waiting.
    releaseWrites();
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
    // A type other than kTypeEnd reads the beginning, and store() splits the same way, so the two
    // must change together.
    if (type() == kTypeEnd)
        return m_forExport ? settings->exportEndDate() : settings->reportsEndDate();
    return m_forExport ? settings->exportBeginDate() : settings->reportsBeginDate();
}

void SelectReportPeriodViewController::readStoredDate()
{
    // Set first, because the next two steps read it back through oldDate(). An invalid stored date
    // also leaves date() invalid, so the day the wheel happens to show is not taken for a choice.
    setOldDate(storedDate());
    datewheel::setQuietly(datePicker(), oldDate());
    // The wheel may hold the date inside its bounds.
    setDate(oldDate().isValid() ? datewheel::date(datePicker()) : oldDate());
    showDate();
}

void SelectReportPeriodViewController::setMaximumDate(const QDateTime& date)
{
    if (!date.isValid())
        return;
    // A bound that moves the shown date makes the wheel say it changed; that is no turn.
    const QSignalBlocker quiet(datePicker());
    datePicker()->setMaximumDate(date.date());
    // oldDate() stays as stored. With 20 May stored and a maximum of 10 May, date() becomes 10 May
    // while oldDate() remains 20 May, so the next turn is still compared with what the settings
    // hold.
    setDate(datewheel::date(datePicker()));
    showDate();
}

void SelectReportPeriodViewController::setMinimumDate(const QDateTime& date)
{
    if (!date.isValid())
        return;
    const QSignalBlocker quiet(datePicker());
    datePicker()->setMinimumDate(date.date());
    setDate(datewheel::date(datePicker()));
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
    makeDateRow();
}

void SelectReportPeriodViewController::datePickerValueChanged()
{
    setDate(datewheel::date(datePicker()));
    if (date().toSecsSinceEpoch() != oldDate().toSecsSinceEpoch()) {
        // Stored before the signal, so a listener that reads the settings already finds the new
        // date.
        store(date());
        setOldDate(date());
        // A listener may delete the picker while handling the signal; after that no member may be
        // touched.
        const QPointer<SelectReportPeriodViewController> self(this);
        emit itemSelected(this, date());
        if (!self)
            return;
    }
    showDate();
}

void SelectReportPeriodViewController::store(const QDateTime& date)
{
    // The hold is taken once per run of turns and kept in m_heldSettings, so holdWrites() and
    // releaseWrites() stay paired and go to the same object.
    if (!m_heldSettings) {
        m_heldSettings = BaseSettingsHandler::defaultBaseSettingHandler();
        if (!m_heldSettings)
            return;
        // Each store of a turn would ask for a file write; the run of turns asks for one.
        m_heldSettings->holdWrites();
    }
    // Starting a running timer begins its interval anew. With 300 ms, turns at 0, 200 and 400 ms
    // release the writes at about 700 ms.
    m_restTimer.start();
    if (type() == kTypeEnd) {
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
    // The member is emptied before the call, so a later release, such as the destructor's after a
    // hide, finds nothing to give back.
    if (const std::shared_ptr<SettingsHandler> held = std::exchange(m_heldSettings, nullptr))
        held->releaseWrites();
}

void SelectReportPeriodViewController::hideEvent(QHideEvent* event)
{
    // Leaving the picker writes what it still holds.
    releaseWrites();
    PeriodWheelViewController::hideEvent(event);
}

void SelectReportPeriodViewController::keyPressEvent(QKeyEvent* event)
{
    // Every change is stored as it is made, so Return only leaves, as Back does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        cancelButtonClick();
        return;
    }
    PeriodWheelViewController::keyPressEvent(event);
}

void SelectReportPeriodViewController::cancelButtonClick()
{
    releaseWrites();
    if (NavigationController* stack = navigationController())
        stack->popViewController(true);
}

} // namespace dorvask
