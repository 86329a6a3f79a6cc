/*
 * Shows one account's bank status in a popover and lets the user act on it. Status bits drive the
 * display: loadData() asks the account for them, setStatusValue() shows or hides controls, then
 * positions them and resizes the popover. Starting a download borrows the account logic's single
 * delegate role, so its results arrive here, while balance changes are passed on to the former
 * delegate. The role goes back when the screen is hidden or destroyed. Actions that switch the
 * register go through showTransactionsWithType(), which closes the popover last.
 */
#include "ui/accounts/BalanceStatusViewController.h"

#include "foundation/Dispatch.h"
#include "foundation/Formatters.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "foundation/WeakDelegate.h"
#include "logic/BalanceLogic.h"
#include "logic/OfxBalanceLogic.h"
#include "model/Balance.h"
#include "model/OfxBalance.h"
#include "platform/Analytics.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "ui/accounts/BalanceListViewController.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/accounts/TransactionsListViewController.h"
#include "ui/kit/UIPopover.h"
#include "ui/kit/UISyncButton.h"
#include "ui_BalanceStatusViewController.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace dorvask {

namespace {

// The register's contents the buttons switch to.
constexpr int kContentFull = 8;
constexpr int kContentLastImported = 9;
constexpr int kContentDuplicates = 10;

// The buttons' background: a light rounded plate whose corners keep their 8-point radius at any
// size.
const char* const kButtonStyle =
    "QPushButton { border: 1px solid #9aa1ab; border-radius: 8px; padding: 0 8px; "
    "color: #1f2a36; background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfd, "
    "stop:1 #dfe3e8); }"
    "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #d5dae0, "
    "stop:1 #eef0f3); }";

// The edges as the layout rules name them: a frame's right and bottom lie past its last pixel.
int rightOf(const QWidget* widget)
{
    return widget->x() + widget->width();
}

int bottomOf(const QWidget* widget)
{
    return widget->y() + widget->height();
}

} // namespace

struct BalanceStatusViewController::Private
{
    std::unique_ptr<Ui::BalanceStatusViewController> ui =
        std::make_unique<Ui::BalanceStatusViewController>();
    // The size the layout was drawn at; the screen itself takes the popover's size.
    QSize designSize;
    // The label's width before any narrowing, kept so that hiding the sync button can restore it
    // exactly.
    int lastUpdateDesignWidth = 0;

    std::shared_ptr<Balance> item;
    QPointer<BalanceListViewController> list;
    bool showSyncButton = false;
    bool viewLoaded = false;
    qint32 status = 0;
    // Downloads started from this screen and not yet reported finished. While it is above zero,
    // loadData() leaves the last-update label's text alone.
    int syncCount = 0;

    std::shared_ptr<BalanceLogic> balanceLogic;
    // Held weakly because the former delegate may be destroyed while this screen has its role;
    // get() then gives null and the list is used instead.
    WeakDelegate<BalanceLogicDelegate> oldBalanceDelegate;

    QGraphicsOpacityEffect* lastUpdateOpacity = nullptr;
    QPointer<QVariantAnimation> fade;
};

BalanceStatusViewController::BalanceStatusViewController(QWidget* parent)
    : UIBaseViewController(parent)
    , d(std::make_unique<Private>())
{
    // The sizes must be read straight after setupUi(), before the popover or setShowSyncButton()
    // changes them, since later layout is computed from these design values.
    d->ui->setupUi(this);
    d->designSize = size();
    d->lastUpdateDesignWidth = d->ui->lastUpdateLabel->width();
    d->lastUpdateOpacity = new QGraphicsOpacityEffect(d->ui->lastUpdateLabel);
    d->lastUpdateOpacity->setOpacity(1.0);
    // The label takes ownership of the effect; the pointer in Private is only for reading and
    // animating the opacity.
    d->ui->lastUpdateLabel->setGraphicsEffect(d->lastUpdateOpacity);
    d->ui->adjustmentLabel->setWordWrap(true);
    d->ui->syncButton->hide();
    d->ui->errorTextView->hide();
}

BalanceStatusViewController::~BalanceStatusViewController()
{
    // The role must go back before the target is removed and Private is destroyed, or the logic
    // would keep a delegate pointer to a dead screen. If hideEvent() has already handed it back,
    // this call finds another delegate and leaves it in place.
    handBackDelegate();
    if (d->balanceLogic)
        d->balanceLogic->removeTarget(this);
}

// ---- Properties ------------------------------------------------------------------------------

std::shared_ptr<Balance> BalanceStatusViewController::item() const
{
    return d->item;
}

void BalanceStatusViewController::setItem(const std::shared_ptr<Balance>& item)
{
    d->item = item;
    // Takes the bits known now; a result that comes later arrives through the callback and
    // setStatusValue(). The controls are not touched here, so a caller that changes the item on an
    // open screen needs loadData() to show it.
    d->status = item ? item->status(statusCallback()) : 0;
}

BalanceListViewController* BalanceStatusViewController::balanceListViewController() const
{
    return d->list;
}

void BalanceStatusViewController::setBalanceListViewController(BalanceListViewController* list)
{
    d->list = list;
}

bool BalanceStatusViewController::showSyncButton() const
{
    return d->showSyncButton;
}

// Before the view is loaded this stores the flag and sets the button's visibility but does not
// narrow the label; loadView() calls it again with the stored flag to do that. As an example, with
// a design width of 320, a label at x 10 and a button 40 wide, the label becomes 320 - 20 - 40 =
// 260 wide.
void BalanceStatusViewController::setShowSyncButton(bool show)
{
    d->showSyncButton = show;
    QLabel* label = d->ui->lastUpdateLabel;
    d->ui->syncButton->setVisible(show);
    if (show && d->viewLoaded) {
        // Room for the button beside the label.
        label->resize(d->designSize.width() - 2 * label->x() - d->ui->syncButton->width(),
                      label->height());
    } else if (!show) {
        label->resize(d->lastUpdateDesignWidth, label->height());
    }
    layoutControls();
}

qint32 BalanceStatusViewController::status() const
{
    return d->status;
}

int BalanceStatusViewController::syncCount() const
{
    return d->syncCount;
}

double BalanceStatusViewController::lastUpdateLabelAlpha() const
{
    return d->lastUpdateOpacity->opacity();
}

BalanceLogicDelegate* BalanceStatusViewController::oldBalanceDelegate() const
{
    return d->oldBalanceDelegate.get();
}

// ---- Showing the state -----------------------------------------------------------------------

std::function<void(qint32)> BalanceStatusViewController::statusCallback()
{
    // The computation may end after this screen has gone.
    return [self = QPointer<BalanceStatusViewController>(this)](qint32 bits) {
        if (self)
            self->setStatusValue(bits);
    };
}

void BalanceStatusViewController::loadData()
{
    // Neither a running download nor a message still fading may be overwritten by a refresh.
    // Opacity below 1 means a fade is in progress; when it finishes, the title is written there
    // instead.
    if (d->syncCount == 0 && lastUpdateLabelAlpha() >= 1.0)
        d->ui->lastUpdateLabel->setText(lastUpdateTitle());
    // Only ever turns the button off, and clears the stored flag too: for a later account that
    // does support direct connect, the owner has to call setShowSyncButton(true) again.
    if (d->showSyncButton && d->item && !d->item->useDirectConnect())
        setShowSyncButton(false);
    setStatusValue(d->item ? d->item->status(statusCallback()) : 0);
}

QString BalanceStatusViewController::lastUpdateTitle() const
{
    const QDateTime date = d->item ? d->item->ofxLastUpdateDate() : QDateTime();
    if (!date.isValid())
        return Strings::text("NoUpdatesButtonTitle");
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    const std::shared_ptr<Formatters> formatters = provider ? provider->formatters() : nullptr;
    // Without an open profile there are no profile formatters, so a default-constructed one still
    // gives a readable date.
    const QString when =
        formatters ? formatters->shortDateTimeString(date) : Formatters().shortDateTimeString(date);
    return QStringLiteral("%1: %2").arg(Strings::text("AccountLastUpdateTitle"), when);
}

void BalanceStatusViewController::setStatusValue(qint32 status)
{
    d->status = status;
    Ui::BalanceStatusViewController& ui = *d->ui;
    const bool difference = (status & kStatusDifference) != 0;
    const bool failed = (status & kStatusUpdateError) != 0;
    const bool duplicates = (status & kStatusDuplicates) != 0;

    // Without a valid last update there is no import to show, so the button is hidden whatever the
    // bits say.
    ui.showTransactionsButton->setHidden(!d->item || !d->item->ofxLastUpdateDate().isValid());
    ui.adjustmentLabel->setHidden(!difference);
    ui.createAdjustmentButton->setHidden(!difference);
    ui.ignoreButton->setHidden(!difference);

    // A failed download wins over all other bits. With status 10 (2 + 8) the difference controls
    // are unhidden above and hidden again here, leaving the error text as the only content. This
    // block must therefore stay after the lines that set those controls.
    if (failed) {
        const std::optional<BankError> error = d->item ? d->item->updateError() : std::nullopt;
        ui.errorTextView->setPlainText(error ? error->description : QString());
        ui.errorTextView->show();
        for (QWidget* control :
             {static_cast<QWidget*>(ui.showTransactionsButton),
              static_cast<QWidget*>(ui.lastUpdateLabel), static_cast<QWidget*>(ui.duplicateButton),
              static_cast<QWidget*>(ui.adjustmentLabel),
              static_cast<QWidget*>(ui.createAdjustmentButton),
              static_cast<QWidget*>(ui.ignoreButton)})
            control->hide();
    } else {
        // Undoes what a previous failed status hid. The label and the duplicates button are
        // restored only in this branch; the other controls were already set above.
        ui.errorTextView->hide();
        ui.lastUpdateLabel->show();
        if (difference && d->item)
            ui.adjustmentLabel->setText(adjustmentText());
        ui.duplicateButton->setHidden(!duplicates);
    }

    layoutControls();
    const QSize size = contentSizeForViewInPopoverView();
    setContentSizeForViewInPopover(size);
    if (UIPopover* popover = popoverController())
        popover->setPopoverContentSize(size);
}

// Needs a non-null item, which setStatusValue() checks first. The reported balance stays 0 when no
// profile is open or the bank record is not found.
QString BalanceStatusViewController::adjustmentText() const
{
    double reported = 0;
    if (OfxBalanceLookup* lookup = ofxBalanceLogic()) {
        if (const auto record = lookup->getObjectByBalancePrimaryKey(d->item->primaryKey()))
            reported = record->ofxBalance();
    }
    const QString symbol = d->item->currencySymbol();
    // Passing all four values to one arg() call replaces the markers in a single pass, so a
    // percent sign inside a title or currency symbol can't be taken for a marker.
    return QStringLiteral("%1: %2\n%3: %4")
        .arg(Strings::text("LoadedBalanceTitle"),
             RoundingMethods::bankingRoundingString(reported, symbol),
             Strings::text("CurrentBalalnceTitle"),
             RoundingMethods::bankingRoundingString(d->item->sum(), symbol));
}

void BalanceStatusViewController::layoutControls()
{
    Ui::BalanceStatusViewController& ui = *d->ui;
    QLabel* label = ui.lastUpdateLabel;
    // The update-now button sits right after the label and the show button after both, so the
    // narrowed label never runs under either.
    int next = rightOf(label);
    // isHidden() reads the control's own flag, whereas isVisible() would also be false while the
    // popover itself is not yet on screen, and the button would be left out of the row.
    if (!ui.syncButton->isHidden()) {
        ui.syncButton->move(next, ui.syncButton->y());
        next += ui.syncButton->width();
    }
    ui.showTransactionsButton->move(next + label->x(), ui.showTransactionsButton->y());

    if (ui.ignoreButton->isHidden())
        return;
    // The adjustment label's left margin doubles as the gap between all controls in this row:
    // label, ignore, create and, when shown, duplicates. contentSizeForViewInPopoverView() counts
    // the same gaps, so the two must change together.
    const int gap = ui.adjustmentLabel->x();
    ui.ignoreButton->move(rightOf(ui.adjustmentLabel) + gap, ui.ignoreButton->y());
    ui.createAdjustmentButton->move(rightOf(ui.ignoreButton) + gap, ui.createAdjustmentButton->y());
    if (!ui.duplicateButton->isHidden())
        ui.duplicateButton->move(rightOf(ui.createAdjustmentButton) + gap, ui.duplicateButton->y());
}

QSize BalanceStatusViewController::contentSizeForViewInPopoverView() const
{
    const Ui::BalanceStatusViewController& ui = *d->ui;
    const QLabel* label = ui.lastUpdateLabel;
    const QLabel* adjustment = ui.adjustmentLabel;
    const QWidget* ignore = ui.ignoreButton;
    const QWidget* show = ui.showTransactionsButton;
    const QWidget* error = ui.errorTextView;

    int width = d->designSize.width();
    // The default height ends below the ignore button's row, with the label's top margin repeated
    // at the bottom. It holds for a difference or duplicates; the other cases replace it further
    // down.
    int height = bottomOf(ignore) + label->y();
    if (!d->item)
        return {width, height};

    const bool difference = (d->status & kStatusDifference) != 0;
    const bool duplicates = (d->status & kStatusDuplicates) != 0;
    const bool failed = (d->status & kStatusUpdateError) != 0;
    // Counts one gap before each button and one at the right edge: three buttons need four gaps,
    // two need three.
    if (difference && duplicates) {
        width = rightOf(adjustment) + 4 * adjustment->x() + ignore->width() +
                ui.createAdjustmentButton->width() + ui.duplicateButton->width();
    } else if (difference) {
        width = rightOf(adjustment) + 3 * adjustment->x() + ignore->width() +
                ui.createAdjustmentButton->width();
    } else {
        // One margin stands before the show button and one after it. With the label ending at 270,
        // a margin of 10, a sync button 40 wide and a show button 100 wide, the result is 270 + 20
        // + 100 + 40 = 430, and the show button ends at 420.
        width = rightOf(label) + 2 * label->x() + show->width() +
                (ui.syncButton->isHidden() ? 0 : ui.syncButton->width());
    }
    if (!difference && !duplicates)
        height = failed ? bottomOf(error) + error->y() : bottomOf(show) + show->y();
    // Comes last because it overrides both dimensions: after a failure only the error text is
    // visible, whatever the difference and duplicates bits say.
    if (failed) {
        width = rightOf(error) + error->x();
        height = bottomOf(error) + error->y();
    }
    return {width, height};
}

// ---- Register --------------------------------------------------------------------------------

void BalanceStatusViewController::showTransactionsWithType(int kind)
{
    if (BalanceListViewController* list = d->list) {
        if (TransactionsListViewController* transactions = list->transactionListViewController()) {
            transactions->setObject(d->item);
            transactions->setContentType(kind == 1   ? kContentLastImported
                                         : kind == 2 ? kContentDuplicates
                                                     : kContentFull);
        }
        list->setCurrentBalance(d->item);
    }
    // Kept last because closing hides this screen, and hideEvent() then hands the delegate role
    // back and resets the download count.
    if (UIPopover* popover = popoverController())
        popover->dismiss(true);
}

void BalanceStatusViewController::showTransactionTap()
{
    showTransactionsWithType(1);
}

void BalanceStatusViewController::showDuplicateTap()
{
    showTransactionsWithType(2);
}

// Null when no profile is open or the profile's logic for this type is of another class; callers
// must check before use.
OfxBalanceLogic* BalanceStatusViewController::ofxBalanceLogic() const
{
    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    if (!provider)
        return nullptr;
    return dynamic_cast<OfxBalanceLogic*>(provider->getLogicForType(
        OfxBalance::staticClassName(), OfxBalance::staticGetClassLogic()));
}

void BalanceStatusViewController::createAdjustmetnTap()
{
    OfxBalanceLogic* logic = ofxBalanceLogic();
    // A failed write has told the user and changed nothing: the popover stays as it was.
    const bool stored = logic != nullptr && d->item && logic->createAdjustmentForBalance(d->item);
    // Refreshes on failure as well, so the controls match the account's current status. Only a
    // stored adjustment goes on to the whole register and closes the popover.
    loadData();
    if (stored)
        showTransactionsWithType(0);
}

void BalanceStatusViewController::ignoreTap()
{
    OfxBalanceLogic* logic = ofxBalanceLogic();
    const bool stored = logic != nullptr && d->item && logic->ignoreAdjustmentForBalance(d->item);
    loadData();
    if (stored)
        showTransactionsWithType(0);
}

// ---- Downloads -------------------------------------------------------------------------------

void BalanceStatusViewController::syncAccountTap()
{
    if (!d->item || !d->balanceLogic)
        return;
    d->ui->syncButton->startAnimation();
    // Counted per tap and lowered once per completion: two taps give 2, and the label stays
    // reserved until both downloads have reported.
    ++d->syncCount;
    Analytics::instance().logEvent(QStringLiteral("Use Direct Connect From Balance Form"));
    if (const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider()) {
        if (const std::shared_ptr<SettingsHandler> settings = provider->settingsHandler())
            settings->setCountDirectConnectButtonTap(settings->countDirectConnectButtonTap() + 1);
    }
    // On a second tap this screen is already the delegate; saving it again would replace the real
    // previous delegate with this screen, and the role could no longer be returned.
    BalanceLogicDelegate* current = d->balanceLogic->delegate();
    if (current != static_cast<BalanceLogicDelegate*>(this)) {
        d->oldBalanceDelegate.set(current);
        d->balanceLogic->setDelegate(this);
    }
    // Started only after the delegate is in place, so that even a result reported during this call
    // arrives here.
    d->balanceLogic->downloadOfxTransactionsForItem(d->item);
}

void BalanceStatusViewController::directConnectSyncBegin()
{
    d->ui->syncButton->startAnimation();
}

void BalanceStatusViewController::directConnectSyncCompleteAndShowItem(
    const std::shared_ptr<Balance>&)
{
    d->ui->syncButton->stopAnimation();
    loadData();
    showTransactionTap();
    // Closing has already given the role back and forgotten the running downloads.
    d->syncCount = std::max(0, d->syncCount - 1);
}

void BalanceStatusViewController::directConnectSyncCompleteAndShowText(const QString& text)
{
    d->ui->syncButton->stopAnimation();
    // Lowered before loadData() so that the refresh sees the finished download as finished; the
    // message then replaces whatever title the refresh wrote.
    d->syncCount = std::max(0, d->syncCount - 1);
    loadData();
    d->ui->lastUpdateLabel->setText(text);
    // A refresh on this turn may still write the label; the message goes in again on the next.
    QTimer::singleShot(0, this, [this, text] { fadeOutMessage(text); });
}

void BalanceStatusViewController::fadeOutMessage(const QString& text)
{
    // Two running animations would both write the label's opacity, so an earlier fade is stopped
    // before the new one starts again from 1.
    if (d->fade)
        d->fade->stop();
    d->ui->lastUpdateLabel->setText(text);
    auto* fade = new QVariantAnimation(this);
    d->fade = fade;
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(kMessageFadeMs);
    connect(fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { d->lastUpdateOpacity->setOpacity(value.toDouble()); });
    // The opacity has to return to 1, or the label would stay invisible and loadData() would go on
    // treating it as fading. The normal title returns only if no other download is still counted.
    connect(fade, &QVariantAnimation::finished, this, [this, fade] {
        d->lastUpdateOpacity->setOpacity(1.0);
        if (d->syncCount == 0)
            d->ui->lastUpdateLabel->setText(lastUpdateTitle());
        fade->deleteLater();
    });
    fade->start();
}

// The logic has one delegate, so while this screen holds the role the former delegate hears of
// changes only through this call. The list stands in when no former delegate is left.
void BalanceStatusViewController::balanceChange()
{
    loadData();
    BalanceLogicDelegate* target = d->oldBalanceDelegate.get();
    if (target == nullptr)
        target = d->list.data();
    // Forwarding to itself would recurse without end.
    if (target != nullptr && target != static_cast<BalanceLogicDelegate*>(this))
        target->balanceChange();
}

void BalanceStatusViewController::handBackDelegate()
{
    // The role is returned only if this screen still holds it; a delegate set by someone else in
    // the meantime is left alone. That also makes repeated calls harmless, as when the destructor
    // runs after hideEvent().
    if (d->balanceLogic &&
        d->balanceLogic->delegate() == static_cast<BalanceLogicDelegate*>(this)) {
        BalanceLogicDelegate* previous = d->oldBalanceDelegate.get();
        if (previous == nullptr)
            previous = d->list.data();
        d->balanceLogic->setDelegate(previous);
    }
    d->oldBalanceDelegate.set(nullptr);
    // The downloads started here now end at the list; this screen will not hear of them.
    if (d->syncCount > 0) {
        d->syncCount = 0;
        d->ui->syncButton->stopAnimation();
    }
}

void BalanceStatusViewController::clearLogic()
{
    // Clears the delegate instead of handing it back, since the logic itself is being torn down.
    // With the pointer gone afterwards, the destructor and syncAccountTap() skip the logic.
    if (d->balanceLogic && d->balanceLogic->delegate() == static_cast<BalanceLogicDelegate*>(this))
        d->balanceLogic->setDelegate(nullptr);
    d->oldBalanceDelegate.set(nullptr);
    // Let go on a later turn: this call comes from inside the logic's own tear-down.
    onMain([logic = std::move(d->balanceLogic)] {});
    d->balanceLogic.reset();
}

// ---- Controls --------------------------------------------------------------------------------

QLabel* BalanceStatusViewController::lastUpdateLabel() const
{
    return d->ui->lastUpdateLabel;
}

QAbstractButton* BalanceStatusViewController::showTransactionsButton() const
{
    return d->ui->showTransactionsButton;
}

QAbstractButton* BalanceStatusViewController::ignoreButton() const
{
    return d->ui->ignoreButton;
}

QAbstractButton* BalanceStatusViewController::createAdjustmentButton() const
{
    return d->ui->createAdjustmentButton;
}

QAbstractButton* BalanceStatusViewController::duplicateButton() const
{
    return d->ui->duplicateButton;
}

QLabel* BalanceStatusViewController::adjustmentLabel() const
{
    return d->ui->adjustmentLabel;
}

UISyncButton* BalanceStatusViewController::syncButton() const
{
    return d->ui->syncButton;
}

QTextEdit* BalanceStatusViewController::errorTextView() const
{
    return d->ui->errorTextView;
}

// ---- Screen ----------------------------------------------------------------------------------

void BalanceStatusViewController::loadView()
{
    UIBaseViewController::loadView();
    // Must be set before setShowSyncButton() at the end, which narrows the label only once the
    // view counts as loaded.
    d->viewLoaded = true;
    Ui::BalanceStatusViewController& ui = *d->ui;

    const std::pair<QPushButton*, const char*> titled[] = {
        {ui.showTransactionsButton, "ShowTransactionsButtonTitle"},
        {ui.ignoreButton, "IgnoreButtonTitle"},
        {ui.createAdjustmentButton, "CreateAdjustmentTitle"},
        {ui.duplicateButton, "ShowDuplicatesButtonTitle"},
    };
    for (const auto& [button, key] : titled) {
        button->setStyleSheet(QString::fromLatin1(kButtonStyle));
        button->setText(Strings::text(key));
    }
    connect(ui.showTransactionsButton, &QPushButton::clicked, this,
            &BalanceStatusViewController::showTransactionTap);
    connect(ui.ignoreButton, &QPushButton::clicked, this, &BalanceStatusViewController::ignoreTap);
    connect(ui.createAdjustmentButton, &QPushButton::clicked, this,
            &BalanceStatusViewController::createAdjustmetnTap);
    connect(ui.duplicateButton, &QPushButton::clicked, this,
            &BalanceStatusViewController::showDuplicateTap);
    connect(ui.syncButton, &QAbstractButton::clicked, this,
            &BalanceStatusViewController::syncAccountTap);

    d->balanceLogic = openProfileLogic<BalanceLogic, Balance>();
    // The callbacks capture this screen directly, so the destructor must remove the target while
    // the logic is still held. Without a logic the screen still shows the account, but
    // syncAccountTap() does nothing.
    if (d->balanceLogic)
        d->balanceLogic->addTarget(
            this, [this] { loadData(); }, {}, [this] { clearLogic(); });

    ui.syncButton->awakeFromNib();
    ui.syncButton->setShowBackground(false);
    setShowSyncButton(d->showSyncButton);
}

void BalanceStatusViewController::viewWillAppear()
{
    UIBaseViewController::viewWillAppear();
    loadData();
}

void BalanceStatusViewController::hideEvent(QHideEvent* event)
{
    UIBaseViewController::hideEvent(event);
    // A spontaneous hide comes from the window system, such as minimising the window; the screen
    // is still open then and should go on receiving its downloads.
    if (!event->spontaneous())
        handBackDelegate();
}

} // namespace dorvask
