#include "ui/transactions/SearchTransactionViewController.h"

#include "foundation/Dispatch.h"
#include "foundation/KeyedObject.h"
#include "foundation/SerialQueue.h"
#include "foundation/Strings.h"
#include "logic/TransactionLogic.h"
#include "model/Transaction.h"
#include "platform/Analytics.h"
#include "ui/accounts/OpenProfileLogic.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/NavigationItem.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/transactions/BillMainderCheckButton.h"
#include "ui/transactions/BillTableViewCell.h"
#include "ui/transactions/TransactionEditorPresenter.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace dorvask {

namespace {

// The search bar's tint.
const QColor kBarTint = QColor::fromRgbF(0.812f, 0.682f, 0.49f);

constexpr double kResultsX = 9;
constexpr double kResultsY = 53;
constexpr double kNotFoundLabelY = 200;
constexpr double kNotFoundLabelHeight = 25;
constexpr int kNotFoundFontSize = 20;

constexpr double kFieldMargin = 8;
constexpr double kFieldHeight = 30;
constexpr double kCancelWidth = 80;
constexpr int kTypingPauseMs = 300;

bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

// Focus the user moved on purpose (a click, the tab key, another window or a popup); the field
// leaves it there.
bool isUserFocusMove(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::MenuBarFocusReason:
        return true;
    default:
        return false;
    }
}

} // namespace

// The guard of one search: while it lives, input to the guarded views is swallowed and they show
// a wait cursor. Dropping it lifts both, so a search that ends in any way cannot leave them deaf.
class SearchTransactionViewController::InputSuspension : public QObject
{
public:
    explicit InputSuspension(QList<QPointer<QWidget>> areas)
        : m_areas(std::move(areas))
    {
        qApp->installEventFilter(this);
        for (const QPointer<QWidget>& area : m_areas) {
            if (area)
                area->setCursor(Qt::WaitCursor);
        }
    }
    ~InputSuspension() override
    {
        qApp->removeEventFilter(this);
        for (const QPointer<QWidget>& area : m_areas) {
            if (area)
                area->unsetCursor();
        }
    }
    InputSuspension(const InputSuspension&) = delete;
    InputSuspension& operator=(const InputSuspension&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!isInputEvent(event->type()) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        for (const QPointer<QWidget>& area : m_areas) {
            if (area && (area == widget || area->isAncestorOf(widget)))
                return true;
        }
        return false;
    }

private:
    QList<QPointer<QWidget>> m_areas;
};

struct SearchTransactionViewController::Private
{
    std::shared_ptr<TransactionLogic> transactionLogic;
    QList<TransactionPtr> results;

    QPointer<QWidget> searchBarView;
    QPointer<QLineEdit> searchBar;
    // Runs the search a moment after the user stops typing.
    QPointer<QTimer> typingPause;
    QPointer<UIThemeButton> cancelButton;
    QPointer<UIBarButtonItem> closeButton;
    QPointer<UIBaseTableView> resultsTable;
    QPointer<UIImageView> notFoundView;
    QPointer<UILabel> notFoundLabel;
    // Set once a search answered with nothing; a search with matches or an emptied field
    // takes it away.
    bool notFound = false;

    // One guard per search; the token tells which search it belongs to.
    std::unique_ptr<InputSuspension> suspension;
    quint64 searchToken = 0;

    bool keyboardHide = false;
    // Where the focus went when the field lost it without the user's doing; the field takes it
    // back only when it is still there.
    QPointer<QWidget> focusAfterLoss;
    bool refocusPending = false;

    // The screen's own pay or take-back is running: the row shows the change itself, and
    // searching again for the logic's report of it would drop a row just taken back (searches
    // find registered and imported rows only).
    bool changingTransaction = false;
    bool closed = false;
};

SearchTransactionViewController::SearchTransactionViewController(QWidget* parent)
    : UIBaseViewController(parent)
    , d(std::make_unique<Private>())
{
    setControllerType(kControllerTypeFormSheet);
    setObjectName(QStringLiteral("SearchTransactionViewController"));
    d->transactionLogic = openProfileLogic<TransactionLogic, Transaction>();
    if (d->transactionLogic) {
        d->transactionLogic->addTarget(
            this, [this] { searchBarSearchButtonClicked(); }, {}, [this] { clearLogic(); });
    }
}

SearchTransactionViewController::~SearchTransactionViewController()
{
    if (d->transactionLogic) {
        if (d->suspension)
            d->transactionLogic->cancelSearch();
        d->transactionLogic->removeTarget(this);
        stopBeingDelegate();
    }
    d->suspension.reset();
}

SearchTransactionViewController* SearchTransactionViewController::present(QWidget* presenting)
{
    auto* screen = new SearchTransactionViewController;
    auto* stack = new NavigationController(screen);
    stack->setObjectName(QStringLiteral("transactionSearch"));
    stack->resize(kWidth, kHeight);
    ModalPresenter::current()->presentModal(stack, presenting, true);
    return screen;
}

// ---- Parts ----------------------------------------------------------------------------------

QList<SearchTransactionViewController::TransactionPtr>
SearchTransactionViewController::searchResultArray() const
{
    return d->results;
}

TransactionLogic* SearchTransactionViewController::transactionLogic() const
{
    return d->transactionLogic.get();
}

QLineEdit* SearchTransactionViewController::searchBar() const
{
    return d->searchBar;
}

QAbstractButton* SearchTransactionViewController::searchCancelButton() const
{
    return d->cancelButton;
}

UIBarButtonItem* SearchTransactionViewController::closeButton() const
{
    return d->closeButton;
}

UIBaseTableView* SearchTransactionViewController::searchResultsTableView() const
{
    return d->resultsTable;
}

UIImageView* SearchTransactionViewController::notFoundView() const
{
    return d->notFoundView;
}

UILabel* SearchTransactionViewController::notFoundLabel() const
{
    return d->notFoundLabel;
}

bool SearchTransactionViewController::isNotFoundShown() const
{
    return d->notFoundView && !d->notFoundView->isHidden();
}

bool SearchTransactionViewController::isInputSuspended() const
{
    return d->suspension != nullptr;
}

bool SearchTransactionViewController::keyboardHide() const
{
    return d->keyboardHide;
}

// ---- View -----------------------------------------------------------------------------------

void SearchTransactionViewController::loadView()
{
    UIBaseViewController::loadView();
    if (d->searchBar)
        return;

    d->closeButton =
        UIConfiguration::barButtonItemWithText(Strings::text("CloseButtonTitle"), false);
    connect(d->closeButton, &UIBarButtonItem::clicked, this,
            &SearchTransactionViewController::closeButtonClick);
    navigationItem()->setLeftBarButtonItem(d->closeButton);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("searchTransactionBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#searchTransactionBar { background: qlineargradient(x1:0, "
                                      "y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); }")
                           .arg(kBarTint.name(), kBarTint.darker(260).name()));
    d->searchBarView = bar;

    auto* field = new QLineEdit(bar);
    field->setObjectName(QStringLiteral("searchTransactionField"));
    field->setClearButtonEnabled(true);
    // An empty field says what it is for, in a grey that still reads (the desktop's own hint is
    // half-clear black, too faint on white).
    field->setPlaceholderText(Strings::text("SearchButtonTitle"));
    QPalette fieldColours = field->palette();
    fieldColours.setColor(QPalette::PlaceholderText, QColor(96, 96, 96));
    field->setPalette(fieldColours);
    field->installEventFilter(this);
    // The results follow the typing once it pauses; Return does not wait.
    auto* pause = new QTimer(this);
    pause->setSingleShot(true);
    pause->setInterval(kTypingPauseMs);
    connect(pause, &QTimer::timeout, this,
            &SearchTransactionViewController::searchBarSearchButtonClicked);
    connect(field, &QLineEdit::textEdited, pause, qOverload<>(&QTimer::start));
    d->typingPause = pause;
    connect(field, &QLineEdit::returnPressed, this, [this] {
        if (d->typingPause)
            d->typingPause->stop();
        searchBarSearchButtonClicked();
    });
    connect(field, &QLineEdit::textChanged, this,
            &SearchTransactionViewController::searchBarTextChanged);
    d->searchBar = field;

    UIThemeButton* cancel = UIConfiguration::buttonItemWithText(Strings::text("CancelButtonTitle"));
    cancel->setParent(bar);
    cancel->setObjectName(QStringLiteral("searchTransactionCancel"));
    connect(cancel, &QAbstractButton::clicked, this,
            &SearchTransactionViewController::searchBarCancelButtonClicked);
    d->cancelButton = cancel;

    auto* table = new UIBaseTableView(QRectF(kResultsX, kResultsY, kWidth - 2 * kResultsX, 558),
                                      TableViewStyle::Plain, this);
    table->setObjectName(QStringLiteral("searchTransactionResults"));
    table->setDataSource(this);
    table->setDelegate(this);
    d->resultsTable = table;

    auto* notFound = new UIImageView(QString(kBackgroundImageName), this);
    notFound->setObjectName(QStringLiteral("searchTransactionNotFound"));
    auto* label = new UILabel(notFound);
    label->setText(Strings::text("NotFoundMessage"));
    label->setAlignment(Qt::AlignCenter);
    label->setBackgroundColor(Qt::transparent);
    label->setTextColor(UIConfiguration::systemWhiteColor());
    label->setFont(UIConfiguration::boldSystemFontOfSize(kNotFoundFontSize));
    d->notFoundLabel = label;
    notFound->hide();
    d->notFoundView = notFound;

    setSearchResultsTableViewBeauty();
}

void SearchTransactionViewController::refreshGui()
{
    UIBaseViewController::refreshGui();
    const double w = width();
    if (UIImageView* background = backgroundImageView()) {
        const QRectF frame = background->frame();
        background->setFrame(QRectF(frame.x(), kSearchBarHeight, frame.width(),
                                    std::max(0.0, frame.height() - kSearchBarHeight)));
        background->setImageName(QString(kBackgroundImageName));
    }
    if (d->searchBarView) {
        d->searchBarView->setGeometry(0, 0, int(w), int(kSearchBarHeight));
        d->searchBarView->raise();
        const double top = (kSearchBarHeight - kFieldHeight) / 2;
        // Wide enough for its word in every language ("Abbrechen"); the field gives way.
        const double cancelWidth =
            std::max(kCancelWidth, double(d->cancelButton->sizeHint().width()) + kFieldMargin);
        d->cancelButton->setFrame(
            QRectF(w - kFieldMargin - cancelWidth, top, cancelWidth, kFieldHeight));
        d->searchBar->setGeometry(int(kFieldMargin), int(top),
                                  int(std::max(0.0, w - 3 * kFieldMargin - cancelWidth)),
                                  int(kFieldHeight));
    }
    setSearchResultsTableViewBeauty();
    updateNotFoundView();
}

void SearchTransactionViewController::setSearchResultsTableViewBeauty()
{
    UIBaseTableView* table = d->resultsTable;
    if (table == nullptr)
        return;
    table->setFrame(QRectF(kResultsX, kResultsY, std::max(0.0, width() - 2 * kResultsX),
                           std::max(0.0, height() - kResultsY - kResultsX)));
    table->setFrameShape(QFrame::NoFrame);
    table->setStyleSheet(QStringLiteral("background: transparent;"));
}

void SearchTransactionViewController::updateNotFoundView()
{
    UIImageView* notFound = d->notFoundView;
    if (notFound == nullptr)
        return;
    if (!d->notFound) {
        notFound->hide();
        return;
    }
    const UIImageView* background = backgroundImageView();
    const QRectF frame = background ? background->frame()
                                    : QRectF(0, kSearchBarHeight, width(),
                                             std::max(0.0, height() - kSearchBarHeight));
    notFound->setFrame(frame);
    d->notFoundLabel->setFrame(QRectF(0, kNotFoundLabelY, frame.width(), kNotFoundLabelHeight));
    notFound->show();
    notFound->raise();
}

void SearchTransactionViewController::showEvent(QShowEvent* event)
{
    UIBaseViewController::showEvent(event);
    if (d->transactionLogic)
        d->transactionLogic->setDelegate(this);
    if (d->searchBar)
        d->searchBar->setFocus(Qt::OtherFocusReason);
}

void SearchTransactionViewController::hideEvent(QHideEvent* event)
{
    // A minimised window hides the screen without closing it; a search answering meanwhile
    // must still arrive.
    if (!event->spontaneous())
        stopBeingDelegate();
    UIBaseViewController::hideEvent(event);
}

void SearchTransactionViewController::stopBeingDelegate()
{
    if (d->transactionLogic && d->transactionLogic->delegate() == this)
        d->transactionLogic->setDelegate(nullptr);
}

// ---- Searching ------------------------------------------------------------------------------

void SearchTransactionViewController::searchBarSearchButtonClicked()
{
    if (d->changingTransaction || d->closed || !d->transactionLogic || !d->searchBar)
        return;
    const QString text = d->searchBar->text();
    // The logic answers nothing for an empty text; there is nothing to wait for.
    if (text.isEmpty())
        return;
    const quint64 token = ++d->searchToken;
    // A search over a running one replaces it, and its guard with it. The old guard goes
    // first: dropping it after the new one was made would clear the new one's wait cursor.
    d->suspension.reset();
    d->suspension = std::make_unique<InputSuspension>(
        QList<QPointer<QWidget>>{d->resultsTable.data(), d->notFoundView.data()});
    d->transactionLogic->searchTransactions(text);
    // A search that fails gives no answer either. The queue runs one search at a time, so its
    // next task runs once this search is over; its answer, when there was one, reached the
    // main thread before this note does.
    const QPointer<SearchTransactionViewController> self(this);
    d->transactionLogic->searchTransactionQueue().async([self, token] {
        onMain([self, token] {
            if (self)
                self->searchSettled(token);
        });
    });
}

void SearchTransactionViewController::searchCompleted(const QList<TransactionPtr>& transactions)
{
    d->results = transactions;
    d->notFound = transactions.isEmpty();
    setSearchResultsTableViewBeauty();
    if (d->resultsTable)
        d->resultsTable->reloadData();
    updateNotFoundView();
    liftInputSuspension();
}

void SearchTransactionViewController::searchSettled(quint64 token)
{
    if (d->suspension && token == d->searchToken)
        liftInputSuspension();
}

void SearchTransactionViewController::liftInputSuspension()
{
    d->suspension.reset();
}

void SearchTransactionViewController::searchBarTextChanged(const QString& text)
{
    if (!text.isEmpty())
        return;
    // An emptied field hides the results: a search still running for the old text is over.
    if (d->suspension && d->transactionLogic)
        d->transactionLogic->cancelSearch();
    liftInputSuspension();
    d->results.clear();
    d->notFound = false;
    if (d->resultsTable)
        d->resultsTable->reloadData();
    updateNotFoundView();
}

void SearchTransactionViewController::searchBarCancelButtonClicked()
{
    if (d->transactionLogic)
        d->transactionLogic->cancelSearch();
    liftInputSuspension();
    closeButtonClick();
}

void SearchTransactionViewController::closeButtonClick()
{
    if (d->closed)
        return;
    d->closed = true;
    if (d->transactionLogic) {
        if (d->suspension)
            d->transactionLogic->cancelSearch();
        stopBeingDelegate();
        d->transactionLogic->removeTarget(this);
    }
    liftInputSuspension();
    ModalPresenter::current()->dismissModal(this, true);
}

void SearchTransactionViewController::clearLogic()
{
    // The profile is closing: nothing of it may outlive it through this screen.
    liftInputSuspension();
    stopBeingDelegate();
    d->results.clear();
    if (d->resultsTable)
        d->resultsTable->reloadData();
    d->transactionLogic.reset();
}

// ---- Keyboard -------------------------------------------------------------------------------

bool SearchTransactionViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == d->searchBar) {
        if (event->type() == QEvent::FocusIn) {
            d->keyboardHide = false;
        } else if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (isUserFocusMove(reason)) {
                d->keyboardHide = true;
            } else if (!d->refocusPending) {
                d->focusAfterLoss = QApplication::focusWidget();
                d->refocusPending = true;
                QTimer::singleShot(kRefocusDelayMs, this,
                                   &SearchTransactionViewController::searchBarEditing);
            }
        }
    }
    return UIBaseViewController::eventFilter(watched, event);
}

void SearchTransactionViewController::searchBarEditing()
{
    d->refocusPending = false;
    QLineEdit* field = d->searchBar;
    if (field == nullptr || d->keyboardHide || d->closed || field->hasFocus() ||
        !field->isVisible() || !field->isEnabled())
        return;
    if (QApplication::focusWidget() != d->focusAfterLoss.data())
        return;
    field->setFocus(Qt::OtherFocusReason);
}

// ---- Results --------------------------------------------------------------------------------

int SearchTransactionViewController::numberOfRowsInSection(UIBaseTableView*, int section)
{
    return section == 0 ? int(d->results.size()) : 0;
}

UIBaseTableViewCell*
SearchTransactionViewController::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                       const IndexPath& indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= d->results.size())
        return nullptr;
    const QString identifier(BillTableViewCell::kReuseIdentifier);
    auto* cell =
        qobject_cast<BillTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(identifier));
    if (cell == nullptr) {
        cell = new BillTableViewCell(identifier);
        // The only planned rows here are payments this screen took back itself, and the take
        // back already put them in the overdue list; a look-up would only report a change
        // and search them away.
        cell->setRecalculateOverdueTransactionsIfNeed(false);
        BillMainderCheckButton* check = cell->registerCheckButton();
        if (check != nullptr) {
            connect(check, &QAbstractButton::clicked, this,
                    [this, button = QPointer<BillMainderCheckButton>(check)] {
                        if (button)
                            checkButtonClick(button);
                    });
        }
    }
    cell->setItem(keyedobject::toVariant(d->results.at(indexPath.row)));
    return cell;
}

double SearchTransactionViewController::heightForRowAtIndexPath(UIBaseTableView*, const IndexPath&)
{
    return BillTableViewCell::kRowHeight;
}

void SearchTransactionViewController::didSelectRowAtIndexPath(UIBaseTableView* tableView,
                                                              const IndexPath& indexPath)
{
    if (UIBaseTableViewCell* cell =
            tableView ? tableView->cellForRowAtIndexPath(indexPath) : nullptr)
        cell->setSelected(false, true);
    if (indexPath.row >= 0 && indexPath.row < d->results.size())
        showTransaction(d->results.at(indexPath.row));
}

void SearchTransactionViewController::accessoryButtonTappedForRowWithIndexPath(
    UIBaseTableView* tableView, const IndexPath& indexPath)
{
    didSelectRowAtIndexPath(tableView, indexPath);
}

void SearchTransactionViewController::checkButtonClick(BillMainderCheckButton* button)
{
    TransactionLogic* logic = d->transactionLogic.get();
    const TransactionPtr transaction = button ? button->item() : nullptr;
    if (logic == nullptr || !transaction)
        return;

    TransactionPtr answer;
    d->changingTransaction = true;
    const qint32 classType = transaction->transactionClassType();
    if (classType == Transaction::Planned || classType == Transaction::Automatic) {
        Analytics::instance().logEvent(QString(kConductEvent));
        // Stored or not, the object shows what is true afterwards: paid, or the occurrence
        // it was.
        (void)logic->conductTransaction(transaction);
        answer = transaction;
    } else {
        Analytics::instance().logEvent(QString(kRollbackEvent));
        // Null when nothing was stored: the payment is still there, so its row stays, and
        // shows it paid again even where the take-back gave up before it reread the object.
        answer = logic->rollbackTransaction(transaction);
        if (!answer)
            transaction->setTransactionClassType(classType);
    }
    d->changingTransaction = false;

    const qsizetype index = d->results.indexOf(transaction);
    if (index >= 0 && answer)
        d->results[index] = answer;
    if (d->resultsTable)
        d->resultsTable->reloadData();
}

void SearchTransactionViewController::showTransaction(const TransactionPtr& transaction)
{
    TransactionLogic* logic = d->transactionLogic.get();
    if (logic == nullptr || !transaction)
        return;
    TransactionPtr item = transaction;
    // With a report of changes still pending the row may show a transaction that is gone.
    if (logic->waitPerform()) {
        item = logic->existTransactionByTransaction(transaction);
        if (!item) {
            logic->perform();
            return;
        }
    }
    TransactionEditorRequest request;
    request.item = item;
    request.isEditing = true;
    request.showClassTypeSegment = true;
    QWidget* stack = navigationController();
    request.presenting = stack ? stack : static_cast<QWidget*>(this);
    request.animated = false;
    presentTransactionEditor(request);
}

} // namespace dorvask
