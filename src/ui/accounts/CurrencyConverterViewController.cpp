/*
 * Multiplies an input amount by a rate to get the output, or divides back, with one number pad
 * serving the input row and the rate row. loadView() builds the rows, converts once in the
 * direction the preset sums call for and parks the pad below the bottom edge; showing the screen
 * slides it up. m_currCell is the row the pad edits, and m_inputSum takes the pad's value when
 * Calculate, Done or a move to another row confirms it. A rate refresh holds the currency logic's
 * delegate slot until it finishes, fails or the screen hides.
 */
#include "ui/accounts/CurrencyConverterViewController.h"

#include "foundation/KeyedObject.h"
#include "foundation/Log.h"
#include "foundation/Strings.h"
#include "logic/CurrencyLogic.h"
#include "model/Currency.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "ui/accounts/CurrencyListViewController.h"
#include "ui/accounts/CurrencyTableViewCell.h"
#include "ui/accounts/RateTableViewCell.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UICalculatorEditTableViewCell.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIDigitsDisplayTableViewCell.h"
#include "ui/kit/UINumberInputView.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QHideEvent>
#include <QMetaMethod>
#include <QPropertyAnimation>
#include <QShowEvent>
#include <QTimer>

#include <cmath>

namespace dorvask {

namespace {

constexpr int kSectionInput = 0;
constexpr int kSectionRate = 1;
constexpr int kSectionOutput = 2;
constexpr int kRowInputSum = 0;
constexpr int kRowInputCurrency = 1;

constexpr QSize kSizeWithPad(320, 550);
constexpr QSize kSizeWithoutPad(320, 345);

// A rate serves as factor and as divisor, so zero, negative, infinite and NaN values are all
// turned down before they reach an amount.
bool isUsable(double value)
{
    return std::isfinite(value) && value > 0;
}

} // namespace

CurrencyConverterViewController::CurrencyConverterViewController(QWidget* parent)
    : UIBaseTableViewController(TableViewStyle::Grouped, parent)
    , m_provider(OpenProfile::dataProvider())
{
    setIsCustomTitleFrame(true);
    setTitleText(Strings::text("ConvertorTitle"));
    setControllerType(kControllerTypePopoverContent);
    setShowNavigationItem(true);
    // Without a profile m_logic stays null; converting still works, since only the refresh needs
    // the logic.
    if (m_provider)
        m_logic = m_provider->logicFor<CurrencyLogic, Currency>();
    if (!m_logic)
        logMessage(QStringLiteral("The converter has no currency logic: no profile is open"));
}

CurrencyConverterViewController::~CurrencyConverterViewController()
{
    // The slot is cleared only while it still points here. If another object has taken it over,
    // clearing it would cut off that object's answers.
    if (holdsLogic())
        m_logic->setDelegate(nullptr);
}

CurrencyLogic* CurrencyConverterViewController::logic() const
{
    return m_logic;
}

std::shared_ptr<Currency> CurrencyConverterViewController::inputCurrency() const
{
    return m_inputCurrency;
}

// Before the rows exist the currency is just kept, and makeCells() shows it later. The rate and
// its caption are left alone here; selectInputCurrency() updates those as well.
void CurrencyConverterViewController::setInputCurrency(std::shared_ptr<Currency> currency)
{
    m_inputCurrency = std::move(currency);
    if (m_inputCurrencyCell)
        m_inputCurrencyCell->setCurrency(m_inputCurrency);
}

std::shared_ptr<Currency> CurrencyConverterViewController::outputCurrency() const
{
    return m_outputCurrency;
}

// Touches no row: the caption and the rate pick the currency up when they are next written, the
// first time in makeCells().
void CurrencyConverterViewController::setOutputCurrency(std::shared_ptr<Currency> currency)
{
    m_outputCurrency = std::move(currency);
}

double CurrencyConverterViewController::inputSum() const
{
    return m_inputSum;
}

void CurrencyConverterViewController::setInputSum(double inputSum)
{
    m_inputSum = inputSum;
}

double CurrencyConverterViewController::outputSum() const
{
    return m_outputSum;
}

// A nonzero value set before loading makes loadView() work backward from the result instead of
// forward from the input.
void CurrencyConverterViewController::setOutputSum(double outputSum)
{
    m_outputSum = outputSum;
}

bool CurrencyConverterViewController::keyboardShowed() const
{
    return m_keyboardShowed;
}

void CurrencyConverterViewController::setKeyboardShowed(bool keyboardShowed)
{
    // The flag has to change first, because contentSizeForViewInPopoverView() reads it: true gives
    // 320 by 550, false 320 by 345.
    m_keyboardShowed = keyboardShowed;
    const QSize size = contentSizeForViewInPopoverView();
    setContentSizeForViewInPopover(size);
    if (UIPopover* popover = popoverController())
        popover->setPopoverContentSize(size, true);
}

UIDigitsDisplayTableViewCell* CurrencyConverterViewController::inputSumCell() const
{
    return m_inputSumCell;
}

CurrencyTableViewCell* CurrencyConverterViewController::inputCurrencyCell() const
{
    return m_inputCurrencyCell;
}

RateTableViewCell* CurrencyConverterViewController::rateCell() const
{
    return m_rateCell;
}

UICalculatorEditTableViewCell* CurrencyConverterViewController::outputSumCell() const
{
    return m_outputSumCell;
}

UINumberInputView* CurrencyConverterViewController::numberInputView() const
{
    return m_numberInputView;
}

UIDigitsDisplayTableViewCell* CurrencyConverterViewController::currCell() const
{
    return m_currCell;
}

bool CurrencyConverterViewController::isPadUp() const
{
    return m_padUp;
}

bool CurrencyConverterViewController::showsNetworkActivity() const
{
    return m_activity && m_activity->isRunning();
}

// Gives output units for one input unit. Usable rates of 3 for the output and 2 for the input give
// 3 / 2 = 1.5, so 10 becomes 15. A missing currency counts as 1, and a quotient that is not a
// positive finite number falls back to 1.
double CurrencyConverterViewController::storedRate() const
{
    const double output = m_outputCurrency ? m_outputCurrency->usableRate() : 1.0;
    const double input = m_inputCurrency ? m_inputCurrency->usableRate() : 1.0;
    const double rate = output / input;
    return isUsable(rate) ? rate : 1.0;
}

QSize CurrencyConverterViewController::contentSizeForViewInPopoverView() const
{
    return m_keyboardShowed ? kSizeWithPad : kSizeWithoutPad;
}

void CurrencyConverterViewController::makeCells()
{
    m_inputSumCell = new UIDigitsDisplayTableViewCell(QString(), this);
    m_inputSumCell->setTextString(Strings::text("SumCellTitle"));
    m_inputSumCell->setValue(m_inputSum);

    m_inputCurrencyCell = new CurrencyTableViewCell(QString(), this);
    m_inputCurrencyCell->setAccessoryType(UIBaseTableViewCell::AccessoryType::DisclosureIndicator);
    m_inputCurrencyCell->setCurrency(m_inputCurrency);

    m_rateCell = new RateTableViewCell(QString(), this);
    m_rateCell->setShownDecimalPlaces(kRateDecimalPlaces);
    m_rateCell->textField()->setClearButtonWhileEditing(false);
    showRateCaption();
    m_rateCell->setValue(storedRate());
    connect(m_rateCell->calculateButton(), &QAbstractButton::clicked, this,
            &CurrencyConverterViewController::convertForward);
    connect(m_rateCell->refreshButton(), &QAbstractButton::clicked, this,
            &CurrencyConverterViewController::refreshButtonClick);

    m_outputSumCell = new UICalculatorEditTableViewCell(QString(), this);
    m_outputSumCell->setTextString(Strings::text("OutputSumTitle"));
    m_outputSumCell->setValue(m_outputSum);
    // The result row cannot be typed into, and didSelectRowAtIndexPath() never gives it to the
    // pad; its value comes from m_outputSum or a conversion.
    m_outputSumCell->textField()->setUserInteractionEnabled(false);
    m_outputSumCell->textField()->setClearButtonWhileEditing(false);

    // Qt shows child widgets along with their parent unless they were hidden explicitly, so a row
    // not yet placed by the table would otherwise turn up at its default position.
    for (UIBaseTableViewCell* cell : {static_cast<UIBaseTableViewCell*>(m_inputSumCell),
                                      static_cast<UIBaseTableViewCell*>(m_inputCurrencyCell),
                                      static_cast<UIBaseTableViewCell*>(m_rateCell),
                                      static_cast<UIBaseTableViewCell*>(m_outputSumCell)})
        cell->hide();
}

void CurrencyConverterViewController::showRateCaption()
{
    if (!m_rateCell)
        return;
    // Both symbols go into one arg() call, which replaces them in a single pass, so a symbol that
    // itself contains a percent mark and a digit is not expanded again. A missing currency leaves
    // its side of the slash empty.
    m_rateCell->setTextString(
        QStringLiteral("%1/%2").arg(m_inputCurrency ? m_inputCurrency->symbol() : QString(),
                                    m_outputCurrency ? m_outputCurrency->symbol() : QString()));
    m_rateCell->setNeedsLayout();
}

void CurrencyConverterViewController::loadView()
{
    // The rows come before the base call so that they exist if the table asks for them while it is
    // being set up.
    makeCells();
    UIBaseTableViewController::loadView();
    if (NavigationController* stack = navigationController())
        stack->setNavigationBarHidden(true);
    if (UIBaseNavigationItem* bar = topNavigationItemView()) {
        UIThemeButton* cancel =
            UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
        connect(cancel, &QAbstractButton::clicked, this,
                &CurrencyConverterViewController::backButtonClick);
        bar->setLeftView(cancel);
        UIThemeButton* save = UIConfiguration::buttonItemWithText(Strings::text("SaveButtonTitle"));
        connect(save, &QAbstractButton::clicked, this,
                &CurrencyConverterViewController::saveButtonClick);
        bar->setRightView(save);
    }

    // A given result wins over the input. At a rate of 1.5, a result of 30 with no input puts 20
    // into the input row; an input of 10 with no result puts 15 into the output row.
    if (m_outputSum != 0)
        convertBackward();
    else
        convertForward();
    // An opener that gives both amounts sees both as it gave them. One that gives only the
    // result keeps the input worked out from it: the pad, which comes up with the confirmed
    // input, would otherwise wipe it.
    if (m_inputSum != 0)
        m_inputSumCell->setValue(m_inputSum);
    else
        m_inputSum = m_inputSumCell->value();

    // Has to follow the conversion, since convertForward() ends by choosing the size without the
    // pad.
    setKeyboardShowed(true);
    // The pad starts with its top at the bottom edge, out of sight, so that the first slide brings
    // it in from below.
    m_numberInputView = new UINumberInputView(QRectF(0, height(), kPadWidth, kPadHeight), this);
    m_numberInputView->setDelegate(this);
    m_numberInputView->show();
    m_numberInputView->raise();
}

// While a slide runs, the animation sets the pad's position, so it is moved here only when none is
// running.
void CurrencyConverterViewController::refreshGui()
{
    UIBaseTableViewController::refreshGui();
    // The pad keeps to the bottom edge when the screen changes its size.
    if (m_numberInputView && !(m_slide && m_slide->state() == QAbstractAnimation::Running))
        m_numberInputView->move(0, m_padUp ? height() - kPadHeight : height());
}

void CurrencyConverterViewController::showEvent(QShowEvent* event)
{
    UIBaseTableViewController::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimized window, and
    // must not restart the input. The timer is bound to this object, so it does not fire after
    // destruction.
    if (!event->spontaneous())
        QTimer::singleShot(kShowPadDelayMs, this,
                           &CurrencyConverterViewController::showNumberControl);
}

void CurrencyConverterViewController::hideEvent(QHideEvent* event)
{
    UIBaseTableViewController::hideEvent(event);
    // Minimizing the window is spontaneous too and lets a running refresh go on; being hidden by
    // the program ends it.
    if (!event->spontaneous())
        stopRefresh();
}

void CurrencyConverterViewController::showNumberControl()
{
    if (!m_inputSumCell || !m_numberInputView)
        return;
    if (UIBaseTableView* table = tableView())
        table->selectRowAtIndexPath({kSectionInput, kRowInputSum});
    setKeyboardShowed(true);
    editRow(m_inputSumCell, m_inputSum);
}

// m_currCell and the pad's display cell must name the same row, because the confirming code looks
// at m_currCell to decide whether the pad's value is the input sum. Callers make sure that the pad
// exists.
void CurrencyConverterViewController::editRow(UIDigitsDisplayTableViewCell* row, double value)
{
    m_currCell = row;
    m_numberInputView->setDisplayCell(row);
    m_numberInputView->setValue(value);
    slidePad(true);
}

void CurrencyConverterViewController::slidePad(bool up)
{
    if (!m_numberInputView)
        return;
    // Records where the pad is heading, not where it is, so isPadUp() changes before the slide
    // ends.
    m_padUp = up;
    // Two animations would fight over the same position, so the earlier one is stopped, which also
    // has it deleted.
    if (m_slide)
        m_slide->stop();
    // No start value is given, so the slide begins wherever the pad is now; turning round halfway
    // causes no jump.
    auto* slide = new QPropertyAnimation(m_numberInputView, "pos", this);
    slide->setDuration(kSlideMs);
    slide->setEasingCurve(QEasingCurve::Linear);
    slide->setEndValue(QPoint(0, up ? height() - kPadHeight : height()));
    m_slide = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// Called before the rows' values are read, so that typing in a text field has ended by then.
void CurrencyConverterViewController::resignRows()
{
    if (m_rateCell)
        m_rateCell->resignFirstResponder();
    if (m_outputSumCell)
        m_outputSumCell->resignFirstResponder();
}

// The pad is read before the input row, because reading it finishes a pending operation into that
// row: with 7 + 3 waiting, the conversion must start from 10, not from 3.
void CurrencyConverterViewController::convertForward()
{
    resignRows();
    if (!m_inputSumCell || !m_rateCell || !m_outputSumCell)
        return;
    // Calculating confirms what the pad wrote into the input row.
    if (m_currCell == m_inputSumCell && m_numberInputView)
        m_inputSum = m_numberInputView->value();
    // An unusable rate leaves the previous result standing, but the pad still goes down.
    const double rate = m_rateCell->value();
    if (isUsable(rate))
        m_outputSumCell->setValue(m_inputSumCell->value() * rate);
    setKeyboardShowed(false);
    slidePad(false);
}

// Writes only the input row. m_inputSum stays as it was, and loadView() takes the value over from
// the row when no input was given.
void CurrencyConverterViewController::convertBackward()
{
    resignRows();
    if (!m_inputSumCell || !m_rateCell || !m_outputSumCell)
        return;
    const double rate = m_rateCell->value();
    if (isUsable(rate))
        m_inputSumCell->setValue(m_outputSumCell->value() / rate);
}

// Confirms the entry without converting; the output row keeps its value until Calculate is
// clicked.
void CurrencyConverterViewController::numberInputViewControllerDoneItemClick(QWidget* sender)
{
    Q_UNUSED(sender)
    setKeyboardShowed(false);
    if (m_numberInputView) {
        // Finishes a pending operation into the row the pad writes into.
        const double value = m_numberInputView->value();
        if (m_currCell == m_inputSumCell)
            m_inputSum = value;
    }
    if (m_inputSumCell)
        m_inputSumCell->setSelected(false);
    slidePad(false);
}

int CurrencyConverterViewController::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return 3;
}

int CurrencyConverterViewController::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    switch (section) {
    case kSectionInput:
        return 2;
    case kSectionRate:
    case kSectionOutput:
        return 1;
    default:
        return 0;
    }
}

// The rows are fixed members, so the table gets the same widget for an index each time, and null
// for an index outside the layout.
UIBaseTableViewCell*
CurrencyConverterViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                       const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    switch (indexPath.section) {
    case kSectionInput:
        return indexPath.row == kRowInputSum ? static_cast<UIBaseTableViewCell*>(m_inputSumCell)
               : indexPath.row == kRowInputCurrency ? m_inputCurrencyCell
                                                    : nullptr;
    case kSectionRate:
        return indexPath.row == 0 ? m_rateCell : nullptr;
    case kSectionOutput:
        return indexPath.row == 0 ? m_outputSumCell : nullptr;
    default:
        return nullptr;
    }
}

void CurrencyConverterViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                              const IndexPath& indexPath)
{
    resignRows();
    // A click acts at once and leaves no lasting highlight on the row.
    if (UIBaseTableViewCell* cell = tableView->cellForRowAtIndexPath(indexPath))
        cell->setSelected(false);
    if (!m_numberInputView)
        return;

    if (indexPath.section == kSectionInput && indexPath.row == kRowInputCurrency) {
        NavigationController* stack = navigationController();
        if (!stack)
            return;
        auto* list = new CurrencyListViewController(TableViewStyle::Grouped);
        list->setNeedBack(true);
        list->setPopoverController(popoverController());
        // An answer that is not a Currency casts to null, which selectInputCurrency() ignores.
        // With this object as context, the connection ends when the converter is destroyed.
        connect(list, &UIBaseViewController::itemSelected, this,
                [this](UIBaseViewController*, const QVariant& item) {
                    selectInputCurrency(
                        std::dynamic_pointer_cast<Currency>(keyedobject::fromVariant(item)));
                });
        stack->pushViewController(list, true);
        return;
    }

    const bool inputRow = indexPath.section == kSectionInput && indexPath.row == kRowInputSum;
    const bool rateRow = indexPath.section == kSectionRate && indexPath.row == 0;
    // A click on the result row stops here, having only ended any typing.
    if (!inputRow && !rateRow)
        return;
    setKeyboardShowed(true);
    // Moving on confirms what the pad wrote into the input row.
    if (m_currCell == m_inputSumCell)
        m_inputSum = m_numberInputView->value();
    // The pad is loaded afresh for the chosen row. If it held 12 for the input, moving to the rate
    // stores 12 in m_inputSum, and coming back puts 12 on the pad again.
    if (inputRow)
        editRow(m_inputSumCell, m_inputSum);
    else
        editRow(m_rateCell, m_rateCell->value());
}

// Replaces a typed rate with the stored one for the new pair. The amounts stay as they are until
// the next conversion.
void CurrencyConverterViewController::selectInputCurrency(const std::shared_ptr<Currency>& currency)
{
    if (!currency)
        return;
    setInputCurrency(currency);
    showRateCaption();
    if (m_rateCell)
        m_rateCell->setValue(storedRate());
}

void CurrencyConverterViewController::refreshButtonClick()
{
    resignRows();
    if (!m_logic)
        return;
    // The activity starts with the click, ahead of the delayed request; a further click keeps the
    // one already running.
    if (!m_activity)
        m_activity.emplace();
    // Taken before the timer starts, because the delayed call goes ahead only if the slot still
    // points here.
    m_logic->setDelegate(this);
    QTimer::singleShot(kRefreshDelayMs, this, [this] {
        // A converter that disappeared meanwhile has let go and asks for nothing.
        if (holdsLogic())
            m_logic->updateCurrencyRates();
    });
}

void CurrencyConverterViewController::currencyRatesUpdateDidDidFinish()
{
    // Letting go comes first; the rate is then read again from the two currencies, overwriting a
    // typed one.
    stopRefresh();
    if (m_rateCell)
        m_rateCell->setValue(storedRate());
}

void CurrencyConverterViewController::currencyRatesUpdateDidFailWithError(const QString& error)
{
    // The slot and the activity are released before the alert, so neither is held while the
    // message is up.
    stopRefresh();
    CurrencyListViewController::showRefreshErrorAlert(error);
}

bool CurrencyConverterViewController::holdsLogic() const
{
    return m_logic && m_logic->delegate() == static_cast<const CurrencyLogicDelegate*>(this);
}

// Can be called with no refresh running, since each step checks its own state. Emptying m_activity
// lets the next refresh start a new one.
void CurrencyConverterViewController::stopRefresh()
{
    if (holdsLogic())
        m_logic->setDelegate(nullptr);
    if (m_activity)
        m_activity->end();
    m_activity.reset();
}

// Any connection to itemSelected counts as a listener; without one, Save has nobody to hand the
// result to and leaves the screen open.
bool CurrencyConverterViewController::hasDelegate() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&UIBaseViewController::itemSelected));
}

void CurrencyConverterViewController::saveButtonClick()
{
    resignRows();
    if (!hasDelegate() || !m_outputSumCell)
        return;
    // A listener may close and destroy the converter while it handles the signal. The guarded
    // pointer turns null then, and goBack() is not called on a dead object.
    const QPointer<CurrencyConverterViewController> self(this);
    emit itemSelected(this, QVariant(m_outputSumCell->value()));
    if (self)
        goBack();
}

void CurrencyConverterViewController::goBack()
{
    NavigationController* stack = navigationController();
    // Pops only when another screen lies beneath; as the sole controller on the stack, the
    // converter stays and closing it is up to the listener.
    if (stack && stack->viewControllers().size() > 1)
        stack->popViewController(true);
}

} // namespace dorvask
