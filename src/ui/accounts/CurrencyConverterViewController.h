#pragma once

#include "storage/ProfileDefaultsLogic.h"
#include "ui/kit/NetworkActivityIndicator.h"
#include "ui/kit/UIBaseTableViewController.h"
#include "ui/kit/UINumberInputViewControllerDelegate.h"

#include <QPointer>
#include <QSize>

#include <memory>
#include <optional>

class QPropertyAnimation;

namespace dorvask {

class BaseProvider;
class Currency;
class CurrencyLogic;
class CurrencyTableViewCell;
class RateTableViewCell;
class UICalculatorEditTableViewCell;
class UIDigitsDisplayTableViewCell;
class UINumberInputView;

// Converts an amount of the input currency into the output currency at the rate the two
// stored rates give (units of output per unit of input), which the user may overwrite on the
// number pad or refresh from the rate service, and hands the result to its opener as a double
// through itemSelected. Only the calculate button converts; Save hands back the result row as
// it stands.
//
// The opener sets both currencies and amounts before the view loads and may show the same
// converter again: then only the input amount and the input currency take new values, the
// rate and the result keep theirs. A stored rate that is not a finite number above zero counts
// as 1, and a rate row that is not converts nothing.
class CurrencyConverterViewController : public UIBaseTableViewController,
                                        public CurrencyLogicDelegate,
                                        public UINumberInputViewControllerDelegate
{
    Q_OBJECT

public:
    static constexpr int kPadWidth = 320;
    static constexpr int kPadHeight = 256;
    static constexpr int kSlideMs = 300;
    static constexpr int kShowPadDelayMs = 100;
    static constexpr int kRefreshDelayMs = 100;
    static constexpr int kRateDecimalPlaces = 4;

    explicit CurrencyConverterViewController(QWidget* parent = nullptr);
    ~CurrencyConverterViewController() override;

    // Null while no profile is open.
    [[nodiscard]] CurrencyLogic* logic() const;

    [[nodiscard]] std::shared_ptr<Currency> inputCurrency() const;
    // Also shows the currency in the input-currency row.
    void setInputCurrency(std::shared_ptr<Currency> currency);
    [[nodiscard]] std::shared_ptr<Currency> outputCurrency() const;
    void setOutputCurrency(std::shared_ptr<Currency> currency);
    // The amount to convert, as last confirmed.
    [[nodiscard]] double inputSum() const;
    void setInputSum(double inputSum);
    // The result the opener had.
    [[nodiscard]] double outputSum() const;
    void setOutputSum(double outputSum);

    [[nodiscard]] bool keyboardShowed() const;
    // Also gives the popover the size that goes with the pad.
    void setKeyboardShowed(bool keyboardShowed);

    // Null until the view loads.
    [[nodiscard]] UIDigitsDisplayTableViewCell* inputSumCell() const;
    [[nodiscard]] CurrencyTableViewCell* inputCurrencyCell() const;
    [[nodiscard]] RateTableViewCell* rateCell() const;
    [[nodiscard]] UICalculatorEditTableViewCell* outputSumCell() const;
    [[nodiscard]] UINumberInputView* numberInputView() const;
    // The row the pad writes into.
    [[nodiscard]] UIDigitsDisplayTableViewCell* currCell() const;
    // Whether the pad is up (or on its way up).
    [[nodiscard]] bool isPadUp() const;

    [[nodiscard]] bool showsNetworkActivity() const;

    // The rate the two stored rates give: output rate / input rate, each counted as 1 when it
    // is missing or not a finite number above zero.
    [[nodiscard]] double storedRate() const;

    void saveButtonClick();
    // Result = input × rate; the pad goes down.
    void convertForward();
    // Input = result / rate.
    void convertBackward();
    void refreshButtonClick();
    // The pad writes into the input row again and comes up.
    void showNumberControl();

    [[nodiscard]] QSize contentSizeForViewInPopoverView() const override;

    void numberInputViewControllerDoneItemClick(QWidget* sender) override;
    void currencyRatesUpdateDidDidFinish() override;
    void currencyRatesUpdateDidFailWithError(const QString& error) override;

    int numberOfSectionsInTableView(UIBaseTableView* tableView) override;
    int numberOfRowsInSection(UIBaseTableView* tableView, int section) override;
    UIBaseTableViewCell* cellForRowAtIndexPath(UIBaseTableView* tableView,
                                               const IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UIBaseTableView* tableView, const IndexPath& indexPath) override;

    void refreshGui() override;

protected:
    void loadView() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void makeCells();
    void resignRows();
    void showRateCaption();
    void selectInputCurrency(const std::shared_ptr<Currency>& currency);
    // The pad writes into the row and comes up with the value.
    void editRow(UIDigitsDisplayTableViewCell* row, double value);
    void slidePad(bool up);
    [[nodiscard]] bool hasDelegate() const;
    [[nodiscard]] bool holdsLogic() const;
    void stopRefresh();
    void goBack();

    std::shared_ptr<BaseProvider> m_provider;
    CurrencyLogic* m_logic = nullptr;
    std::shared_ptr<Currency> m_inputCurrency;
    std::shared_ptr<Currency> m_outputCurrency;
    double m_inputSum = 0;
    double m_outputSum = 0;
    bool m_keyboardShowed = false;
    bool m_padUp = false;
    QPointer<UIDigitsDisplayTableViewCell> m_inputSumCell;
    QPointer<CurrencyTableViewCell> m_inputCurrencyCell;
    QPointer<RateTableViewCell> m_rateCell;
    QPointer<UICalculatorEditTableViewCell> m_outputSumCell;
    QPointer<UINumberInputView> m_numberInputView;
    QPointer<UIDigitsDisplayTableViewCell> m_currCell;
    QPointer<QPropertyAnimation> m_slide;
    std::optional<NetworkActivityIndicator::Activity> m_activity;
};

} // namespace dorvask
