/*
 * Keeps three arrays of currencies read from the profile's currency logic, and the table methods
 * answer from those arrays rather than asking the logic again for each row. loadArrays() fills
 * them shortly after the view loads and again when the logic calls the target registered in the
 * constructor. A refresh takes the logic's delegate slot, asks for new rates after a short delay
 * and ends in one of the two currencyRatesUpdate callbacks. Both callbacks and the hiding of the
 * view go through stopRefresh(), which gives up the slot and the network activity together. A
 * tapped row goes to itemSelected if something is connected to it, otherwise to the editor.
 */
#include "ui/accounts/CurrencyListViewController.h"

#include "foundation/Formatters.h"
#include "foundation/KeyedObject.h"
#include "foundation/Log.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "logic/CurrencyLogic.h"
#include "model/Currency.h"
#include "schema/DatabaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/accounts/CurrencyTableViewCell.h"
#include "ui/accounts/CurrencyViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QHideEvent>
#include <QLocale>
#include <QMetaMethod>
#include <QTimer>

namespace dorvask {

namespace {

const QString kCurrencyCellIdentifier = QStringLiteral("CurrencyCell");
constexpr int kLoadDelayMs = 50;
constexpr int kRefreshDelayMs = 100;

} // namespace

// With no open profile m_logic stays null and the list still works as an empty one: the arrays
// stay empty and the refresh button does nothing. The callback given to the logic captures this,
// so the destructor has to remove the target again.
CurrencyListViewController::CurrencyListViewController(TableViewStyle style, QWidget* parent)
    : UIBaseTableViewController(style, parent)
    , m_provider(OpenProfile::dataProvider())
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setIsCustomTitleFrame(true);
    setTitleText(Strings::text("CurrencyTitle"));
    if (m_provider) {
        m_logic = m_provider->logicFor<CurrencyLogic, Currency>();
        if (m_logic)
            m_logic->addTarget(this, [this] { loadArrays(); });
    }
    if (!m_logic)
        logMessage(QStringLiteral("The currency list has no currency logic: no profile is open"));
}

CurrencyListViewController::~CurrencyListViewController()
{
    if (m_logic) {
        m_logic->removeTarget(this);
        if (holdsLogic())
            m_logic->setDelegate(nullptr);
    }
}

CurrencyLogic* CurrencyListViewController::logic() const
{
    return m_logic;
}

QList<std::shared_ptr<Currency>> CurrencyListViewController::favoriteArray() const
{
    return m_favoriteArray;
}

QList<std::shared_ptr<Currency>> CurrencyListViewController::generalArray() const
{
    return m_generalArray;
}

QList<std::shared_ptr<Currency>> CurrencyListViewController::otherArray() const
{
    return m_otherArray;
}

// An unknown section gives null, and so does a row past the end, because QList::value() returns an
// empty pointer instead of asserting. With two favourites, section 0 row 1 is the second one and
// section 0 row 2 is null. Callers test the result rather than the index.
std::shared_ptr<Currency>
CurrencyListViewController::currencyAtIndexPath(const IndexPath& indexPath) const
{
    const QList<std::shared_ptr<Currency>>* array = nullptr;
    switch (indexPath.section) {
    case kSectionFavorite:
        array = &m_favoriteArray;
        break;
    case kSectionGeneral:
        array = &m_generalArray;
        break;
    case kSectionOther:
        array = &m_otherArray;
        break;
    default:
        return nullptr;
    }
    return array->value(indexPath.row);
}

UIPopover* CurrencyListViewController::popover() const
{
    return m_popover;
}

void CurrencyListViewController::setPopover(UIPopover* popover)
{
    m_popover = popover;
}

UILabel* CurrencyListViewController::lastUpdateField() const
{
    return m_lastUpdateField;
}

bool CurrencyListViewController::needBack() const
{
    return m_needBack;
}

void CurrencyListViewController::setNeedBack(bool needBack)
{
    m_needBack = needBack;
}

bool CurrencyListViewController::showsNetworkActivity() const
{
    return m_activity && m_activity->isRunning();
}

// Asks Qt whether anything is connected to itemSelected at this moment, so the list turns into a
// picker as soon as an opener connects and needs no separate flag.
bool CurrencyListViewController::hasDelegate() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected));
}

// False without a logic. The cast yields the address of this object's CurrencyLogicDelegate part,
// the same pointer that setDelegate(this) passes on.
bool CurrencyListViewController::holdsLogic() const
{
    return m_logic && m_logic->delegate() == static_cast<const CurrencyLogicDelegate*>(this);
}

void CurrencyListViewController::loadView()
{
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);

    UIBaseNavigationItem* bar = topNavigationItemView();
    if (bar) {
        // The flag is read only here, so setNeedBack() has to be called before the view loads to
        // have an effect.
        if (m_needBack) {
            UIThemeButton* back =
                UIConfiguration::buttonItemWithText(Strings::text("BackButtonTitle"));
            connect(back, &QAbstractButton::clicked, this,
                    &CurrencyListViewController::backButtonClick);
            bar->setLeftView(back);
        }
        UIThemeButton* refresh = UIConfiguration::refreshButtonItem();
        connect(refresh, &QAbstractButton::clicked, this,
                &CurrencyListViewController::refreshButtonClick);
        bar->setRightView(refresh);
    }

    // Has to exist before the refreshGui() call below, which returns early while there is no
    // label.
    m_lastUpdateField = new UILabel(this);
    m_lastUpdateField->setAlignment(Qt::AlignCenter);
    // On the popover's light page: dark, with the light shadow of the kit's headings.
    m_lastUpdateField->setTextColor(UIConfiguration::modalDarkColor());
    m_lastUpdateField->setShadowColor(QColor::fromRgbF(1, 1, 1, 0.75));
    m_lastUpdateField->setShadowOffset(QPointF(0, -1));
    m_lastUpdateField->setBackgroundColor(Qt::transparent);
    m_lastUpdateField->setFont(UIConfiguration::boldSystemFontOfSize(17));
    m_lastUpdateField->setMinimumFontSize(14);
    m_lastUpdateField->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_lastUpdateField->show();
    refreshGui();

    // The arrays are read from the event loop after loadView() has returned. Since this is the
    // timer's context object, the call is dropped if the list is destroyed first.
    QTimer::singleShot(kLoadDelayMs, this, &CurrencyListViewController::loadArrays);
}

void CurrencyListViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    UIBaseTableView* table = tableView();
    if (!isViewLoaded() || !table || !m_lastUpdateField)
        return;
    // The last-update line heads the table; it stays put while the rows scroll.
    const QRectF frame = standartTableViewFrame();
    // The label takes the top strip of the frame and the table gives up the same height, keeping
    // its bottom edge. For a frame at y 44 with height 400, the label covers 44 to 76 and the
    // table starts at 76 with height 368.
    m_lastUpdateField->setFrame(QRectF(frame.x() + 10, frame.y(), 310, kLastUpdateHeight));
    m_lastUpdateField->raise();
    table->setFrame(frame.adjusted(0, kLastUpdateHeight, 0, 0));
}

void CurrencyListViewController::hideEvent(QHideEvent* event)
{
    UIBaseTableViewController::hideEvent(event);
    // A spontaneous hide comes from the window system, for example when the window is minimised.
    // The refresh carries on then, and only a hide made by the program ends it.
    if (!event->spontaneous())
        stopRefresh();
}

// Does nothing when no refresh is running, so each exit path can call it unconditionally. Emptying
// m_activity matters as well as ending it: refreshButtonClick() starts a new activity only when
// the optional is empty.
void CurrencyListViewController::stopRefresh()
{
    if (holdsLogic())
        m_logic->setDelegate(nullptr);
    if (m_activity)
        m_activity->end();
    m_activity.reset();
}

// Without a logic the arrays stay as they are, but the table, the update line and the wait window
// are still handled, so the wait window does not stay up when no profile is open.
void CurrencyListViewController::loadArrays()
{
    if (m_logic) {
        m_favoriteArray = m_logic->getFavoriteCurrencyArray();
        m_generalArray = m_logic->getGeneralCurrencyArray();
        m_otherArray = m_logic->getOtherCurrencyArray();
    }
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    setLastUpdateText();
    ShellHooks::current()->hideWaitWindow();
}

void CurrencyListViewController::setLastUpdateText()
{
    if (!m_lastUpdateField)
        return;
    // The cast gives null for a missing provider or one of another kind. That case, missing system
    // info and an invalid date all end in the same "NeedToUpdate" text.
    const auto profile = std::dynamic_pointer_cast<DatabaseProvider>(m_provider);
    const std::optional<SystemInfo> info = profile ? profile->systemInfoSnapshot() : std::nullopt;
    const QDateTime date = info ? info->currencyUpdate() : QDateTime();
    if (!date.isValid()) {
        m_lastUpdateField->setText(Strings::text("NeedToUpdate"));
        return;
    }
    const QDateTime local = date.toLocalTime();
    // profile cannot be null here: a valid date comes only from info, and info only from profile.
    const std::shared_ptr<Formatters> formatters = profile->formatters();
    const QString day = formatters ? formatters->mediumDateNoTimeString(local)
                                   : QLocale().toString(local.date(), QLocale::ShortFormat);
    const QString time = QLocale().toString(local.time(), QLocale::ShortFormat);
    m_lastUpdateField->setText(QStringLiteral("%1 %2").arg(Strings::text("LastUpdate"),
                                                           QStringLiteral("%1 %2").arg(day, time)));
}

void CurrencyListViewController::refreshButtonClick()
{
    if (!m_logic)
        return;
    // Pressing the button again during a refresh keeps the running activity instead of starting a
    // second one.
    if (!m_activity)
        m_activity.emplace();
    // The slot is taken before the delay because the timer below checks it to decide whether the
    // request is still wanted.
    m_logic->setDelegate(this);
    QTimer::singleShot(kRefreshDelayMs, this, [this] {
        // A list that disappeared meanwhile has let go and asks for nothing.
        if (holdsLogic())
            m_logic->updateCurrencyRates();
    });
}

void CurrencyListViewController::currencyRatesUpdateDidDidFinish()
{
    stopRefresh();
    // The shared currencies already carry the new rates.
    if (UIBaseTableView* table = tableView())
        table->reloadData();
    setLastUpdateText();
    ShellHooks::current()->hideWaitWindow();
}

void CurrencyListViewController::currencyRatesUpdateDidFailWithError(const QString& error)
{
    // The activity and the wait window go away before the alert appears. The rows and the update
    // line keep their previous contents.
    stopRefresh();
    ShellHooks::current()->hideWaitWindow();
    showRefreshErrorAlert(error);
}

UICustomAlertView* CurrencyListViewController::showRefreshErrorAlert(const QString& error)
{
    // "OK" is the one button title these alerts never translate.
    auto* alert = new UICustomAlertView(Strings::text("ErrorDialogTitle"), error, QString(),
                                        {QStringLiteral("OK")});
    alert->setDeleteWhenAnswered(true);
    alert->showAlert();
    return alert;
}

void CurrencyListViewController::backButtonClick()
{
    goBack();
}

// Pops only when there is a level below this one. Otherwise the base class handles the click, and
// the call must stay qualified: the override of backButtonClick() calls goBack(), so an
// unqualified call would recurse without end.
void CurrencyListViewController::goBack()
{
    NavigationController* stack = navigationController();
    if (stack && stack->viewControllers().size() > 1)
        stack->popViewController(true);
    else
        UIBaseTableViewController::backButtonClick();
}

void CurrencyListViewController::accessoryButtonClick(QAbstractButton* button)
{
    // The tag packs section and row into one number, section * kTagRowsPerSection + row, so the
    // division gives the section and the remainder the row. This holds only while a section has
    // fewer than kTagRowsPerSection rows.
    const int tag = BaseTableView::viewTag(button);
    const IndexPath indexPath{tag / BaseTableView::kTagRowsPerSection,
                              tag % BaseTableView::kTagRowsPerSection};
    if (const std::shared_ptr<Currency> currency = currencyAtIndexPath(indexPath))
        openEditor(currency);
}

void CurrencyListViewController::openEditor(const std::shared_ptr<Currency>& currency)
{
    // The stack is checked before the editor is created, so no parentless editor is left over when
    // there is nothing to push it onto.
    NavigationController* stack = navigationController();
    if (!stack) {
        logMessage(QStringLiteral("The currency list is not in a navigation stack"));
        return;
    }
    auto* editor = new CurrencyViewController(currency);
    editor->setPopoverController(popoverController());
    stack->pushViewController(editor, true);
}

// Empty groups count too, so section numbers always match the kSection constants.
int CurrencyListViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return 3;
}

int CurrencyListViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    switch (section) {
    case kSectionFavorite:
        return int(m_favoriteArray.size());
    case kSectionGeneral:
        return int(m_generalArray.size());
    case kSectionOther:
        return int(m_otherArray.size());
    default:
        return 0;
    }
}

UIBaseTableViewCell* CurrencyListViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                       const IndexPath& indexPath)
{
    auto* cell = qobject_cast<CurrencyTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(kCurrencyCellIdentifier));
    if (!cell)
        cell = new CurrencyTableViewCell(kCurrencyCellIdentifier);
    // A dequeued cell may still show another row's currency, so everything is set on each call,
    // for new and reused cells alike.
    cell->setCurrency(currencyAtIndexPath(indexPath));
    cell->setShowBackAccessory(true);
    cell->setAccessoryButtonShow(true);
    cell->setAccessoryButtonName(Strings::text("EditButtonTitle"));
    return cell;
}

QWidget* CurrencyListViewController::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    // Indexed by section, so the order must follow the kSection constants. A further section needs
    // a title here, a new upper bound in the check below, a higher section count and a case in
    // both switches.
    static const char* const titles[] = {"FavoriteCurrencyGroupTitle", "GeneralCurrencyGroupTitle",
                                         "OtherCurrencyGroupTitle"};
    if (section < 0 || section > kSectionOther)
        return nullptr;
    const int style = tableView->style() == TableViewStyle::Grouped
                          ? UIConfiguration::kTableStyleGrouped
                          : UIConfiguration::kTableStylePlain;
    return UIConfiguration::tableViewSectionViewWithText(Strings::text(titles[section]), style,
                                                         tableView->width());
}

double CurrencyListViewController::heightForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return UIBaseTableView::kSectionHeaderHeight;
}

void CurrencyListViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                         const IndexPath& indexPath)
{
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false);
    // This local pointer keeps the currency alive through the signal, even if a listener causes
    // the arrays to be reloaded.
    const std::shared_ptr<Currency> currency = currencyAtIndexPath(indexPath);
    if (!currency)
        return;
    if (!hasDelegate()) {
        openEditor(currency);
        return;
    }
    const QPointer<CurrencyListViewController> self(this);
    emit itemSelected(this, keyedobject::toVariant(currency));
    // The opener may have closed the stack that holds this list.
    if (!self)
        return;
    if (m_popover) {
        // The member is cleared first and the dismissal goes through a local, so no member is
        // touched after dismiss() starts, even if closing the popover destroys this list.
        UIPopover* popover = m_popover;
        m_popover = nullptr;
        popover->dismiss(true);
    } else {
        NavigationController* stack = navigationController();
        if (stack && stack->viewControllers().size() > 1)
            stack->popViewController(true);
    }
}

} // namespace dorvask
