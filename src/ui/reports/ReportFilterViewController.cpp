/*
 * Fills the report filter from the stored settings and writes the grouping and the cleared state
 * back as they change. The base table gets the setters for its five lists and calls the overrides
 * here for the one extra row, the grouping. A choice from the grouping or cleared picker goes
 * through takeOwnChoice, which updates the field and then the settings, and filterChanged passes
 * the notice on. Without a settings handler the choices live only in this object.
 */
#include "ui/reports/ReportFilterViewController.h"

#include "foundation/Strings.h"
#include "storage/SettingsHandler.h"
#include "ui/kit/ItemTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/reports/FilterListRow.h"
#include "ui/reports/ReportClearedViewController.h"
#include "ui/reports/ReportGroupViewController.h"
#include "ui/reports/ResultDelegate.h"

#include <QAbstractButton>
#include <QMetaMethod>

namespace dorvask {

namespace {

// Matched by position, so the order has to follow the one ListSetters declares: class type, cash
// flow, payee, transaction type, category.
const FilterTableViewController::ListSetters kReportListSetters{
    &BaseSettingsHandler::setReportsClassType,
    // Also empties the future-balance selection, in the same write.
    &BaseSettingsHandler::setReportsCashFlow, &BaseSettingsHandler::setReportsPayee,
    &BaseSettingsHandler::setReportsTransactionType, &BaseSettingsHandler::setReportsCategory};

} // namespace

ReportFilterViewController::ReportFilterViewController(QWidget* parent)
    : FilterTableViewController(false, kReportListSetters, parent)
{
    // With no settings handler nothing is loaded and the grouping stays at its initial 0.
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler()) {
        setBeginDate(settings->reportsBeginDate());
        setEndDate(settings->reportsEndDate());
        setClassTypes(settings->reportsClassType());
        setAccounts(settings->reportsCashFlow());
        setPayees(settings->reportsPayee());
        setTransactionTypes(settings->reportsTransactionType());
        setCategories(settings->reportsCategory());
        m_group = settings->reportsGroup();
        setClearedType(settings->reportsClearedType());
    }
}

ReportFilterViewController::~ReportFilterViewController() = default;

int ReportFilterViewController::group() const
{
    return m_group;
}

void ReportFilterViewController::setGroup(int group)
{
    m_group = group;
}

bool ReportFilterViewController::isModal() const
{
    return m_isModal;
}

void ReportFilterViewController::setIsModal(bool isModal)
{
    m_isModal = isModal;
}

QObject* ReportFilterViewController::delegate() const
{
    return m_delegate;
}

void ReportFilterViewController::setDelegate(QObject* delegate)
{
    setResultDelegate(this, m_delegate, delegate);
}

UITextEditTableViewCell* ReportFilterViewController::groupCell() const
{
    return m_groupCell;
}

// ---- Rows --------------------------------------------------------------------------------

void ReportFilterViewController::loadOwnRows()
{
    // The cleared cell must exist before this runs, as it is used at once. Its clear button starts
    // hidden and showCleared reveals it when a state other than 0 is set.
    ItemTableViewCell* cleared = listCell(kClearedRow);
    cleared->setClearButtonHidden(true);
    connect(cleared->clearButton(), &QAbstractButton::clicked, this,
            &ReportFilterViewController::transactionClearedClearButtonClick);

    // This page is the parent and so the owner; m_groupCell is a QPointer that only watches the
    // cell and turns null when it is deleted.
    m_groupCell = new UITextEditTableViewCell(QStringLiteral("GroupCell"), this);
    m_groupCell->hide();
    m_groupCell->setTextString(Strings::text("ReportGroup"));
    m_groupCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    m_groupCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
    m_groupCell->textField()->setReadOnly(true);
    // Only shows the grouping, so it offers no clear icon.
    m_groupCell->textField()->setClearButtonWhileEditing(false);
    // Read-only alone would still let the field take the keyboard focus and show a cursor.
    m_groupCell->textField()->setFocusPolicy(Qt::NoFocus);
    // The row takes the click, not the field.
    m_groupCell->textField()->setAttribute(Qt::WA_TransparentForMouseEvents);
}

int ReportFilterViewController::ownRowCount() const
{
    return 1;
}

UIBaseTableViewCell* ReportFilterViewController::ownCell(int row) const
{
    // Has to agree with ownRowCount: row 0 is the only one, and another index gets null.
    return row == 0 ? m_groupCell : nullptr;
}

void ReportFilterViewController::refreshOwnRows()
{
    // Needs the cell that loadOwnRows creates, so it may run only after that. The text is rebuilt
    // from m_group each time, which is how a value set through setGroup or a picker reaches the
    // row.
    m_groupCell->textField()->setText(ReportGroupViewController::groupText(m_group));
    showCleared();
}

void ReportFilterViewController::showCleared()
{
    ItemTableViewCell* cell = listCell(kClearedRow);
    const int cleared = clearedType();
    // A state outside 0 to kRows - 1 has no text to show, so the row keeps what it showed before.
    if (!cell || cleared < 0 || cleared >= ReportClearedViewController::kRows)
        return;
    cell->setText(ReportClearedViewController::clearedText(cleared), QPixmap());
    // State 0 is what the clear button itself sets, so there is nothing left to clear then.
    cell->setClearButtonHidden(cleared == 0);
}

// A full account list still reads as "several".
int ReportFilterViewController::allAccountsCount() const
{
    return 0;
}

// ---- Pickers -----------------------------------------------------------------------------

UIBaseViewController* ReportFilterViewController::ownPicker(int row)
{
    Q_UNUSED(row);
    return new ReportGroupViewController(m_group);
}

// The sender's class tells which picker the choice came from; false means that it was neither of
// the two handled here and that nothing was changed. An item that holds no number reads as 0
// through toInt.
bool ReportFilterViewController::takeOwnChoice(UIBaseViewController* sender, const QVariant& item)
{
    const std::shared_ptr<SettingsHandler> settings =
        BaseSettingsHandler::defaultBaseSettingHandler();
    if (qobject_cast<ReportGroupViewController*>(sender)) {
        m_group = item.toInt();
        if (settings)
            settings->setReportsGroup(m_group);
    } else if (qobject_cast<ReportClearedViewController*>(sender)) {
        setClearedType(item.toInt());
        // Stores the value read back from the field, so the settings and the screen hold the same
        // state.
        if (settings)
            settings->setReportsClearedType(clearedType());
    } else {
        return false;
    }
    return true;
}

void ReportFilterViewController::filterChanged(UIBaseViewController* picker)
{
    Q_UNUSED(picker);
    // The notice has an empty item, so a listener has to get the new values elsewhere, such as
    // from the settings. Changes must therefore be stored before this is called.
    if (isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected)))
        emit itemSelected(this, QVariant());
}

// ---- Close and clear ---------------------------------------------------------------------

void ReportFilterViewController::closeButtonClick()
{
    // Only a filter that is not modal and sits on a navigation stack is popped; one without a
    // stack falls through to the base class like a modal one.
    if (!m_isModal) {
        if (NavigationController* stack = navigationController()) {
            stack->popViewController(true);
            return;
        }
    }
    UIBaseTableViewController::backButtonClick();
}

void ReportFilterViewController::transactionClearedClearButtonClick()
{
    setClearedType(0);
    filterlistrow::showAll(listCell(kClearedRow));
    if (const std::shared_ptr<SettingsHandler> settings =
            BaseSettingsHandler::defaultBaseSettingHandler())
        settings->setReportsClearedType(0);
    // Comes last, after the field, the row and the settings are reset, so a report that reloads on
    // the notice already finds 0. No picker took part, hence the null.
    filterChanged(nullptr);
}

} // namespace dorvask
