/*
 * Shows one transaction as a table row: a picture, a title, a coloured sum and a line with date
 * and type. setItem() stores the value in the base cell, reads it back through transaction() and
 * fills the labels from it. layoutSubviews() places the parts and then calls setItem() again,
 * because the title text depends on the label's final width.
 */
#include "ui/transactions/TransactionTableViewCell.h"

#include "foundation/Formatters.h"
#include "foundation/KeyedObject.h"
#include "foundation/RoundingMethods.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "model/ProfileServices.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "ui/kit/UIConfiguration.h"
#include "ui/kit/UIImageButton.h"
#include "ui/kit/UILabel.h"

#include <QLocale>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace dorvask {

// Deep enough to read on the beige row pictures.
const QColor TransactionTableViewCell::kIncomeColor = QColor::fromRgbF(0, 80.0 / 255, 0);
// The 255 is divided into a floating-point number on purpose: 150.0 / 255 is about 0.59, while the
// integer division 150 / 255 would give 0 and turn the colour black.
const QColor TransactionTableViewCell::kExpenseColor = QColor::fromRgbF(150.0 / 255, 0, 0);
const QColor TransactionTableViewCell::kNeutralColor = QColor::fromRgbF(0, 0, 123.0 / 255);
const QColor TransactionTableViewCell::kOtherLineColor = QColor::fromRgb(42, 68, 120);

namespace {

UILabel* makeLabel(QWidget* parent, const QFont& font)
{
    auto* label = new UILabel(parent);
    label->setBackgroundColor(Qt::transparent);
    label->setFont(font);
    // Clicks pass through the label to the widget beneath, so a tap on the text still reaches the
    // row.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The symbol the row's amount is written with: the account money moves through first, then the
// asset or liability the transaction is about, else the profile's own currency.
QString currencySymbolFor(const Transaction& t)
{
    // The first account that exists decides, even if its symbol is empty; later ones are then not
    // consulted.
    for (const std::shared_ptr<Balance>& account : {t.cashFlow(), t.assets(), t.liabilities()}) {
        if (account)
            return account->currencySymbol();
    }
    if (const std::shared_ptr<ProfileServices> services = ProfileServices::current()) {
        if (const std::shared_ptr<Currency> currency = services->defaultCurrency())
            return currency->symbol();
    }
    // With no profile open or no default currency, the sum is written with an empty symbol.
    return {};
}

// Without an open profile's formatters the default locale's short format is used.
QString shortDateTime(const QDateTime& date)
{
    if (const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters())
        return formatters->shortDateTimeString(date);
    return QLocale().toString(date, QLocale::ShortFormat);
}

} // namespace

TransactionTableViewCell::TransactionTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : UIBaseTableViewCell(reuseIdentifier, parent)
{
    const QFont bold = UIConfiguration::boldSystemFontOfSize(UIConfiguration::kSystemFontSize);
    m_imageButton = new UIImageButton(QRectF(), contentView());
    m_imageButton->setShowBackground(false);
    // The button serves only as a picture here, so it takes no taps of its own.
    m_imageButton->setUserInteractionEnabled(false);
    m_titleLabel = makeLabel(contentView(), bold);
    m_sumLabel = makeLabel(contentView(), bold);
    m_otherLabel = makeLabel(contentView(), UIConfiguration::boldSystemFontOfSize(13));
    m_otherLabel->setTextColor(kOtherLineColor);
}

TransactionTableViewCell::~TransactionTableViewCell() = default;

void TransactionTableViewCell::setItem(const QVariant& item)
{
    // Must come first: transaction() below reads the item stored by the base class. The labels are
    // then cleared so that a reused cell keeps nothing of its previous row.
    UIBaseTableViewCell::setItem(item);
    m_titleLabel->clear();
    m_sumLabel->clear();
    m_otherLabel->clear();

    const std::shared_ptr<Transaction> t = transaction();
    if (!t) {
        m_imageButton->setImage(QPixmap());
        return;
    }
    const std::shared_ptr<TransactionType> type = t->transactionType();
    // A transaction without a type gets -1 and an empty name, so the code below needs no further
    // null checks.
    const qint32 identifier = type ? type->identifier() : -1;
    const QString typeName = type ? type->name() : QString();

    m_sumLabel->setTextColor(sumColor(identifier, t->sum()));
    // Fitted to the width the label has at this moment, which before the first layout is not yet
    // the final one.
    m_titleLabel->setText(t->titleStringForWidth(m_titleLabel->width(), m_titleLabel->font()));
    m_imageButton->setImage(QPixmap::fromImage(t->transactionImage()));
    m_sumLabel->setText(RoundingMethods::bankingRoundingString(t->sum(), currencySymbolFor(*t)));
    // A series template stands for many dates, so its own date would mislead.
    if (t->transactionClassType() == Transaction::Template)
        m_otherLabel->setText(typeName);
    else
        m_otherLabel->setText(QStringLiteral("%1 - %2").arg(shortDateTime(t->date()), typeName));
}

std::shared_ptr<Transaction> TransactionTableViewCell::transaction() const
{
    // An item of another kind gives null, which setItem() shows as an empty row.
    return std::dynamic_pointer_cast<Transaction>(keyedobject::fromVariant(item()));
}

UIImageButton* TransactionTableViewCell::imageButton() const
{
    return m_imageButton;
}

UILabel* TransactionTableViewCell::titleLabel() const
{
    return m_titleLabel;
}

UILabel* TransactionTableViewCell::sumLabel() const
{
    return m_sumLabel;
}

UILabel* TransactionTableViewCell::otherLabel() const
{
    return m_otherLabel;
}

// The type decides the colour; the sign matters only for a balance adjustment, where -5 gets the
// expense colour and 0 the income colour. An expense keeps its colour whatever its sign.
QColor TransactionTableViewCell::sumColor(qint32 typeIdentifier, double sum)
{
    switch (typeIdentifier) {
    case TransactionType::Income:
    case TransactionType::AssetSale:
    case TransactionType::Borrowing:
        return kIncomeColor;
    case TransactionType::Expense:
    case TransactionType::AssetPurchase:
    case TransactionType::Repayment:
        return kExpenseColor;
    case TransactionType::BalanceAdjustment:
        return sum < 0 ? kExpenseColor : kIncomeColor;
    default:
        return kNeutralColor;
    }
}

QRectF TransactionTableViewCell::textArea() const
{
    return QRectF(contentView()->rect()).adjusted(5, 3, -5, -3);
}

// For a content view of 320 by 66 the text area is 310 by 60 at (5, 3). The icon then spans 8 to
// 62, the text starts at 67, and with a picture its width is 310 - 65 = 245, ending at 312.
void TransactionTableViewCell::layoutSubviews()
{
    UIBaseTableViewCell::layoutSubviews();
    const QRectF r = textArea();
    const QRectF icon(r.x() + 3, std::round((r.height() - 60) / 2) + 3, 54, 54);
    m_imageButton->setFrame(icon);
    const double x = icon.right() + 5;
    // Looks at the picture left by the last setItem(), so the item should be set before the cell
    // is laid out.
    const double width =
        std::max(0.0, r.width() - (m_imageButton->image().isNull() ? 0 : r.height() + 5));
    // The three lines keep fixed offsets from the top, so a taller row adds space below them
    // instead of spreading them.
    m_titleLabel->setFrame(QRectF(x, r.y(), width, 20));
    m_sumLabel->setFrame(QRectF(x, r.y() + 18, width, 20));
    m_otherLabel->setFrame(QRectF(x, r.y() + 38, width, 15));
    // The title is fitted to the label's width, which has just changed.
    setItem(item());
}

} // namespace dorvask
