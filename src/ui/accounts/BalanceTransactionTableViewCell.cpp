/*
 * Shows one transaction as a row of columns: an optional check box, the title with its details,
 * the date, the amount and an optional running balance. setItem() stores the transaction and the
 * list type, fills the labels and decides on the icon and the balance column; layoutSubviews()
 * then turns the column shares from TransactionsListHeader into frames. The details depend on the
 * width they get, so they are filled once with the old width and again during layout. The list
 * type, passed in as a number, decides between the one-line and the stacked form.
 */
#include "ui/accounts/BalanceTransactionTableViewCell.h"

#include "foundation/Formatters.h"
#include "foundation/KeyedObject.h"
#include "foundation/RoundingMethods.h"
#include "foundation/StringHelpers.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Currency.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "ui/accounts/TransactionsListHeader.h"
#include "ui/kit/KitImages.h"
#include "ui/kit/UICheckButton.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UIImageView.h"
#include "ui/kit/UILabel.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace dorvask {

namespace {

constexpr double kGap = 5;
constexpr double kDelimiterWidth = 2;
constexpr double kCheckBoxSide = 37;
// Callers pass these numbers to setItem() as the list type, so they have to match the values used
// there. kLastImported selects the icon and the stacked text, kAccount and kDuplicates the running
// balance.
constexpr int kLastImported = 9;
constexpr int kAccount = 8;
constexpr int kDuplicates = 10;

double whole(double value)
{
    return std::round(value);
}

QString currencySymbolOf(const std::shared_ptr<Balance>& balance)
{
    if (!balance)
        return {};
    const std::shared_ptr<Currency> currency = balance->currency();
    return currency ? currency->symbol() : QString();
}

} // namespace

// A deep green: the row pictures are a warm beige that swallows a brighter one.
QColor BalanceTransactionTableViewCell::greenColor()
{
    return QColor(0, 80, 0);
}

QColor BalanceTransactionTableViewCell::blueColor()
{
    return QColor(0, 0, 123);
}

QColor BalanceTransactionTableViewCell::redColor()
{
    return QColor(150, 0, 0);
}

BalanceTransactionTableViewCell::BalanceTransactionTableViewCell(const QString& reuseIdentifier,
                                                                 QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    QWidget* content = contentView();
    m_isClearButton = new UICheckButton(QRectF(), content);
    m_isClearButton->setBackColor(QColor(249, 237, 197));
    m_isClearButton->setCheckLineWidth(2);

    const QFont bold = UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize);
    auto label = [content](const QFont& font, Qt::Alignment alignment) {
        auto* made = new UILabel(content);
        made->setBackgroundColor(Qt::transparent);
        made->setFont(font);
        made->setAlignment(alignment);
        return made;
    };
    m_objectLabel = label(bold, Qt::AlignLeft | Qt::AlignVCenter);
    m_descriptionLabel = label(UIConfiguration::systemFontOfSize(UIConfiguration::kSystemFontSize),
                               Qt::AlignLeft | Qt::AlignVCenter);
    m_sumLabel = label(bold, Qt::AlignRight | Qt::AlignVCenter);
    m_dateLabel = label(UIConfiguration::boldSystemFontOfSize(15), Qt::AlignCenter);
    m_dateLabel->setTextColor(QColor::fromRgbF(0.196f, 0.31f, 0.522f));
    m_balanceLabel =
        label(UIConfiguration::boldSystemFontOfSize(15), Qt::AlignRight | Qt::AlignVCenter);

    setSelectionStyle(SelectionStyle::Blue);

    m_afterObject = makeDelimiter();
    m_afterDate = makeDelimiter();
    m_afterSum = makeDelimiter();
    m_afterReconcile = makeDelimiter();

    m_imageButton = new UIImageButton(QRectF(), content);
    m_imageButton->setShowBackground(false);
    m_imageButton->setResizeImage(true);
    m_imageButton->hide();
    connect(m_imageButton, &QAbstractButton::clicked, this, [this] { emit categoryTap(this); });

    // These calls come last because they touch the balance label, the check box and two of the
    // delimiters, which have to exist by then. They give a new row its plain state, without check
    // box or balance.
    setShowBalance(false);
    setShowReconcile(false);
}

BalanceTransactionTableViewCell::~BalanceTransactionTableViewCell() = default;

UIImageView* BalanceTransactionTableViewCell::makeDelimiter()
{
    auto* view = new UIImageView(contentView());
    view->setImage(TransactionsListHeader::picture(QStringLiteral("IPad_balance_delimeter_cell")));
    return view;
}

bool BalanceTransactionTableViewCell::isSystemType() const
{
    const auto type = m_transaction ? m_transaction->transactionType() : nullptr;
    return type && type->isSystemTransactionType();
}

// Made for reused rows: for a transaction it sets or resets the icon, the question mark and the
// balance column, whatever the row showed before. The reconcile option is left as the owner set
// it. balance may be null; the amount then takes its currency from the transaction's cashFlow().
void BalanceTransactionTableViewCell::setItem(const std::shared_ptr<Transaction>& transaction,
                                              const std::shared_ptr<Balance>& balance, int type)
{
    m_transaction = transaction;
    m_type = type;
    UIBaseTableViewCell::setItem(keyedobject::toVariant(transaction));
    if (!transaction) {
        m_objectLabel->clear();
        m_descriptionLabel->clear();
        m_dateLabel->clear();
        m_sumLabel->clear();
        m_balanceLabel->clear();
        m_imageButton->setImage(QPixmap());
        m_imageButton->hide();
        setNeedsLayout();
        return;
    }

    const auto transactionType = transaction->transactionType();
    const qint32 identifier = transactionType ? transactionType->identifier() : -1;
    if (type == kLastImported) {
        const auto category = transaction->category();
        const QImage image = category ? category->image() : QImage();
        m_imageButton->setDrawQuestion(image.isNull());
        QPixmap picture = QPixmap::fromImage(image);
        if (picture.isNull()) {
            // The question mark is drawn over an empty picture, which still holds the icon's place.
            picture = KitImages::hasImage(QStringLiteral("empty"))
                          ? KitImages::imageNamed(QStringLiteral("empty"))
                          : QPixmap(1, 1);
            if (!KitImages::hasImage(QStringLiteral("empty")))
                picture.fill(Qt::transparent);
        }
        m_imageButton->setImage(picture);
    } else {
        m_imageButton->setDrawQuestion(false);
        m_imageButton->setImage(QPixmap());
    }
    // In a last-imported list a transfer or a system transaction hides the icon but keeps its
    // picture, so layoutSubviews() still shifts the text and the titles line up with those of rows
    // that show one.
    m_imageButton->setVisible(type == kLastImported && identifier != TransactionType::Transfer &&
                              !isSystemType());

    const QString symbol = currencySymbolOf(balance ? balance : transaction->cashFlow());
    m_sumLabel->setText(
        RoundingMethods::bankingRoundingString(transaction->sumShowBalance(balance), symbol));

    setTransactionTitle();

    const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    m_dateLabel->setText(
        formatters ? formatters->shortDateString(transaction->date())
                   : QLocale().toString(transaction->date().date(), QLocale::ShortFormat));

    // Switched off first and on again only for the list types with a running balance, since a
    // reused row may still have the column on. A value set by an owner therefore lasts only until
    // the next transaction.
    setShowBalance(false);
    m_isClearButton->setChecked(transaction->isCleared());
    m_isClearButton->setItem(keyedobject::toVariant(transaction));
    // Only the box disappears for a system transaction. m_showReconcile is unchanged, so the
    // column keeps its width and delimiter and stays in line with the other rows.
    m_isClearButton->setHidden(!m_showReconcile || isSystemType());

    if (type == kAccount || type == kDuplicates) {
        setShowBalance(true);
        m_balanceLabel->setText(transaction->calculateBalance()
                                    ? RoundingMethods::bankingRoundingString(
                                          transaction->balance(), currencySymbolOf(balance))
                                    : QStringLiteral("-"));
    }
    setNeedsLayout();
}

std::shared_ptr<Transaction> BalanceTransactionTableViewCell::transaction() const
{
    return m_transaction;
}

int BalanceTransactionTableViewCell::type() const
{
    return m_type;
}

bool BalanceTransactionTableViewCell::showBalance() const
{
    return m_showBalance;
}

void BalanceTransactionTableViewCell::setShowBalance(bool showBalance)
{
    m_showBalance = showBalance;
    m_balanceLabel->setHidden(!showBalance);
    m_afterSum->setHidden(!showBalance);
    setNeedsLayout();
}

bool BalanceTransactionTableViewCell::showReconcile() const
{
    return m_showReconcile;
}

void BalanceTransactionTableViewCell::setShowReconcile(bool showReconcile)
{
    m_showReconcile = showReconcile;
    m_isClearButton->setHidden(!showReconcile || isSystemType());
    m_afterReconcile->setHidden(!showReconcile);
    setNeedsLayout();
}

QColor BalanceTransactionTableViewCell::sumColor() const
{
    return m_sumLabel->textColor();
}

void BalanceTransactionTableViewCell::setSumColor(const QColor& color)
{
    m_sumLabel->setTextColor(color);
}

void BalanceTransactionTableViewCell::setShowingDeleteConfirmation(bool showing)
{
    if (m_showingDeleteConfirmation == showing)
        return;
    m_showingDeleteConfirmation = showing;
    setNeedsLayout();
}

// Tests the picture, not the button's visibility, so a last-imported transfer with a hidden icon
// still yields the place reserved for it. The rectangle is in the content view's coordinates.
QRectF BalanceTransactionTableViewCell::categoryRect() const
{
    return m_imageButton->image().isNull() ? QRectF() : m_imageButton->frame();
}

// The amount's colour is decided here in two stages: first by the transaction type, then by the
// planned or automatic kind, which overrides it. Without a transaction the colour stays as it was.
void BalanceTransactionTableViewCell::setTransactionTitle()
{
    fillTitleAndDetails(m_descriptionLabel->width());
    if (!m_transaction)
        return;
    const auto type = m_transaction->transactionType();
    QColor color = blueColor();
    switch (type ? type->identifier() : -1) {
    case TransactionType::Income:
    case TransactionType::AssetSale:
    case TransactionType::Borrowing:
        color = greenColor();
        break;
    case TransactionType::BalanceAdjustment:
        // An adjustment can go either way, so its sign decides; zero counts as green.
        color = m_transaction->sum() >= 0 ? greenColor() : redColor();
        break;
    case TransactionType::Expense:
    case TransactionType::AssetPurchase:
    case TransactionType::Repayment:
        color = redColor();
        break;
    default:
        break;
    }
    const qint32 kind = m_transaction->transactionClassType();
    if (kind == Transaction::Planned || kind == Transaction::Automatic)
        color = UIConfiguration::modalDarkBraunColor();
    setSumColor(color);
}

// With a title in a one-line list the details are cut to detailsWidth. Otherwise they are set
// whole, and in a last-imported row without a title they may wrap, since they then have the full
// text height to themselves.
void BalanceTransactionTableViewCell::fillTitleAndDetails(double detailsWidth)
{
    if (!m_transaction) {
        m_objectLabel->clear();
        m_descriptionLabel->clear();
        return;
    }
    const QString title = m_transaction->titleStringForBalance();
    m_objectLabel->setText(title);
    // layoutSubviews() reads this hidden flag to size the title and, for last-imported rows, to
    // choose the arrangement, so this function has to run before those tests.
    m_objectLabel->setHidden(title.isEmpty());
    const bool twoLines = m_type == kLastImported && title.isEmpty();
    const QString details = m_transaction->descriptionStringForTitle();
    if (!title.isEmpty() && m_type != kLastImported && !details.isEmpty()) {
        m_descriptionLabel->setText(stringhelpers::stringWithDescription(
            QString(), details, m_descriptionLabel->font(), std::max(0.0, detailsWidth)));
    } else {
        m_descriptionLabel->setText(details);
    }
    m_descriptionLabel->setWordWrap(twoLines);
}

// Works from left to right, each column starting from the right edge of the delimiter before it,
// so the order of the blocks matters. The numbers in the comments below assume a row 700 wide and
// 44 high.
void BalanceTransactionTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    // The widths come from the background, not the content view, so the columns stay put when a
    // delete button narrows the content.
    const QRectF background = backgroundView()->frame();
    const double w = std::floor(background.width());
    const double h = std::floor(background.height());
    const auto shares = TransactionsListHeader::columnShares(m_showBalance, m_showReconcile);
    const QFontMetricsF metrics(m_dateLabel->font());
    const double lineHeight = whole(metrics.ascent() + metrics.descent());
    const double lineY = whole((h - lineHeight) / 2);

    QRectF reconcileDelimiter;
    if (shares.reconcile > 0) {
        // With a share of 0.1 the column is 70 wide: the box is indented by (70 - 2 - 37) / 2 =
        // 15.5 from the left and by floor((44 - 37) / 2) = 3 from the top, and the delimiter
        // covers 69 to 71.
        const double column = std::floor(w * shares.reconcile);
        m_isClearButton->setFrame(QRectF(0, 0, whole(w * shares.reconcile), h));
        m_isClearButton->setButtonIndentY(std::floor((h - kCheckBoxSide) / 2));
        m_isClearButton->setButtonIndentX((column - 2 - kCheckBoxSide) * 0.5);
        reconcileDelimiter = QRectF(m_isClearButton->frame().right() - 1, 0, kDelimiterWidth, h);
    } else {
        m_isClearButton->setFrame(QRectF());
        reconcileDelimiter = QRectF();
    }
    m_afterReconcile->setFrame(reconcileDelimiter);
    // A null rectangle has its right edge at 0, so without the check box column the text starts at
    // 5; with the delimiter ending at 71 it starts at 76.
    const double objectLeft = reconcileDelimiter.right() + kGap;

    // The 10 taken off is one kGap on either side. Without a check box column, a share of 0.4
    // gives 280 - 10 = 270 for the text, which runs from 5 to 275, and the delimiter covers 279 to
    // 281, centred on the column's edge at 280.
    const double objectWidth = whole(w * shares.object - 10);
    m_afterObject->setFrame(QRectF(objectLeft + objectWidth + kGap - 1, 0, kDelimiterWidth, h));

    double iconShift = 0;
    if (!m_imageButton->image().isNull()) {
        // At a height of 44 the icon is 34 square and covers 5 to 39. The shift of 39 moves a
        // title that would start at 5 to 44, which is 5 clear of the icon.
        const double side = std::floor(h - 10);
        m_imageButton->setFrame(QRectF(5, 5, side, side));
        iconShift = std::floor(side + 5);
    } else {
        m_imageButton->setFrame(QRectF());
    }

    // Set the texts again so that the details are cut for the final width.
    const double titleLeft = objectLeft + iconShift;
    const double titleTextWidth =
        m_objectLabel->isHidden()
            ? 0
            : std::min(std::ceil(QFontMetricsF(m_objectLabel->font())
                                     .horizontalAdvance(m_transaction
                                                            ? m_transaction->titleStringForBalance()
                                                            : QString())),
                       objectWidth - iconShift);
    // Without a check box column or an icon, a title 100 wide leaves 279 - 0 - 5 - 100 = 174, so
    // the details run from 105 to the delimiter at 279.
    const double inlineDetailsWidth =
        m_afterObject->frame().x() - reconcileDelimiter.x() - kGap - titleTextWidth - iconShift;
    if (m_type == kLastImported) {
        // In the stacked form the details have a line of their own, so they get the full width
        // beside the icon, not what the title leaves over.
        fillTitleAndDetails(objectWidth - iconShift);
        if (!m_objectLabel->isHidden()) {
            const double textHeight = std::ceil(QFontMetricsF(m_objectLabel->font()).height());
            m_objectLabel->setFrame(QRectF(titleLeft, 3, titleTextWidth, textHeight));
            m_descriptionLabel->setFrame(
                QRectF(titleLeft, 3 + textHeight, objectWidth - iconShift, textHeight));
        } else {
            const QRectF icon = m_imageButton->frame();
            m_descriptionLabel->setFrame(QRectF(titleLeft, icon.isNull() ? 5 : icon.y(),
                                                objectWidth - iconShift,
                                                icon.isNull() ? h - 10 : icon.height()));
        }
    } else {
        fillTitleAndDetails(inlineDetailsWidth);
        m_objectLabel->setFrame(QRectF(titleLeft, lineY, titleTextWidth, lineHeight));
        m_descriptionLabel->setFrame(QRectF(titleLeft + titleTextWidth, lineY,
                                            std::max(0.0, inlineDetailsWidth), lineHeight));
    }

    const double dateLeft = m_afterObject->frame().right() + kGap;
    m_dateLabel->setFrame(QRectF(dateLeft, lineY, whole(w * shares.date - 10), lineHeight));
    m_afterDate->setFrame(QRectF(m_dateLabel->frame().right() + kGap - 1, 0, kDelimiterWidth, h));

    const double sumLeft = m_afterDate->frame().right() + kGap;
    // The text ends 3 earlier and the delimiter below gets the 3 back, so the figures stand clear
    // of it without moving the column's edge.
    m_sumLabel->setFrame(QRectF(sumLeft, lineY, whole(w * shares.amount - 10 - 3), lineHeight));
    m_afterSum->setFrame(QRectF(m_sumLabel->frame().right() + kGap - 1 + 3, 0, kDelimiterWidth, h));

    if (shares.balance > 0) {
        m_balanceLabel->setFrame(QRectF(m_afterSum->frame().right() + kGap, lineY,
                                        whole(w * shares.balance - 10), lineHeight));
    } else {
        m_balanceLabel->setFrame(QRectF());
    }

    // A swipe's delete button narrows the content: the rightmost value gives way to it.
    const bool narrowed =
        m_showingDeleteConfirmation || contentView()->width() < background.width();
    // With a balance column the balance makes way and the amount stays; otherwise the amount is
    // rightmost and goes itself. The flags are written on each pass, so the hidden value returns
    // once the content is wide again.
    if (m_showBalance) {
        m_balanceLabel->setHidden(narrowed);
        m_sumLabel->setHidden(false);
    } else {
        m_sumLabel->setHidden(narrowed);
    }
}

UICheckButton* BalanceTransactionTableViewCell::isClearButton() const
{
    return m_isClearButton;
}

UIImageButton* BalanceTransactionTableViewCell::imageButton() const
{
    return m_imageButton;
}

UILabel* BalanceTransactionTableViewCell::objectLabel() const
{
    return m_objectLabel;
}

UILabel* BalanceTransactionTableViewCell::descriptionLabel() const
{
    return m_descriptionLabel;
}

UILabel* BalanceTransactionTableViewCell::dateLabel() const
{
    return m_dateLabel;
}

UILabel* BalanceTransactionTableViewCell::sumLabel() const
{
    return m_sumLabel;
}

UILabel* BalanceTransactionTableViewCell::balanceLabel() const
{
    return m_balanceLabel;
}

UIImageView* BalanceTransactionTableViewCell::cellDelimiterImageViewAfterObject() const
{
    return m_afterObject;
}

UIImageView* BalanceTransactionTableViewCell::cellDelimiterImageViewAfterDate() const
{
    return m_afterDate;
}

UIImageView* BalanceTransactionTableViewCell::cellDelimiterImageViewAfterSum() const
{
    return m_afterSum;
}

UIImageView* BalanceTransactionTableViewCell::cellDelimiterImageViewAfterReconcile() const
{
    return m_afterReconcile;
}

} // namespace dorvask
