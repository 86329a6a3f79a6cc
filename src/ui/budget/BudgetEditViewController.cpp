/*
 * Edits one budget line in a form whose rows open popovers. loadView makes a fresh monthly line if
 * none was given, then builds and fills the cells; selectRow opens the picker of a row, and the
 * pickers answer through handlers here. Dates go into the line at once and the rule into the
 * editor's own copy, while sum, currency, class and payee wait in their cells for saveButtonTap.
 * Category, line and flow type are to be set before the view loads. Save, cancel and delete end in
 * closeController, whose finished flag blocks further actions.
 */
#include "ui/budget/BudgetEditViewController.h"

#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/PeriodMethods.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/CategoryLogic.h"
#include "logic/CurrencyLogic.h"
#include "logic/PlanItemLogic.h"
#include "model/Categories.h"
#include "model/ClassType.h"
#include "model/Currency.h"
#include "model/Payee.h"
#include "model/Periodicity.h"
#include "model/PlanItem.h"
#include "storage/OpenProfile.h"
#include "ui/accounts/CategoryListViewController.h"
#include "ui/accounts/ClassTypeListViewController.h"
#include "ui/accounts/CurrencyListViewController.h"
#include "ui/accounts/CurrencyTableViewCell.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/accounts/PayeeListViewController.h"
#include "ui/budget/BudgetCategoryListViewController.h"
#include "ui/budget/BudgetPeriodicitySelectViewController.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PopoverController.h"
#include "ui/kit/SelectDateForPopoverViewController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomButton.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UIImageTableViewCell.h"
#include "ui/kit/UINumberInputViewController.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QListWidget>
#include <QLocale>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>

namespace dorvask {

namespace {

// Position in a freshly loaded begin list of the date that becomes the line's begin after the rule
// has changed.
constexpr int kBeginListCurrentIndex = 5;
// How many dates one tap on a "..." row is taken to add. The row and index arithmetic in
// pickerViewDidSelectRow holds only while the addInto functions of PlanItemLogic add exactly this
// many.
constexpr int kAddedDates = 10;

// A picker inside a popover with a navigation stack of its own.
PopoverController* makeListPopover(UIBaseViewController* picker, QWidget* owner)
{
    auto* stack = new NavigationController(picker);
    auto* popover = new PopoverController(stack, owner);
    // The picker is given the outer popover, not the navigation stack that sits between them.
    picker->setPopoverController(popover);
    return popover;
}

// Retires a popover whose content must be built anew at the next opening. Deletion is left to the
// event loop, while the caller's pointer is emptied at once through the reference.
void dropPopover(QPointer<PopoverController>& popover)
{
    if (!popover)
        return;
    if (popover->isPopoverVisible())
        popover->dismiss(false);
    popover->deleteLater();
    popover = nullptr;
}

// The index of the date in the list; else the last listed date before it, else the first.
int indexForDate(const QList<QDateTime>& dates, const QDateTime& date)
{
    // Callers rely on -1 for an empty list: the begin picker adds 1 and lands on its top row, the
    // end picker clamps it to 0.
    if (dates.isEmpty())
        return -1;
    int index = 0;
    // Expects ascending dates, since the last earlier entry wins. For entries on the 1st, 8th and
    // 15th, the 10th gives 1, and a date before the 1st gives 0.
    for (int i = 0; i < dates.size(); ++i) {
        if (dates.at(i) == date)
            return i;
        if (dates.at(i) < date)
            index = i;
    }
    return index;
}

} // namespace

// Everything the editor holds between loading and closing. Cells, buttons and popovers are
// QPointers because Qt parents own them; each reads as null before it is built and after it is
// deleted.
struct BudgetEditViewController::Private
{
    std::shared_ptr<Categories> category;
    std::shared_ptr<PlanItem> planItem;
    // The editor's own copy of the rule. setPlanItem copies the line's values into it, so picking
    // another rule leaves the line's own rule object alone until the save passes this one on.
    std::shared_ptr<Periodicity> periodicity;
    // 1 makes a line without category an income when saved, any other value an expense. The
    // category picker also gets it when it is first built.
    int flowType = 0;
    std::shared_ptr<CategoryLogic> categoryLogic;
    std::shared_ptr<PlanItemLogic> planItemLogic;
    QPointer<BudgetCategoryListViewController> masterController;

    QPointer<UIImageTableViewCell> categoryCell;
    QPointer<UIDigitsDisplayTableViewCell> sumCell;
    QPointer<UITextEditTableViewCell> periodicityCell;
    QPointer<UITextEditTableViewCell> beginDateCell;
    QPointer<UITextEditTableViewCell> endDateCell;
    QPointer<CurrencyTableViewCell> currencyCell;
    QPointer<UIImageTableViewCell> classTypeCell;
    QPointer<UIImageTableViewCell> payeeCell;
    QPointer<UICustomButton> clearEndDateButton;
    QPointer<QWidget> footer;
    QPointer<UIThemeButton> deleteButton;

    QPointer<PopoverController> categoryPopover;
    QPointer<PopoverController> currencyPopover;
    QPointer<PopoverController> classPopover;
    QPointer<PopoverController> payeePopover;
    QPointer<PopoverController> periodicityPopover;
    QPointer<PopoverController> datePopover;
    QPointer<PopoverController> amountPopover;
    // An alias of whichever popover was presented last, not an owner. Together with rowForPopover
    // it lets eventFilter reopen the popover after the window has changed shape.
    QPointer<PopoverController> currentPopover;
    // The keypad whose amount has not been taken yet. Both ways of closing it reset this pointer,
    // so the amount is written to the sum cell once.
    QPointer<UINumberInputViewController> currCalcController;
    QPointer<QListWidget> datePicker;
    // Tells the shared picker handlers which list is shown, and so how rows map to dates: the
    // begin list has an extra "..." row on top, which shifts its dates by one.
    bool datePickerIsBegin = true;
    std::optional<Row> rowForPopover;

    // Decided once in loadView, when neither category nor line was given; it adds the category row
    // to the table.
    bool newBudget = false;
    // The line the editor made itself: its missing category key means "none chosen", not the
    // empty key of a whole-flow line.
    bool freshLine = false;
    // The dates behind the picker's rows. The end list is computed from the line's begin date and
    // the rule, so it has to be reloaded whenever either changes.
    QList<QDateTime> beginDatesArray;
    QList<QDateTime> endDatesArray;
    // Set by closeController. Handlers that may still be called afterwards, such as a late alert
    // answer or a delayed selectRow, test it and return.
    bool finished = false;
    QPointer<QWidget> watchedWindow;
    bool watchedPortrait = false;
};

BudgetEditViewController::BudgetEditViewController(TableViewStyle style, QWidget* parent)
    : UIBaseTableViewController(style, parent)
    , d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("BudgetEditViewController"));
    setControllerType(kControllerTypeFormSheet);
    setShowNavigationItem(true);
    resize(int(kWidth), int(kHeight));
    // Either logic may be null, so its users test the pointer first.
    d->categoryLogic = openProfileLogic<CategoryLogic, Categories>();
    d->planItemLogic = openProfileLogic<PlanItemLogic, PlanItem>();
}

// The popovers are removed here, while d still exists, because their dismissal can call back into
// handlers that read it. currentPopover is left out, as it only points to one of those listed.
BudgetEditViewController::~BudgetEditViewController()
{
    if (d->watchedWindow)
        d->watchedWindow->removeEventFilter(this);
    for (QPointer<PopoverController>* popover :
         {&d->categoryPopover, &d->currencyPopover, &d->classPopover, &d->payeePopover,
          &d->periodicityPopover, &d->datePopover, &d->amountPopover}) {
        if (*popover) {
            (*popover)->dismiss(false);
            // The pointer is read again after the dismissal, so a popover that went away meanwhile
            // gives a harmless delete of null.
            delete popover->data();
        }
    }
}

// ---- Accessors ------------------------------------------------------------------------------

std::shared_ptr<Categories> BudgetEditViewController::category() const
{
    return d->category;
}

// Only stores the value. The category row, title and footer are settled in loadView, so the
// category has to be set before that.
void BudgetEditViewController::setCategory(const std::shared_ptr<Categories>& category)
{
    d->category = category;
}

std::shared_ptr<PlanItem> BudgetEditViewController::planItem() const
{
    return d->planItem;
}

// Takes over the line and copies its rule field by field into the existing Periodicity, so whoever
// already holds that object sees the new values. A null line, or one without a rule, leaves the
// values as they were. Cells are not touched; callers refresh those they need.
void BudgetEditViewController::setPlanItem(const std::shared_ptr<PlanItem>& planItem)
{
    d->planItem = planItem;
    if (!d->periodicity)
        d->periodicity = std::make_shared<Periodicity>();
    if (planItem && planItem->periodicity()) {
        const auto rule = planItem->periodicity();
        d->periodicity->setPeriodicityType(rule->periodicityType());
        d->periodicity->setCount(rule->count());
        d->periodicity->setIsCustom(rule->isCustom());
    }
}

int BudgetEditViewController::flowType() const
{
    return d->flowType;
}

void BudgetEditViewController::setFlowType(int flowType)
{
    d->flowType = flowType;
}

BudgetCategoryListViewController* BudgetEditViewController::masterController() const
{
    return d->masterController;
}

void BudgetEditViewController::setMasterController(BudgetCategoryListViewController* master)
{
    d->masterController = master;
}

std::shared_ptr<Periodicity> BudgetEditViewController::periodicity() const
{
    return d->periodicity;
}

bool BudgetEditViewController::newBudget() const
{
    return d->newBudget;
}

QList<QDateTime> BudgetEditViewController::beginDatesArray() const
{
    return d->beginDatesArray;
}

QList<QDateTime> BudgetEditViewController::endDatesArray() const
{
    return d->endDatesArray;
}

// The one place that defines which rows exist and in what order; counting, cell lookup and
// selection all go through it. A new budget has five rows in section 0, an existing one four,
// because its category cannot be changed here. Sections other than 0 and 1 are empty.
QList<BudgetEditViewController::Row> BudgetEditViewController::rowsInSection(int section) const
{
    if (section == 0) {
        QList<Row> rows;
        if (d->newBudget)
            rows.append(Row::Category);
        rows += {Row::Sum, Row::Periodicity, Row::BeginDate, Row::EndDate};
        return rows;
    }
    if (section == 1)
        return {Row::Currency, Row::ClassType, Row::Payee};
    return {};
}

// Maps a row to its cell whether or not the table shows it. The answer is null until loadView has
// built the cells.
UIBaseTableViewCell* BudgetEditViewController::cellOfRow(Row row) const
{
    switch (row) {
    case Row::Category:
        return d->categoryCell;
    case Row::Sum:
        return d->sumCell;
    case Row::Periodicity:
        return d->periodicityCell;
    case Row::BeginDate:
        return d->beginDateCell;
    case Row::EndDate:
        return d->endDateCell;
    case Row::Currency:
        return d->currencyCell;
    case Row::ClassType:
        return d->classTypeCell;
    case Row::Payee:
        return d->payeeCell;
    }
    return nullptr;
}

UIImageTableViewCell* BudgetEditViewController::categoryCell() const
{
    return d->categoryCell;
}

UIDigitsDisplayTableViewCell* BudgetEditViewController::sumCell() const
{
    return d->sumCell;
}

UITextEditTableViewCell* BudgetEditViewController::periodicityCell() const
{
    return d->periodicityCell;
}

UITextEditTableViewCell* BudgetEditViewController::beginDateCell() const
{
    return d->beginDateCell;
}

UITextEditTableViewCell* BudgetEditViewController::endDateCell() const
{
    return d->endDateCell;
}

CurrencyTableViewCell* BudgetEditViewController::currencyCell() const
{
    return d->currencyCell;
}

UIImageTableViewCell* BudgetEditViewController::classTypeCell() const
{
    return d->classTypeCell;
}

UIImageTableViewCell* BudgetEditViewController::payeeCell() const
{
    return d->payeeCell;
}

UICustomButton* BudgetEditViewController::clearEndDateButton() const
{
    return d->clearEndDateButton;
}

UIThemeButton* BudgetEditViewController::deleteButton() const
{
    return d->deleteButton;
}

PopoverController* BudgetEditViewController::currentPopover() const
{
    return d->currentPopover;
}

QListWidget* BudgetEditViewController::datePicker() const
{
    return d->datePicker;
}

bool BudgetEditViewController::isFinished() const
{
    return d->finished;
}

// ---- Loading --------------------------------------------------------------------------------

void BudgetEditViewController::loadView()
{
    if (!d->periodicity)
        d->periodicity = std::make_shared<Periodicity>();
    // Must be read before the block below creates a line, or it would be false for every budget.
    d->newBudget = !d->category && !d->planItem;
    if (!d->planItem) {
        auto fresh = std::make_shared<PlanItem>();
        auto rule = std::make_shared<Periodicity>();
        rule->setPeriodicityType(Periodicity::TypeMonthly);
        fresh->setPeriodicity(rule);
        const periodmethods::CalendarUnit unit =
            Periodicity::convertPeriodicityType(rule->periodicityType());
        // A fresh line starts in the period the master list shows, or in the default month if the
        // list has no valid date. As the rule is monthly, a date of 10 March gives a line from the
        // start to the end of March.
        const QDateTime around = d->masterController && d->masterController->beginDate().isValid()
                                     ? d->masterController->beginDate()
                                     : periodmethods::defaultMonthBeginDate();
        const QDateTime begin = periodmethods::beginPeriodDate(around, unit);
        fresh->setBeginDate(begin);
        fresh->setEndDate(periodmethods::endPeriodDateFor(begin, unit));
        // Set before fillData runs, which would otherwise read the missing key as a whole-flow
        // line and fill in the uncategorized category.
        d->freshLine = true;
        // Goes through the setter so that the editor's rule copy becomes monthly too.
        setPlanItem(fresh);
    }

    // Makes a row whose text field is display only. The field ignores input, and a click on the
    // row is handled by selectRow.
    const auto makeTextCell = [this](const QString& identifier, const char* captionKey) {
        auto* cell = new UITextEditTableViewCell(identifier);
        cell->setTextString(Strings::text(captionKey));
        cell->textField()->setUserInteractionEnabled(false);
        // The rows only show their value; the popovers change it.
        cell->textField()->setClearButtonWhileEditing(false);
        cell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::Blue);
        return cell;
    };
    const auto makeImageCell = [](const QString& identifier, const char* placeholderKey) {
        auto* cell = new UIImageTableViewCell(identifier);
        cell->setPlaceholder(Strings::text(placeholderKey));
        cell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
        // The clear button appears once the cell has a value to clear.
        cell->setClearButtonHidden(true);
        return cell;
    };

    d->categoryCell = makeImageCell(QStringLiteral("categoryCell"), "CategoryTypeName");
    connect(d->categoryCell->clearButton(), &QAbstractButton::clicked, this,
            &BudgetEditViewController::categoryCellClearButtonClick);
    d->sumCell = new UIDigitsDisplayTableViewCell(QStringLiteral("sumCell"));
    d->sumCell->setTextString(Strings::text("SumCellTitle"));
    d->sumCell->setDecimalPlaces(2);
    d->sumCell->setAllowNegative(true);
    // The amount is entered through the keypad popover that selectRow opens, not in the cell
    // itself.
    d->sumCell->setTextFieldEnabled(false);
    d->sumCell->setValue(0);
    d->periodicityCell = makeTextCell(QStringLiteral("periodicityCell"), "PeriodicityTitle");
    d->periodicityCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    d->beginDateCell = makeTextCell(QStringLiteral("beginDateCell"), "InOutcomePeriodBeginTitle");
    d->endDateCell = makeTextCell(QStringLiteral("endDateCell"), "InOutcomePeriodEndTitle");
    d->currencyCell = new CurrencyTableViewCell(QStringLiteral("currencyCell"));
    d->currencyCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    d->classTypeCell = makeImageCell(QStringLiteral("classTypeCell"), "ClassTypeName");
    d->payeeCell = makeImageCell(QStringLiteral("payeeCell"), "PayeeTitle");
    connect(d->payeeCell->clearButton(), &QAbstractButton::clicked, this,
            &BudgetEditViewController::payeeCellClearButtonClick);
    // The default class is only a starting value; fillData replaces it when the line has a class
    // of its own.
    if (const auto provider = OpenProfile::dataProvider()) {
        if (const auto classType = provider->defaultClassType())
            d->classTypeCell->setItem(keyedobject::toVariant(classType));
    }

    d->clearEndDateButton = new UICustomButton(QRectF(0, 0, 40, 40), 0);
    d->clearEndDateButton->setObjectName(QStringLiteral("clearEndDateButton"));
    connect(d->clearEndDateButton, &QAbstractButton::clicked, this,
            &BudgetEditViewController::clearEndDateButtonClick);
    d->endDateCell->setAccessoryView(d->clearEndDateButton);
    // The same rule showDates applies on later changes: there is something to clear only while the
    // line has an end.
    d->clearEndDateButton->setVisible(d->planItem && d->planItem->endDate().isValid());

    // The table shows only the rows it is handed; the editor keeps all of them.
    for (QWidget* cell : std::initializer_list<QWidget*>{
             d->categoryCell, d->sumCell, d->periodicityCell, d->beginDateCell, d->endDateCell,
             d->currencyCell, d->classTypeCell, d->payeeCell}) {
        // The parent owns the cells, so the category cell is deleted with the editor even when its
        // row is left out of the table.
        cell->setParent(this);
        cell->hide();
    }

    // Called after the cells are made, since cellForRowAtIndexPath has nothing to hand out before
    // that.
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* cancel =
            UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
        cancel->setObjectName(QStringLiteral("cancelButton"));
        connect(cancel, &QAbstractButton::clicked, this,
                &BudgetEditViewController::cancelButtonTap);
        bar->setLeftView(cancel);
        UIThemeButton* save = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
        save->setObjectName(QStringLiteral("saveButton"));
        connect(save, &QAbstractButton::clicked, this, &BudgetEditViewController::saveButtonTap);
        bar->setRightView(save);
    }
    if (d->category)
        setTitleText(d->category->fullNameWithoutDescription());
    // The order matters: fillData may find the category from the line's key, buildFooter needs
    // that category, and refreshGui makes room for the footer only if there is one.
    fillData();
    buildFooter();
    refreshGui();
}

// Adds the delete button under the table, but only if the category already has a plan item, as
// otherwise there is nothing to delete. It runs once, from loadView; without a footer refreshGui
// leaves the table at full height.
void BudgetEditViewController::buildFooter()
{
    if (!d->category || !d->categoryLogic ||
        !d->categoryLogic->lastPlanItemForCategory(d->category))
        return;
    const double width = kWidth - 2 * indentTableViewBigBorderForSplit();
    d->footer = new QWidget(this);
    d->footer->setObjectName(QStringLiteral("footer"));
    d->footer->setAttribute(Qt::WA_TranslucentBackground);
    d->footer->resize(int(width), int(kFooterHeight));
    // Centres the button across the footer, rounded to whole pixels.
    const QRectF frame(std::round((width - kDeleteButtonWidth) / 2), kFooterHeight - 30,
                       kDeleteButtonWidth, kDeleteButtonHeight);
    d->deleteButton =
        UIConfiguration::deleteButtonWithFrame(frame, Strings::text("DeleteItemButtonTitle"));
    d->deleteButton->setObjectName(QStringLiteral("deleteButton"));
    d->deleteButton->setParent(d->footer);
    connect(d->deleteButton, &QAbstractButton::clicked, this,
            &BudgetEditViewController::deleteButtonClick);
    d->deleteButton->show();
    d->footer->show();
}

void BudgetEditViewController::refreshGui()
{
    // The footer's height is taken off the frame found after this call, so the base class has to
    // lay the table out afresh each time.
    UIBaseTableViewController::refreshGui();
    UIBaseTableView* table = tableView();
    if (!table || !d->footer)
        return;
    // The footer sits under the rows, so the table gives up its height.
    QRectF frame = table->frame();
    // Clamped at 0, so a table lower than the footer does not get a negative height.
    frame.setHeight(std::max(0.0, frame.height() - kFooterHeight));
    table->setFrame(frame);
    // The bottom is that of the shortened frame, so the footer starts exactly where the table now
    // ends.
    d->footer->move(int(frame.x() + (frame.width() - d->footer->width()) / 2), int(frame.bottom()));
    d->footer->raise();
}

QString BudgetEditViewController::dateText(const QDateTime& date) const
{
    return QLocale().toString(date.date(), QLocale::LongFormat);
}

void BudgetEditViewController::setTitleForCategory()
{
    if (d->category)
        setTitleText(d->category->fullNameWithoutDescription());
}

// Copies the line into the cells and works out the category from the line's key. It needs the
// cells, the rule copy and freshLine to be in place already.
void BudgetEditViewController::fillData()
{
    const std::shared_ptr<PlanItem> planItem = d->planItem;
    if (!planItem)
        return;
    // Shows the editor's copy of the rule, which setPlanItem has filled from the line.
    d->periodicityCell->textField()->setText(d->periodicity->description());
    if (const auto classType = planItem->classType())
        d->classTypeCell->setItem(keyedobject::toVariant(classType));
    if (const auto payee = planItem->payee()) {
        d->payeeCell->setItem(keyedobject::toVariant(payee));
        d->payeeCell->setClearButtonHidden(false);
    }
    fillDateCell(planItem);

    // Three cases: a fresh line without a key keeps the category given by the caller, if any; a
    // stored line without a key stands for a whole flow and gets the uncategorized category of its
    // direction; any other key is looked up.
    const QString key = planItem->parentPrimaryKey();
    if (d->freshLine && key.isEmpty()) {
        // No category chosen yet.
    } else if (key.isEmpty()) {
        d->category = CategoryLogic::unCategorizedCategory(
            planItem->isIncome() ? Categories::kIncome : Categories::kExpense);
    } else if (d->categoryLogic) {
        // Null if the key leads to nothing or to an object of another type; the category cell then
        // stays empty and its clear button hidden.
        d->category = std::dynamic_pointer_cast<Categories>(d->categoryLogic->getObject(key));
    }
    if (d->category) {
        d->categoryCell->setItem(keyedobject::toVariant(d->category));
        d->categoryCell->setTextString(d->category->fullNameWithoutDescription());
    }
    d->categoryCell->setClearButtonHidden(!d->category);

    // The line's own currency comes first, then the category's, then the profile's default.
    std::shared_ptr<Currency> currency = planItem->currency();
    if (!currency && d->category)
        currency = d->category->currency();
    if (!currency) {
        if (const auto provider = OpenProfile::dataProvider())
            currency = provider->defaultCurrency();
    }
    d->currencyCell->setCurrency(currency);
    d->sumCell->setValue(planItem->sum());
    if (d->category)
        setTitleText(d->category->fullName());
}

// Reloads both date lists from the line's begin date and the current rule, then shows the line's
// dates. Call it after setPlanItem, which updates the rule the lists depend on.
void BudgetEditViewController::fillDateCell(const std::shared_ptr<PlanItem>& planItem)
{
    if (!planItem)
        return;
    d->beginDatesArray =
        PlanItemLogic::loadBeginDatesArrayFrom(planItem->beginDate(), d->periodicity);
    d->endDatesArray = PlanItemLogic::loadEndDatesArrayFrom(planItem->beginDate(), d->periodicity);
    showDates();
}

// Brings the two date cells and the clear button in line with the plan item. It is called after
// each change of a date, because the cells hold only text. A line with no valid end shows the
// "EmptyTitle" text.
void BudgetEditViewController::showDates()
{
    if (!d->planItem)
        return;
    d->beginDateCell->textField()->setText(dateText(d->planItem->beginDate()));
    const QDateTime end = d->planItem->endDate();
    d->endDateCell->textField()->setText(end.isValid() ? dateText(end)
                                                       : Strings::text("EmptyTitle"));
    if (d->clearEndDateButton)
        d->clearEndDateButton->setVisible(end.isValid());
}

// ---- Table ----------------------------------------------------------------------------------

int BudgetEditViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return 2;
}

int BudgetEditViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return int(rowsInSection(section).size());
}

UIBaseTableViewCell* BudgetEditViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                     const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    const QList<Row> rows = rowsInSection(indexPath.section);
    // Guards against a path that no longer fits the rows, for which there is no cell to give.
    if (indexPath.row < 0 || indexPath.row >= rows.size())
        return nullptr;
    UIBaseTableViewCell* cell = cellOfRow(rows.at(indexPath.row));
    if (cell)
        customizeCellForRowAtIndexPath(cell, indexPath);
    return cell;
}

void BudgetEditViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                       const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    const QList<Row> rows = rowsInSection(indexPath.section);
    if (indexPath.row >= 0 && indexPath.row < rows.size())
        selectRow(rows.at(indexPath.row));
}

// ---- Popovers -------------------------------------------------------------------------------

void BudgetEditViewController::presentPopover(PopoverController* popover, Row row)
{
    // Opens a popover at the cell of the row and remembers both for eventFilter. Nothing is shown
    // while the table, the cell or the popover is missing.
    UIBaseTableView* table = tableView();
    UIBaseTableViewCell* cell = cellOfRow(row);
    if (!popover || !table || !cell)
        return;
    // List popovers are kept and presented again, so without the unique connection the dismissal
    // handler would run once more for each earlier opening.
    connect(popover, &UIPopover::popoverDidDismiss, this,
            &BudgetEditViewController::popoverControllerDidDismissPopover, Qt::UniqueConnection);
    const QRect inView(cell->mapTo(table, QPoint(0, 0)), cell->size());
    // A cell that is not visible has no useful place, so the popover then points at a small square
    // in the table's top left corner.
    const QRect anchor = cell->isVisible() ? inView : QRect(0, 0, 10, 10);
    // The keypad goes below its row, or beside it without room below: raised beside a row near
    // the top, it covered the bar with Save. The pickers stay right of their rows.
    const UIPopover::ArrowDirections directions =
        popover == d->amountPopover
            ? UIPopover::ArrowDirection::Up | UIPopover::ArrowDirection::Left
            : UIPopover::ArrowDirections(UIPopover::ArrowDirection::Left);
    popover->presentPopoverFromRect(
        UIConfiguration::popoverViewRect(QRectF(anchor), interfaceOrientation()).toRect(), table,
        directions, true);
    d->currentPopover = popover;
    d->rowForPopover = row;
}

// Opens the picker that belongs to a row. Category, currency, class and payee lists are built at
// the first use and then reused; keypad, rule and date pickers are rebuilt each time, because they
// start from the current value.
void BudgetEditViewController::selectRow(Row row)
{
    if (d->finished)
        return;
    switch (row) {
    case Row::Category: {
        if (!d->categoryPopover) {
            auto* picker = new CategoryListViewController(nullptr, d->flowType);
            picker->setCanSelectParentCategory(false);
            connect(picker, &UIBaseViewController::itemSelected, this,
                    &BudgetEditViewController::baseViewControllerItemSelected);
            d->categoryPopover = makeListPopover(picker, this);
        }
        presentPopover(d->categoryPopover, row);
        break;
    }
    case Row::Sum: {
        dropPopover(d->amountPopover);
        auto* input = new UINumberInputViewController;
        input->setMaximumFractionDigits(2);
        input->setDelegate(this);
        input->setValue(d->sumCell->value());
        // Stored before the popover is shown, so that the Done and dismissal handlers recognise
        // this keypad as the current one.
        d->currCalcController = input;
        d->amountPopover = makeListPopover(input, this);
        input->adoptPopover(d->amountPopover);
        presentPopover(d->amountPopover, row);
        break;
    }
    case Row::Periodicity: {
        dropPopover(d->periodicityPopover);
        // The picker is handed the editor's own rule object; its answer is read back through
        // item() in baseViewControllerItemSelected.
        auto* rule = new BudgetPeriodicitySelectViewController(d->periodicity);
        connect(rule, &UIBaseViewController::itemSelected, this,
                &BudgetEditViewController::baseViewControllerItemSelected);
        d->periodicityPopover = new PopoverController(rule, this);
        d->periodicityPopover->setPopoverContentSize(rule->contentSizeForViewInPopoverView());
        rule->adoptPopover(d->periodicityPopover);
        presentPopover(d->periodicityPopover, row);
        break;
    }
    case Row::BeginDate:
    case Row::EndDate:
        showDatePicker(row == Row::BeginDate);
        break;
    case Row::Currency: {
        if (!d->currencyPopover) {
            auto* list = new CurrencyListViewController(TableViewStyle::Grouped);
            connect(list, &UIBaseViewController::itemSelected, this,
                    &BudgetEditViewController::baseViewControllerItemSelected);
            d->currencyPopover = makeListPopover(list, this);
            list->setPopover(d->currencyPopover);
        }
        presentPopover(d->currencyPopover, row);
        break;
    }
    case Row::ClassType: {
        if (!d->classPopover) {
            auto* list = new ClassTypeListViewController;
            connect(list, &UIBaseViewController::itemSelected, this,
                    &BudgetEditViewController::baseViewControllerItemSelected);
            d->classPopover = makeListPopover(list, this);
        }
        presentPopover(d->classPopover, row);
        break;
    }
    case Row::Payee: {
        if (!d->payeePopover) {
            auto* list = new PayeeListViewController;
            connect(list, &UIBaseViewController::itemSelected, this,
                    &BudgetEditViewController::baseViewControllerItemSelected);
            d->payeePopover = makeListPopover(list, this);
        }
        presentPopover(d->payeePopover, row);
        break;
    }
    }
}

// Builds the one date popover for either the begin or the end list. datePickerIsBegin has to be
// set before the picker is filled, because both the rows and the meaning of a selection depend on
// it.
void BudgetEditViewController::showDatePicker(bool begin)
{
    if (!d->planItem)
        return;
    dropPopover(d->datePopover);
    d->datePickerIsBegin = begin;
    int row = 0;
    if (begin) {
        // Plus 1 for the "..." row on top: a date at index 5 is selected at row 6. An empty list
        // gives -1, and so row 0.
        row = indexForDate(d->beginDatesArray, d->planItem->beginDate()) + 1;
    } else {
        // An open line gets the first listed end as soon as its end is picked.
        if (!d->planItem->endDate().isValid() && !d->endDatesArray.isEmpty()) {
            d->planItem->setEndDate(d->endDatesArray.first());
            showDates();
        }
        // An empty list answers -1, which becomes row 0, the only row there is.
        row = std::max(0, indexForDate(d->endDatesArray, d->planItem->endDate()));
    }
    auto* content = new SelectDateForPopoverViewController;
    content->loadViewIfNeeded();
    d->datePicker = content->picker();
    // Connected before the rows are filled; the signal blocker in reloadDatePicker keeps the first
    // selection from counting as a choice by the user.
    if (d->datePicker)
        connect(d->datePicker, &QListWidget::currentRowChanged, this,
                &BudgetEditViewController::pickerViewDidSelectRow);
    d->datePopover = new PopoverController(content, this);
    d->datePopover->setPopoverContentSize(content->contentSizeForViewInPopoverView());
    content->setPopoverController(d->datePopover);
    reloadDatePicker(row);
    presentPopover(d->datePopover, begin ? Row::BeginDate : Row::EndDate);
}

// Fills the picker from the current list and selects a row. Begin dates stand between two "..."
// rows, so 11 dates make 13 rows; end dates have one such row at the bottom, so 11 dates make 12.
void BudgetEditViewController::reloadDatePicker(int selectRow)
{
    QListWidget* picker = d->datePicker;
    if (!picker)
        return;
    // Clearing, filling and selecting all change the current row. With signals on, each change
    // would reach pickerViewDidSelectRow, which could set a date or extend the list again.
    const QSignalBlocker quiet(picker);
    picker->clear();
    const QString more = QStringLiteral("...");
    if (d->datePickerIsBegin) {
        picker->addItem(more);
        for (const QDateTime& date : std::as_const(d->beginDatesArray))
            picker->addItem(dateText(date));
        picker->addItem(more);
    } else {
        for (const QDateTime& date : std::as_const(d->endDatesArray))
            picker->addItem(dateText(date));
        picker->addItem(more);
    }
    picker->setCurrentRow(selectRow);
    // A row outside the list has no item, and then nothing is scrolled.
    if (QListWidgetItem* item = picker->item(selectRow))
        picker->scrollToItem(item);
}

// Turns a picked row into a date of the line; a "..." row first extends the list and then picks
// the nearest of the new dates. A negative row means that no row is current and is ignored.
void BudgetEditViewController::pickerViewDidSelectRow(int row)
{
    if (!d->planItem || row < 0)
        return;
    if (d->datePickerIsBegin) {
        const int count = int(d->beginDatesArray.size());
        if (row == 0) {
            d->beginDatesArray =
                PlanItemLogic::addIntoBeginDatesArray(d->beginDatesArray, false, d->periodicity);
            // The ten earlier dates fill indexes 0 to 9, so index 9 is the one just before the
            // former first date. It sits at row 10 because of the "..." row above.
            reloadDatePicker(kAddedDates);
            d->planItem->setBeginDate(d->beginDatesArray.value(kAddedDates - 1));
        } else if (row == count + 1) {
            d->beginDatesArray =
                PlanItemLogic::addIntoBeginDatesArray(d->beginDatesArray, true, d->periodicity);
            const int newCount = int(d->beginDatesArray.size());
            // Picks the first of the added later dates. With 11 dates, the tap is on row 12 and
            // the list grows to 21; row 21 - 9 = 12 is then selected, which shows index 21 - 10 =
            // 11.
            reloadDatePicker(newCount - (kAddedDates - 1));
            d->planItem->setBeginDate(d->beginDatesArray.value(newCount - kAddedDates));
        } else if (row <= count) {
            d->planItem->setBeginDate(d->beginDatesArray.at(row - 1));
        }
        // A new begin makes the old ends obsolete, so the list is rebuilt from it. A line that had
        // an end gets the first one listed, while an open line stays open.
        d->endDatesArray =
            PlanItemLogic::loadEndDatesArrayFrom(d->planItem->beginDate(), d->periodicity);
        if (d->planItem->endDate().isValid() && !d->endDatesArray.isEmpty())
            d->planItem->setEndDate(d->endDatesArray.first());
    } else {
        const int count = int(d->endDatesArray.size());
        // Ends have no "..." row on top, so row and index are equal. With 10 dates, row 10 extends
        // the list to 20 and selects index 10, the first new date.
        if (row == count) {
            d->endDatesArray =
                PlanItemLogic::addIntoEndDatesArray(d->endDatesArray, d->periodicity);
            const int newCount = int(d->endDatesArray.size());
            reloadDatePicker(newCount - kAddedDates);
            d->planItem->setEndDate(d->endDatesArray.value(newCount - kAddedDates));
        } else if (row < count) {
            d->planItem->setEndDate(d->endDatesArray.at(row));
        }
    }
    showDates();
}

// Common answer point of the list pickers and the rule picker, told apart by the sender's type. A
// list picker's popover is dismissed first and its object checked afterwards, so an answer of the
// wrong type closes the popover and changes no value.
void BudgetEditViewController::baseViewControllerItemSelected(UIBaseViewController* sender,
                                                              const QVariant& item)
{
    if (d->finished)
        return;
    if (auto* rule = qobject_cast<BudgetPeriodicitySelectViewController*>(sender)) {
        if (d->periodicityPopover && d->periodicityPopover->isPopoverVisible())
            d->periodicityPopover->dismiss(true);
        const auto chosen = rule->item();
        // The picker was given the editor's rule, so it may answer with that same object, which
        // then already holds the chosen values. Another object is copied in, keeping the editor's
        // instance.
        if (chosen && chosen != d->periodicity) {
            d->periodicity->setCount(chosen->count());
            d->periodicity->setIsCustom(chosen->isCustom());
            d->periodicity->setPeriodicityType(chosen->periodicityType());
        }
        if (d->planItem) {
            d->beginDatesArray =
                PlanItemLogic::loadBeginDatesArrayFrom(d->planItem->beginDate(), d->periodicity);
            // The old begin may not be the start of a period under the new rule, so the begin is
            // taken from the reloaded list. The end list depends on it and is loaded after this
            // step.
            if (d->beginDatesArray.size() > kBeginListCurrentIndex)
                d->planItem->setBeginDate(d->beginDatesArray.at(kBeginListCurrentIndex));
            d->endDatesArray =
                PlanItemLogic::loadEndDatesArrayFrom(d->planItem->beginDate(), d->periodicity);
            if (d->planItem->endDate().isValid() && !d->endDatesArray.isEmpty())
                d->planItem->setEndDate(d->endDatesArray.first());
        }
        d->periodicityCell->textField()->setText(d->periodicity->description());
        showDates();
        if (UIBaseTableView* table = tableView())
            table->reloadData();
        return;
    }
    const KeyedObjectPtr object = keyedobject::fromVariant(item);
    if (qobject_cast<CategoryListViewController*>(sender)) {
        const auto category = std::dynamic_pointer_cast<Categories>(object);
        if (d->categoryPopover)
            d->categoryPopover->dismiss(true);
        if (!category)
            return;
        d->category = category;
        d->categoryCell->setItem(keyedobject::toVariant(category));
        d->categoryCell->setTextString(category->fullNameWithoutDescription());
        d->categoryCell->setClearButtonHidden(false);
        // The category's currency replaces the one shown, including one picked by hand earlier.
        d->currencyCell->setCurrency(category->actualCurrency());
        setTitleForCategory();
        if (d->planItemLogic && d->planItem) {
            // The logic may offer a line for this category at the current begin date. That line
            // then replaces the edited one, with its rule, sum and dates; without one the current
            // line is kept and only gets the new category.
            if (const auto fresh =
                    d->planItemLogic->planItemForCategory(category, d->planItem->beginDate())) {
                // The line now comes from the plan item logic, so a missing key would no longer
                // mean that no category was chosen.
                d->freshLine = false;
                setPlanItem(fresh);
                d->periodicityCell->textField()->setText(d->periodicity->description());
                d->sumCell->setValue(fresh->sum());
                fillDateCell(fresh);
            }
        }
    } else if (qobject_cast<CurrencyListViewController*>(sender)) {
        if (d->currencyPopover)
            d->currencyPopover->dismiss(true);
        if (const auto currency = std::dynamic_pointer_cast<Currency>(object))
            d->currencyCell->setCurrency(currency);
        d->sumCell->setValue(d->sumCell->value());
    } else if (qobject_cast<ClassTypeListViewController*>(sender)) {
        if (d->classPopover)
            d->classPopover->dismiss(true);
        if (std::dynamic_pointer_cast<ClassType>(object))
            d->classTypeCell->setItem(item);
    } else if (qobject_cast<PayeeListViewController*>(sender)) {
        if (d->payeePopover)
            d->payeePopover->dismiss(true);
        if (std::dynamic_pointer_cast<Payee>(object)) {
            d->payeeCell->setItem(item);
            d->payeeCell->setClearButtonHidden(false);
        }
    } else {
        // Senders of other types change nothing, so the table is not reloaded.
        return;
    }
    if (UIBaseTableView* table = tableView())
        table->reloadData();
}

// Takes the amount when the keypad's Done is used. A call from anything but the current keypad is
// ignored.
void BudgetEditViewController::numberInputViewControllerDoneItemClick(QWidget* sender)
{
    auto* input = qobject_cast<UINumberInputViewController*>(sender);
    if (!input || input != d->currCalcController)
        return;
    d->sumCell->setValue(input->value());
    // Reset before the popover is dismissed, so that the dismissal handler finds no keypad and
    // does not write the amount a second time.
    d->currCalcController = nullptr;
    if (d->amountPopover) {
        d->amountPopover->dismiss(true);
        d->amountPopover->deleteLater();
        d->amountPopover = nullptr;
    }
    d->currentPopover = nullptr;
}

// Runs when a popover goes away. For the keypad the amount typed so far is taken over just as with
// Done, and the popover is given up because each opening builds a new one. Other popovers are only
// forgotten as the current one.
void BudgetEditViewController::popoverControllerDidDismissPopover()
{
    auto* popover = qobject_cast<PopoverController*>(sender());
    if (popover && popover == d->amountPopover) {
        if (d->currCalcController)
            d->sumCell->setValue(d->currCalcController->value());
        d->currCalcController = nullptr;
        d->amountPopover->deleteLater();
        d->amountPopover = nullptr;
    }
    d->currentPopover = nullptr;
}

// Closes whatever is on screen without animation. currentPopover repeats one of the others, and
// the visibility test skips it if it has been closed by then.
void BudgetEditViewController::hideAllPopover()
{
    UIBaseTableViewController::hideAllPopover();
    for (QPointer<PopoverController>* popover :
         {&d->amountPopover, &d->categoryPopover, &d->periodicityPopover, &d->currencyPopover,
          &d->classPopover, &d->payeePopover, &d->datePopover, &d->currentPopover}) {
        if (*popover && (*popover)->isPopoverVisible())
            (*popover)->dismiss(false);
    }
}

// ---- Clear buttons --------------------------------------------------------------------------

void BudgetEditViewController::categoryCellClearButtonClick()
{
    // Leaves sum, currency and dates as they are. With no category left, saveButtonTap takes the
    // direction from the flow type, and the title falls back to the text for that flow.
    d->category = nullptr;
    d->categoryCell->setItem(QVariant());
    d->categoryCell->setImageValue(QPixmap());
    d->categoryCell->setTextString(QString());
    d->categoryCell->setClearButtonHidden(true);
    setTitleText(Strings::text(d->flowType == 2 ? "TransactionType_0" : "TransactionType_1"));
}

void BudgetEditViewController::payeeCellClearButtonClick()
{
    d->payeeCell->setItem(QVariant());
    d->payeeCell->setImageValue(QPixmap());
    d->payeeCell->setTextString(QString());
    d->payeeCell->setClearButtonHidden(true);
}

void BudgetEditViewController::clearEndDateButtonClick()
{
    // An invalid date is how a line without an end is stored; showDates then shows the empty text
    // and hides this button.
    if (d->planItem)
        d->planItem->setEndDate(QDateTime());
    showDates();
}

// ---- Save, delete, close --------------------------------------------------------------------

void BudgetEditViewController::saveButtonTap()
{
    // Collects the cells' values and hands them to savePlanItem together with the line's dates and
    // the editor's rule. The editor closes only after a successful save.
    if (d->finished || !d->planItem || !d->planItemLogic)
        return;
    // Without a category nothing else tells income from expense, so the flow type decides before
    // the line is saved.
    if (!d->category)
        d->planItem->setIsIncome(d->flowType == 1);
    const auto classType =
        std::dynamic_pointer_cast<ClassType>(keyedobject::fromVariant(d->classTypeCell->item()));
    // An empty cell gives a null pointer here, as for the class above, and the line is saved
    // without a payee.
    const auto payee =
        std::dynamic_pointer_cast<Payee>(keyedobject::fromVariant(d->payeeCell->item()));
    const bool saved =
        d->planItemLogic->savePlanItem(d->planItem, d->category, d->sumCell->value(), classType,
                                       payee, d->currencyCell->currency(), d->planItem->beginDate(),
                                       d->planItem->endDate(), d->periodicity);
    // Refused or not stored: the editor stays as it was, so the user can change or cancel.
    if (!saved)
        return;
    // Tells the list which category was saved; a line without a category passes no key.
    if (d->masterController)
        d->masterController->setAddItemPrimaryKey(
            d->category ? std::optional<QString>(d->category->primaryKey()) : std::nullopt);
    closeController();
}

void BudgetEditViewController::cancelButtonTap()
{
    closeController();
}

void BudgetEditViewController::deleteButtonClick()
{
    // Only asks the question; the deletion happens in alertViewClickedButtonAtIndex when the
    // answer arrives.
    AlertOffer offer;
    offer.message = Strings::text("DeleteItemButtonTitle");
    offer.cancelButtonTitle = Strings::text("CancelButtonTitle");
    offer.otherButtonTitles = {Strings::text("OkButtonTitle")};
    offer.tag = kDeleteAlertTag;
    // The answer may come after the editor is gone, so the callback holds a guarded pointer
    // instead of this.
    const QPointer<BudgetEditViewController> self(this);
    offer.answer = [self](int tag, int buttonIndex) {
        if (self)
            self->alertViewClickedButtonAtIndex(tag, buttonIndex);
    };
    ShellHooks::current()->showAlertOffer(std::move(offer));
}

// Acts only on this alert's tag and on index 1, the OK button. An answer that arrives after the
// editor has closed is dropped. The call removes the plan items of the whole category, not just
// the line on screen.
void BudgetEditViewController::alertViewClickedButtonAtIndex(int tag, int buttonIndex)
{
    if (tag != kDeleteAlertTag || buttonIndex != 1 || d->finished || !d->categoryLogic)
        return;
    // A delete that did not happen must not look done: the editor stays with every value.
    if (!d->categoryLogic->deleteAllPlanItems(d->category))
        return;
    closeController();
}

// The single way out for save, cancel and delete. The notification is posted once per editor, and
// also when the modal presenter did not have the editor on show.
void BudgetEditViewController::closeController()
{
    if (d->finished)
        return;
    // Set before anything is closed, so that a handler triggered by the closing popovers cannot
    // start another action or a second close.
    d->finished = true;
    hideAllPopover();
    if (!ModalPresenter::current()->dismissModal(this, true))
        logMessage(QStringLiteral("closeController: the budget-line editor is not shown modally"));
    NotificationCenter::defaultCenter().post(notifications::kBudgetEditViewControllerClose);
}

// ---- Window shape ---------------------------------------------------------------------------

void BudgetEditViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
    // The surrounding window is known only once the editor is shown, so the filter is installed
    // here and moved if the editor turns up in another window. An editor that is its own window is
    // not watched.
    QWidget* window = this->window();
    if (window && window != this && window != d->watchedWindow) {
        if (d->watchedWindow)
            d->watchedWindow->removeEventFilter(this);
        d->watchedWindow = window;
        window->installEventFilter(this);
        // The starting shape, against which the first resize is compared.
        d->watchedPortrait = window->height() > window->width();
    }
}

// Watches the window for a change between portrait and landscape. Going from 800 x 600 to 900 x
// 600 does nothing, while 600 x 800 counts as a turn; a square window counts as landscape. The
// event is always passed on to the base class.
bool BudgetEditViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == d->watchedWindow && event->type() == QEvent::Resize) {
        const bool portrait = d->watchedWindow->height() > d->watchedWindow->width();
        if (portrait != d->watchedPortrait) {
            d->watchedPortrait = portrait;
            // The popover reopens at its row's new place, with fresh content where it has some.
            if (d->currentPopover && d->currentPopover->isPopoverVisible() && d->rowForPopover) {
                // Copied out, because the row is needed after this function has returned.
                const Row row = *d->rowForPopover;
                d->currentPopover->dismiss(true);
                // Runs from the event loop after the resize has been handled, so the cell's
                // position is read then and not in the middle of the change. With this as context
                // the call is dropped if the editor is deleted first.
                QTimer::singleShot(0, this, [this, row] { selectRow(row); });
            }
        }
    }
    return UIBaseTableViewController::eventFilter(watched, event);
}

} // namespace dorvask
