#pragma once

#include "storage/ProfileDefaultsLogic.h"
#include "ui/kit/NetworkActivityIndicator.h"
#include "ui/kit/UIBaseTableViewController.h"

#include <QList>
#include <QPointer>

#include <memory>
#include <optional>

namespace dorvask {

class BaseProvider;
class Currency;
class CurrencyLogic;
class UICustomAlertView;
class UILabel;
class UIPopover;

// The profile's currencies in three sections (favourites, general ones, the rest), each by
// code, under a line telling when the rates were last refreshed; the top bar refreshes them
// from the rate service. Shown alone, a row opens the currency editor; as a picker (someone
// listens to itemSelected) a row hands its currency over as keyedobject::toVariant() and the
// detail button still opens the editor.
//
// The list is the currency logic's delegate only from its own refresh until the answer or
// until it disappears, and then lets go only when it still holds the logic, so a converter
// that asked for a refresh meanwhile still hears its answer.
class CurrencyListViewController : public UIBaseTableViewController, public CurrencyLogicDelegate
{
    Q_OBJECT

public:
    static constexpr int kSectionFavorite = 0;
    static constexpr int kSectionGeneral = 1;
    static constexpr int kSectionOther = 2;
    static constexpr double kLastUpdateHeight = 32;

    explicit CurrencyListViewController(TableViewStyle style = TableViewStyle::Grouped,
                                        QWidget* parent = nullptr);
    ~CurrencyListViewController() override;

    // Null while no profile is open.
    [[nodiscard]] CurrencyLogic* logic() const;

    [[nodiscard]] QList<std::shared_ptr<Currency>> favoriteArray() const;
    [[nodiscard]] QList<std::shared_ptr<Currency>> generalArray() const;
    [[nodiscard]] QList<std::shared_ptr<Currency>> otherArray() const;
    // The currency of a row; null outside the lists.
    [[nodiscard]] std::shared_ptr<Currency> currencyAtIndexPath(const IndexPath& indexPath) const;

    // When set, a pick closes this popover instead of going back a level. Not owned.
    [[nodiscard]] UIPopover* popover() const;
    void setPopover(UIPopover* popover);

    // Null until the view loads.
    [[nodiscard]] UILabel* lastUpdateField() const;

    // A back button on the top bar, for openers that push the list.
    [[nodiscard]] bool needBack() const;
    void setNeedBack(bool needBack);

    // Whether this list's own refresh is still showing the network activity.
    [[nodiscard]] bool showsNetworkActivity() const;

    void loadArrays();
    void refreshButtonClick();
    // Goes back a level.
    void backButtonClick() override;
    // The detail button of a row: opens its currency in the editor, picker or not.
    void accessoryButtonClick(QAbstractButton* button) override;

    void currencyRatesUpdateDidDidFinish() override;
    void currencyRatesUpdateDidFailWithError(const QString& error) override;

    // The alert of a failed rate refresh, shown over the active window; it deletes itself
    // once answered.
    static UICustomAlertView* showRefreshErrorAlert(const QString& error);

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    QWidget* viewForHeaderInSection(UIBaseTableView* tableView, int section) override;
    double heightForHeaderInSection(UIBaseTableView* tableView, int section) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

    void refreshGui() override;

protected:
    void loadView() override;
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] bool hasDelegate() const;
    [[nodiscard]] bool holdsLogic() const;
    // Lets go of the logic's delegate when this list holds it and puts out its own activity.
    void stopRefresh();
    void setLastUpdateText();
    void openEditor(const std::shared_ptr<Currency>& currency);
    void goBack();

    std::shared_ptr<BaseProvider> m_provider;
    CurrencyLogic* m_logic = nullptr;
    QList<std::shared_ptr<Currency>> m_favoriteArray;
    QList<std::shared_ptr<Currency>> m_generalArray;
    QList<std::shared_ptr<Currency>> m_otherArray;
    QPointer<UIPopover> m_popover;
    QPointer<UILabel> m_lastUpdateField;
    bool m_needBack = false;
    std::optional<NetworkActivityIndicator::Activity> m_activity;
};

} // namespace dorvask
