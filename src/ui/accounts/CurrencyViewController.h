#pragma once

#include "ui/kit/UIBaseTableViewController.h"

#include <QPointer>

#include <memory>

namespace dorvask {

class BaseProvider;
class Currency;
class CurrencyTableViewCell;
class UINumberEditTableViewCell;
class UISwitchTableViewCell;
class UITextEditTableViewCell;
class UIThemeButton;

// Edits one currency: its name, the value of one unit in the default currency (the inverse of
// the stored rate), its favourite mark, and whether it becomes the profile's default. Input
// stays in the rows until Save; making the currency the default is stored at once and stays
// when the editor is left without saving.
//
// The default change re-bases every rate. It runs on the main thread, where the screens read
// the shared currencies, right after the tap has been drawn; Save stays disabled until it has
// finished, so the rate row's 1 is never stored against the old default.
class CurrencyViewController : public UIBaseTableViewController
{
    Q_OBJECT

public:
    static constexpr int kRateDecimalPlaces = 10;

    explicit CurrencyViewController(std::shared_ptr<Currency> currency, QWidget* parent = nullptr);
    ~CurrencyViewController() override;

    [[nodiscard]] std::shared_ptr<Currency> currency() const;

    // Null until the view loads.
    [[nodiscard]] CurrencyTableViewCell* currencyCell() const;
    [[nodiscard]] UITextEditTableViewCell* textEditCell() const;
    [[nodiscard]] UINumberEditTableViewCell* sumEditCell() const;
    [[nodiscard]] UISwitchTableViewCell* isFavoriteSwitchCell() const;
    [[nodiscard]] UIBaseTableViewCell* isDefaultCell() const;
    [[nodiscard]] UIThemeButton* saveButton() const;

    // While the default change of a tap is still to run.
    [[nodiscard]] bool isChangingDefault() const;

    // Stores name, rate and favourite mark and goes back a level. A value of one unit that is
    // not a finite number above zero, or whose inverse is not, is refused with an alert and
    // changes nothing. Ignored while the default change runs.
    void saveButtonClick();
    // Goes back a level; nothing is saved.
    void backButtonClick() override;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

protected:
    void loadView() override;

private:
    void makeCells();
    // The rate row, the favourite switch and the checkmark as the currency now is.
    void showCurrency();
    void makeDefault();
    void defaultChangeFinished(bool stored);
    void goBack();

    std::shared_ptr<BaseProvider> m_provider;
    std::shared_ptr<Currency> m_currency;
    QPointer<CurrencyTableViewCell> m_currencyCell;
    QPointer<UITextEditTableViewCell> m_textEditCell;
    QPointer<UINumberEditTableViewCell> m_sumEditCell;
    QPointer<UISwitchTableViewCell> m_isFavoriteSwitchCell;
    QPointer<UIBaseTableViewCell> m_isDefaultCell;
    QPointer<UIThemeButton> m_saveButton;
    bool m_changingDefault = false;
};

} // namespace dorvask
