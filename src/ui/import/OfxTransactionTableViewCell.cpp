/*
 * Shows a statement line as a bill row with a tick box at its left end and a stamp laid over it.
 * The line's transaction goes to the base row first, and showLine() then writes the line's own
 * title, amount, colours, tick and stamp over what the base has set. A layout pass ends with the
 * same call, because the title depends on the label's width. The line is shared, not copied, so a
 * change made to it elsewhere appears at the next showLine().
 */
#include "ui/import/OfxTransactionTableViewCell.h"

#include "foundation/KeyedObject.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "model/OfxTransaction.h"
#include "model/ProfileServices.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "ui/kit/PrintView.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UIRoundCheckButton.h"
#include "ui/kit/UIThemeButton.h"
#include "ui/transactions/BillMainderCheckButton.h"

#include <algorithm>

namespace dorvask {

// Half transparent, so the texts under the stamp can still be read.
const QColor OfxTransactionTableViewCell::kImportedStampColor =
    QColor::fromRgbF(0.082F, 0.408F, 0.016F, 0.5F);
const QColor OfxTransactionTableViewCell::kConfirmedStampColor =
    QColor::fromRgbF(0.196F, 0.31F, 0.522F, 1.0F);

namespace {

// Holds until the first layout pass, which works out the stamp's frame from the row's size.
const QRectF kStatementStampFrame(45, 46, 200, 12);
// Red for what the user still has to choose.
const QColor kStatementMissingColor(Qt::red);

qint32 statementTypeOf(const Transaction& t)
{
    const std::shared_ptr<TransactionType> type = t.transactionType();
    return type ? type->identifier() : -1;
}

// Sets the flag when the account is missing but does not reset it, so the caller has to start it
// at false, as titleFor() does. A null flag is allowed.
QString accountNameOr(const std::shared_ptr<Balance>& account, const char* missingKey,
                      bool* missing)
{
    if (account)
        return account->name();
    if (missing)
        *missing = true;
    return Strings::text(missingKey);
}

} // namespace

OfxTransactionTableViewCell::OfxTransactionTableViewCell(const QString& reuseIdentifier,
                                                         QWidget* parent)
    : BillTableViewCell(reuseIdentifier, parent)
{
    // A statement line is not stored yet, so it has no bill state to recompute.
    setRecalculateOverdueTransactionsIfNeed(false);
    if (UIThemeButton* accessory = accessoryButton())
        accessory->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_checkButton =
        new UIRoundCheckButton(QRectF(0, 0, kCheckButtonSide, kCheckButtonSide), contentView());
    m_checkButton->setObjectName(QStringLiteral("checkButton"));
    m_printView = new PrintView(kStatementStampFrame, contentView());
    m_printView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_printView->hide();
}

OfxTransactionTableViewCell::~OfxTransactionTableViewCell() = default;

void OfxTransactionTableViewCell::setItem(const QVariant& item)
{
    // The exact type is compared as well, so a variant that merely converts to a statement line
    // goes to the base row unchanged.
    if (item.canConvert<std::shared_ptr<OfxTransaction>>() &&
        item.metaType() == QMetaType::fromType<std::shared_ptr<OfxTransaction>>()) {
        setLine(item.value<std::shared_ptr<OfxTransaction>>());
        return;
    }
    BillTableViewCell::setItem(item);
    showLine();
}

void OfxTransactionTableViewCell::setLine(const std::shared_ptr<OfxTransaction>& line)
{
    m_line = line;
    const std::shared_ptr<Transaction> t = line ? line->transaction() : nullptr;
    BillTableViewCell::setItem(t ? keyedobject::toVariant(t) : QVariant());
    showLine();
}

std::shared_ptr<OfxTransaction> OfxTransactionTableViewCell::line() const
{
    return m_line;
}

UIRoundCheckButton* OfxTransactionTableViewCell::checkButton() const
{
    return m_checkButton;
}

PrintView* OfxTransactionTableViewCell::printView() const
{
    return m_printView;
}

bool OfxTransactionTableViewCell::showDuplicateWarning() const
{
    return m_showDuplicateWarning;
}

void OfxTransactionTableViewCell::setShowDuplicateWarning(bool show)
{
    m_showDuplicateWarning = show;
    showLine();
}

QColor OfxTransactionTableViewCell::sumColor(const OfxTransaction& line)
{
    const std::shared_ptr<Transaction> t = line.transaction();
    return TransactionTableViewCell::sumColor(t ? statementTypeOf(*t) : -1, line.sum());
}

// Names the other side of the line, or tells what is still to be chosen and sets the flag. A
// transfer depends on its direction: for one from Cash to Card, an incoming line is titled Cash
// and an outgoing line Card. currencySymbolFor() takes the opposite account, so the incoming
// amount carries Card's currency and the outgoing one Cash's.
QString OfxTransactionTableViewCell::titleFor(const OfxTransaction& line, double width,
                                              const QFont& font, bool* missing)
{
    if (missing)
        *missing = false;
    const std::shared_ptr<Transaction> t = line.transaction();
    if (!t)
        return {};
    switch (statementTypeOf(*t)) {
    case TransactionType::Transfer:
        return line.income()
                   ? accountNameOr(t->cashFlow(), "OfxNoCashFlowTitleCell", missing)
                   : accountNameOr(t->secondCashFlow(), "OfxNoSecondCashFlowTitle", missing);
    case TransactionType::AssetPurchase:
    case TransactionType::AssetSale:
        return accountNameOr(t->assets(), "OfxNoAssetsTitle", missing);
    case TransactionType::Borrowing:
    case TransactionType::Repayment:
        return accountNameOr(t->liabilities(), "OfxNoLiabilitiesTitle", missing);
    case TransactionType::Expense:
    case TransactionType::Income:
        return t->titleStringForWidth(width, font);
    default:
        // An opening balance or an adjustment has no counterpart to name.
        return {};
    }
}

// Falls back step by step: the second account for an incoming transfer, then the first account,
// then the profile's default currency, then an empty string. An incoming transfer whose second
// account is not chosen yet thus shows the first account's symbol.
QString OfxTransactionTableViewCell::currencySymbolFor(const OfxTransaction& line)
{
    const std::shared_ptr<Transaction> t = line.transaction();
    if (t && statementTypeOf(*t) == TransactionType::Transfer && line.income()) {
        if (const std::shared_ptr<Balance> second = t->secondCashFlow())
            return second->currencySymbol();
    }
    if (t) {
        if (const std::shared_ptr<Balance> first = t->cashFlow())
            return first->currencySymbol();
    }
    if (const std::shared_ptr<ProfileServices> services = ProfileServices::current()) {
        if (const std::shared_ptr<Currency> currency = services->defaultCurrency())
            return currency->symbol();
    }
    return {};
}

void OfxTransactionTableViewCell::showLine()
{
    // The base row's own check pays bills; a statement line has the tick box instead.
    registerCheckButton()->hide();
    if (!m_line) {
        m_checkButton->setChecked(false);
        m_printView->hide();
        return;
    }
    bool missing = false;
    titleLabel()->setText(titleFor(*m_line, titleLabel()->width(), titleLabel()->font(), &missing));
    titleLabel()->setTextColor(missing ? kStatementMissingColor
                                       : UIConfiguration::systemBlackColor());
    sumLabel()->setText(
        RoundingMethods::bankingRoundingString(m_line->sum(), currencySymbolFor(*m_line)));
    sumLabel()->setTextColor(sumColor(*m_line));

    m_checkButton->setChecked(m_line->selected());
    // A repeated line offers no tick box, though its selected state is still carried over above.
    m_checkButton->setHidden(m_line->repeated());

    // The order of the three blocks sets the priority, as a later one overwrites an earlier one. A
    // repeated line with a confirmation shows the confirmation text while duplicate warnings are
    // on, and the red error title while they are off. When none applies the text stays empty and
    // the stamp is hidden.
    QString stamp;
    QColor stampColor;
    if (m_line->imported() && !m_line->repeated()) {
        stamp = Strings::text("OfxImported");
        stampColor = kImportedStampColor;
    }
    if (m_line->repeated()) {
        stamp = Strings::text("ErrorDialogTitle");
        stampColor = Qt::red;
    }
    if (m_line->hasConfirmation() && m_showDuplicateWarning) {
        stamp = m_line->confirmationText();
        stampColor = m_line->correctDuplicate() ? kConfirmedStampColor : QColor(Qt::red);
    }
    m_printView->setPrintText(stamp);
    m_printView->setPrintColor(stampColor);
    m_printView->setHidden(stamp.isEmpty());
    m_printView->update();
    setSectionType(BillMainderCheckButton::kSectionRegistered);
}

void OfxTransactionTableViewCell::layoutSubviews()
{
    // The base pass has to come first: the shifts below are added to the frames it sets, and
    // without it each pass would push the views further right.
    BillTableViewCell::layoutSubviews();
    const QRectF content = contentView()->rect();
    m_checkButton->setFrame(QRectF(0, 0, kCheckButtonSide, content.height()));
    // The tick box takes the row's left end: the category's picture and everything right of it
    // move over by its width, so that neither is drawn over the other at any width.
    for (QWidget* view :
         {static_cast<QWidget*>(imageButton()), static_cast<QWidget*>(cashFlowImage())}) {
        const QRect frame = view->geometry();
        view->setGeometry(frame.translated(int(kCheckButtonSide), 0));
    }
    // The labels move right but give up the same width, so their right edges stay put. Were the
    // tick box 40 wide, a label at x 60 with width 100 would go to x 100 with width 60, still
    // ending at 160.
    for (UILabel* label : {titleLabel(), sumLabel(), otherLabel(), cashFlowLabel()}) {
        const QRectF frame = label->geometry();
        label->setFrame(QRectF(frame.x() + kCheckButtonSide, frame.y(),
                               std::max(0.0, frame.width() - kCheckButtonSide), frame.height()));
    }
    // In a row 320 wide and 50 high the stamp starts at 320 / 4 + 5 = 85 and is 235 wide and 43
    // high.
    const double stampX = content.width() / 4 + 5;
    m_printView->setFrame(QRectF(stampX, 0, std::max(0.0, content.width() - stampX),
                                 std::max(0.0, content.height() - 7)));
    // The stamp goes above the labels and the tick box above the stamp, so the order of these two
    // calls matters.
    m_printView->raise();
    m_checkButton->raise();
    showLine();
}

} // namespace dorvask
