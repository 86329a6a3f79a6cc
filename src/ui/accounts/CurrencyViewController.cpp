/*
 * Runs the editor for a single currency, with four rows for its data and a fifth that makes it the
 * default. loadView() builds the cells once and the table callbacks only hand them out, so the
 * cells themselves hold the unsaved input. Saving copies that input into the shared Currency
 * object and writes it through CurrencyLogic. Making it the default takes another path:
 * makeDefault() changes the object and rows at once, a queued step stores the change, and
 * defaultChangeFinished() brings the rows in line with the result. m_changingDefault keeps the two
 * paths from overlapping.
 */
#include "ui/accounts/CurrencyViewController.h"

#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "logic/CurrencyLogic.h"
#include "model/Currency.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/accounts/CurrencyTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UICustomAlertView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UINumberEditTableViewCell.h"
#include "ui/kit/UISwitchTableViewCell.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace dorvask {

namespace {

// Row numbers within the first section; they have to run from 0 without gaps and agree with the
// count that numberOfRowsInSection() gives.
enum Row
{
    RowCurrency = 0,
    RowName = 1,
    RowRate = 2,
    RowFavorite = 3,
};

constexpr int kSectionCurrency = 0;
constexpr int kSectionDefault = 1;

// Rejects zero, negative numbers, infinities and NaN, so that a value passing this can be divided
// by.
bool isUsableRate(double value)
{
    return std::isfinite(value) && value > 0;
}

QString rateCaption(const QString& first, const QString& second)
{
    return QStringLiteral("1 %1 / 1 %2").arg(first, second);
}

// Null when there is no provider, so callers test the result before use.
CurrencyLogic* currencyLogic(const std::shared_ptr<BaseProvider>& provider)
{
    return provider ? provider->logicFor<CurrencyLogic, Currency>() : nullptr;
}

} // namespace

// The provider is taken once, here. Saving and the default change go to the profile that was open
// at construction, even if another one is opened meanwhile.
CurrencyViewController::CurrencyViewController(std::shared_ptr<Currency> currency, QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_provider(OpenProfile::dataProvider())
    , m_currency(std::move(currency))
{
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    setTitleText(m_currency ? m_currency->key() : QString());
}

CurrencyViewController::~CurrencyViewController() = default;

std::shared_ptr<Currency> CurrencyViewController::currency() const
{
    return m_currency;
}

CurrencyTableViewCell* CurrencyViewController::currencyCell() const
{
    return m_currencyCell;
}

UITextEditTableViewCell* CurrencyViewController::textEditCell() const
{
    return m_textEditCell;
}

UINumberEditTableViewCell* CurrencyViewController::sumEditCell() const
{
    return m_sumEditCell;
}

UISwitchTableViewCell* CurrencyViewController::isFavoriteSwitchCell() const
{
    return m_isFavoriteSwitchCell;
}

UIBaseTableViewCell* CurrencyViewController::isDefaultCell() const
{
    return m_isDefaultCell;
}

UIThemeButton* CurrencyViewController::saveButton() const
{
    return m_saveButton;
}

bool CurrencyViewController::isChangingDefault() const
{
    return m_changingDefault;
}

void CurrencyViewController::loadView()
{
    // The cells come before the base class loads the view, so that a table asking for rows during
    // that call gets cells and not null.
    makeCells();
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* cancel =
            UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
        connect(cancel, &QAbstractButton::clicked, this, &CurrencyViewController::backButtonClick);
        bar->setLeftView(cancel);
        m_saveButton = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
        connect(m_saveButton, &QAbstractButton::clicked, this,
                &CurrencyViewController::saveButtonClick);
        bar->setRightView(m_saveButton);
    }
}

void CurrencyViewController::makeCells()
{
    m_currencyCell = new CurrencyTableViewCell(QString(), this);
    m_currencyCell->setOnlyKey(true);
    m_currencyCell->setCurrency(m_currency);
    m_currencyCell->setSelectionStyle(UIBaseTableViewCell::SelectionStyle::None);

    m_textEditCell =
        new UITextEditTableViewCell(QStringLiteral("TextEditTableViewCellIdentif"), this);
    m_textEditCell->setTextString(Strings::text("GuideNameTitle"));
    m_textEditCell->textField()->setText(m_currency ? m_currency->name() : QString());

    m_sumEditCell = new UINumberEditTableViewCell(QString(), this);
    m_sumEditCell->setDecimalPlaces(kRateDecimalPlaces);

    m_isFavoriteSwitchCell = new UISwitchTableViewCell(QString(), this);
    m_isFavoriteSwitchCell->textLabel()->setText(Strings::text("AddToFavorite"));

    m_isDefaultCell = new UIBaseTableViewCell(QString(), this);
    QFont font = m_isDefaultCell->textLabel()->font();
    font.setPixelSize(14);
    m_isDefaultCell->textLabel()->setFont(font);
    m_isDefaultCell->textLabel()->setText(Strings::text("SetAsBaseCurrency"));

    // The cells are children of the controller, and Qt would show them along with it. Hiding them
    // keeps them from appearing outside their table rows.
    for (UIBaseTableViewCell* cell :
         {static_cast<UIBaseTableViewCell*>(m_currencyCell),
          static_cast<UIBaseTableViewCell*>(m_textEditCell),
          static_cast<UIBaseTableViewCell*>(m_sumEditCell),
          static_cast<UIBaseTableViewCell*>(m_isFavoriteSwitchCell), m_isDefaultCell.data()})
        cell->hide();
    // Comes after all cells are made, because showCurrency() writes to four of them but tests only
    // the rate cell.
    showCurrency();
}

// The name field is left out on purpose of this refresh: a name being typed survives a failed
// default change, which ends here.
void CurrencyViewController::showCurrency()
{
    if (!m_currency || !m_sumEditCell)
        return;
    const std::shared_ptr<Currency> defaultCurrency =
        m_provider ? m_provider->defaultCurrency() : nullptr;
    // For the euro with the dollar as default this reads "1 € / 1 $", and the value beside it is
    // the dollars one euro is worth.
    m_sumEditCell->setTextString(
        rateCaption(m_currency->symbol(), defaultCurrency ? defaultCurrency->symbol() : QString()));
    m_sumEditCell->setValue(CurrencyTableViewCell::unitValue(*m_currency));
    // The default currency is the unit the others are measured in, so its own value cannot be
    // typed.
    m_sumEditCell->textField()->setUserInteractionEnabled(!m_currency->isDefault());
    m_sumEditCell->setNeedsLayout();
    m_isFavoriteSwitchCell->setOn(m_currency->isFavorite());
    m_isDefaultCell->setAccessoryType(m_currency->isDefault()
                                          ? UIBaseTableViewCell::AccessoryType::Checkmark
                                          : UIBaseTableViewCell::AccessoryType::None);
    m_currencyCell->setCurrency(m_currency);
}

int CurrencyViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return 2;
}

int CurrencyViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    return section == kSectionCurrency ? 4 : section == kSectionDefault ? 1 : 0;
}

UIBaseTableViewCell* CurrencyViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                                   const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (indexPath.section == kSectionDefault)
        return indexPath.row == 0 ? m_isDefaultCell.data() : nullptr;
    // Places outside the two sections, like unknown rows further down, yield null.
    if (indexPath.section != kSectionCurrency)
        return nullptr;
    switch (indexPath.row) {
    case RowCurrency:
        return m_currencyCell;
    case RowName:
        return m_textEditCell;
    case RowRate:
        return m_sumEditCell;
    case RowFavorite:
        return m_isFavoriteSwitchCell;
    default:
        return nullptr;
    }
}

void CurrencyViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                     const IndexPath& indexPath)
{
    // Only the row for the default reacts to a selection; the other rows are worked through their
    // own controls.
    if (indexPath.section != kSectionDefault || indexPath.row != 0)
        return;
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false);
    makeDefault();
}

void CurrencyViewController::makeDefault()
{
    // Nothing to do for a currency that is the default already, and a second tap during a pending
    // change must not queue another.
    if (!m_currency || m_currency->isDefault() || m_changingDefault)
        return;
    // Read before the flags change, as the caption below still has to name the outgoing default.
    const std::shared_ptr<Currency> previous = m_provider ? m_provider->defaultCurrency() : nullptr;

    // The shared object changes in memory right away; the row in storage follows in the queued
    // step. If that fails, defaultChangeFinished() shows the currency again.
    m_currency->setIsDefault(true);
    m_currency->setIsFavorite(true);
    m_isDefaultCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::Checkmark);
    m_isFavoriteSwitchCell->setOn(true, true);
    // The order is the reverse of showCurrency(): going from dollar to euro gives "1 $ / 1 €", the
    // old default first.
    m_sumEditCell->setTextString(
        rateCaption(previous ? previous->symbol() : QString(), m_currency->symbol()));
    m_sumEditCell->textField()->setUserInteractionEnabled(false);
    m_sumEditCell->setNeedsLayout();
    // A provisional figure until defaultChangeFinished() puts in the rate that resulted.
    m_sumEditCell->setValue(1);

    m_changingDefault = true;
    if (m_saveButton)
        m_saveButton->setEnabled(false);
    // The change belongs to the profile, not to this screen: it runs even when the editor is
    // closed before the event loop comes round.
    QTimer::singleShot(
        0, QCoreApplication::instance(),
        [provider = m_provider, currency = m_currency,
         screen = QPointer<CurrencyViewController>(this)] {
            // Provider and currency are captured as shared pointers and so outlive the screen,
            // while the screen is a QPointer that turns null when the editor is destroyed first.
            CurrencyLogic* logic = currencyLogic(provider);
            const bool stored =
                logic && logic->editDefaultCurrency(currency) && logic->editObject(currency);
            if (!stored)
                logMessage(
                    QStringLiteral("Currency %1 did not become the default").arg(currency->key()));
            if (screen)
                screen->defaultChangeFinished(stored);
        });
}

void CurrencyViewController::defaultChangeFinished(bool stored)
{
    // Cleared for success and failure alike; otherwise Save and further taps on the default row
    // would stay blocked.
    m_changingDefault = false;
    if (m_saveButton)
        m_saveButton->setEnabled(true);
    if (!m_sumEditCell)
        return;
    if (stored) {
        m_sumEditCell->setValue(m_currency->usableRate());
        return;
    }
    // The logic read the currency back from its row; show what is stored.
    showCurrency();
}

void CurrencyViewController::saveButtonClick()
{
    if (m_changingDefault || !m_currency || !m_sumEditCell)
        return;
    const double value = m_sumEditCell->value();
    // The field holds the worth of one unit, the currency stores the inverse: a typed 1.25 becomes
    // a rate of 0.8. Both directions are tested, because a tiny value such as 1e-310 is above zero
    // and yet its inverse overflows to infinity.
    const double rate = 1.0 / value;
    if (!isUsableRate(value) || !isUsableRate(rate)) {
        UICustomAlertView::showAlertWithMessage(Strings::text("CurrencyErrorNullRate"));
        return;
    }
    CurrencyLogic* logic = currencyLogic(m_provider);
    // The rate goes first, since it is the one setter that can refuse; name and favourite mark are
    // then still untouched.
    if (!logic || !m_currency->setRate(rate))
        return;
    m_currency->setName(m_textEditCell->textField()->text());
    m_currency->setIsFavorite(m_isFavoriteSwitchCell->isOn());
    // A failed write has read the currency back from its row; the editor stays open.
    if (!logic->editObject(m_currency))
        return;
    goBack();
}

void CurrencyViewController::backButtonClick()
{
    goBack();
}

// The base class is called by its qualified name because this class's own backButtonClick() leads
// back here and would recurse without end. A pop needs more than one controller on the stack, as
// the first has nothing beneath it.
void CurrencyViewController::goBack()
{
    NavigationController* stack = navigationController();
    if (stack && stack->viewControllers().size() > 1)
        stack->popViewController(true);
    else
        UIBaseTableViewController::backButtonClick();
}

} // namespace dorvask
