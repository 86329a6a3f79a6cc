/*
 * Groups transactions by kind and serves them to the base table as its data source and delegate.
 * setItems() fills one list per kind, then builds the sections, titles and totals, which share one
 * index, and reloads; the table asks back by section and row, and each group ends in an extra
 * total row. Row heights are measured for all rows in one pass, on the first request at a new
 * width, and kept until the width or the items change. A resize only starts a timer, which reloads
 * the table once the width has settled.
 */
#include "ui/reports/AllTransactionView.h"

#include "foundation/Formatters.h"
#include "foundation/KeyedObject.h"
#include "foundation/RoundingMethods.h"
#include "foundation/Strings.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/Transaction.h"
#include "model/TransactionType.h"
#include "ui/reports/AllTransactionReportHeaderView.h"
#include "ui/reports/AllTransactionReportTableViewCell.h"
#include "ui/reports/AllTransactionReportTotalTableViewCell.h"
#include "ui/reports/ReportGraphDrawing.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPair>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dorvask {

namespace {

// A memo longer than this cannot show more in a row the table caps at 10,000 points anyway.
constexpr qsizetype kLongestMeasuredText = 20000;

// The height of a text wrapped by words in a column. Most texts fit one line, and for Latin
// text the sum of its characters' advances (with room for kerning) tells so without shaping it;
// other texts are shaped once each, since names repeat from row to row.
class AllTransactionTextMeasure
{
public:
    explicit AllTransactionTextMeasure(const QFont& font)
        : m_metrics(font)
        , m_lineHeight(m_metrics.height())
    {
        // Control characters get -1, which sends any text holding one to the slower measurement.
        for (int code = 0; code < kLatinEnd; ++code)
            m_latinAdvances[code] = code < 0x20 ? -1 : m_metrics.horizontalAdvance(QChar(code));
    }

    // Tries the cheap answers first: a sum of known advances, then the shaped width of the whole
    // text, and real word wrapping only when neither shows that one line is enough.
    double height(const QString& text, double boxWidth)
    {
        // An empty text asks for no room; measureRowHeights() still gives the row its least
        // height.
        if (text.isEmpty())
            return 0;
        const double quick = latinWidth(text);
        // Five percent and 2 points are added as a margin, so a sum of 90 counts as one line only
        // in a box of at least 96.5.
        if (quick >= 0 && quick * 1.05 + 2 <= boxWidth)
            return m_lineHeight;
        const QString measured = text.left(kLongestMeasuredText);
        // A text with a line break takes more than one line however narrow it is, so its width
        // alone cannot settle the height.
        if (!measured.contains(QLatin1Char('\n'))) {
            auto found = m_widths.constFind(measured);
            // The width does not depend on the box, so one entry serves all five columns.
            if (found == m_widths.cend())
                found = m_widths.insert(measured, m_metrics.horizontalAdvance(measured));
            if (*found <= boxWidth)
                return m_lineHeight;
        }
        // The rectangle's height only leaves room to wrap into; the height returned is that of the
        // wrapped text.
        return m_metrics.boundingRect(QRectF(0, 0, boxWidth, 9999), Qt::TextWordWrap, measured)
            .height();
    }

private:
    static constexpr int kLatinEnd = 0x250;

    // The advances summed; -1 for text outside Latin or with control characters.
    double latinWidth(const QString& text) const
    {
        if (text.size() > 512)
            return -1;
        double width = 0;
        for (const QChar c : text) {
            const char16_t code = c.unicode();
            if (code >= kLatinEnd || m_latinAdvances[code] < 0)
                return -1;
            width += m_latinAdvances[code];
        }
        return width;
    }

    QFontMetricsF m_metrics;
    double m_lineHeight;
    double m_latinAdvances[kLatinEnd] = {};
    QHash<QString, double> m_widths;
};

// Dates show as their day in the device's zone, so one day's rows share one text.
qint64 allTransactionLocalDay(const QDateTime& date)
{
    // Invalid dates share one key that no real day has.
    if (!date.isValid())
        return std::numeric_limits<qint64>::min();
    // The day is taken after conversion: 23:30 UTC on 1 May is already 2 May in a zone two hours
    // ahead.
    const QDate local = date.timeSpec() == Qt::LocalTime ? date.date() : date.toLocalTime().date();
    return local.toJulianDay();
}

// A transaction without a type gives -1, which setItems() leaves out of the groups.
qint32 allTransactionKind(const Transaction& transaction)
{
    const std::shared_ptr<TransactionType> type = transaction.transactionType();
    return type ? type->identifier() : -1;
}

using AllTransactionAccounts = QPair<quintptr, quintptr>;
using AllTransactionTitleKey = QPair<qint32, AllTransactionAccounts>;

// What a transaction's title is made of, by its kind: the category of an income or expense,
// both accounts of a transfer, the asset or the liability of the others.
AllTransactionAccounts allTransactionTitleSource(const Transaction& transaction,
                                                 const AllTransactionAccounts& accounts)
{
    switch (allTransactionKind(transaction)) {
    case TransactionType::Expense:
    case TransactionType::Income:
        // The addresses serve only as keys for equality and are not followed. They mean something
        // only while the objects live, so they must not be kept beyond one measuring pass.
        return {quintptr(transaction.category().get()), 0};
    case TransactionType::Transfer:
        return accounts;
    case TransactionType::AssetPurchase:
    case TransactionType::AssetSale:
        return {quintptr(transaction.assets().get()), 0};
    case TransactionType::Borrowing:
    case TransactionType::Repayment:
        return {quintptr(transaction.liabilities().get()), 0};
    default:
        return accounts;
    }
}

QString allTransactionAccountName(const std::shared_ptr<Balance>& account)
{
    return account ? account->name() : QString();
}

} // namespace

AllTransactionView::AllTransactionView(const QRectF& frame, QWidget* parent)
    : UIBaseTableView(frame, TableViewStyle::Plain, parent)
{
    setDataSource(this);
    setDelegate(this);
    // The light grey wash of the report pages, behind rows and gaps alike.
    viewport()->setAutoFillBackground(true);
    QPalette shade = viewport()->palette();
    QColor wash = QColor::fromRgbF(0.25f, 0.25f, 0.25f, 0.1f);
    shade.setColor(QPalette::Window, wash);
    shade.setColor(QPalette::Base, wash);
    viewport()->setPalette(shade);
    setFrameShape(QFrame::NoFrame);
    m_remeasureTimer = new QTimer(this);
    m_remeasureTimer->setSingleShot(true);
    m_remeasureTimer->setInterval(kRemeasureDelayMs);
    // The width is checked again when the timer fires, since the window may be back at its old
    // width or a table request may have measured the new one meanwhile.
    connect(m_remeasureTimer, &QTimer::timeout, this, [this] {
        if (m_measuredWidth >= 0 && m_measuredWidth != width() && !m_dataArray.empty())
            reloadData();
    });
}

AllTransactionView::~AllTransactionView()
{
    // The base table still asks its source while it lets go of its cells.
    setDataSource(nullptr);
    // Both pointers name this object, whose overrides and members are already gone when the base
    // destructor runs.
    setDelegate(nullptr);
}

// The text has to depend on the local day alone, because measureRowHeights() measures one text for
// all transactions of a day. Without an open profile's formatters the default locale's short form
// is used.
QString AllTransactionView::dateString(const Transaction& transaction)
{
    if (const std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters())
        return formatters->shortDateString(transaction.date());
    return QLocale().toString(transaction.date().date(), QLocale::ShortFormat);
}

QString AllTransactionView::objectString(const Transaction& transaction)
{
    const QString title = transaction.titleString();
    if (!title.isEmpty())
        return title;
    // A transaction without a title shows the name of its kind, so equal accounts can still give
    // different texts for different kinds.
    return TransactionType::nameForIdentifier(allTransactionKind(transaction));
}

QString AllTransactionView::descriptionString(const Transaction& transaction)
{
    return transaction.descriptionStringForTitle();
}

// One account gives its name alone, two give "first -> second"; a missing first account counts as
// an empty name.
QString AllTransactionView::cashString(const Transaction& transaction)
{
    QString text = allTransactionAccountName(transaction.cashFlow());
    if (const std::shared_ptr<Balance> second = transaction.secondCashFlow())
        text += QStringLiteral(" -> %1").arg(second->name());
    return text;
}

QString AllTransactionView::amountString(const Transaction& transaction)
{
    // The rows use the totals' form: "$ 950" over "$ 45.99" read as two kinds of amount.
    const QString symbol = reportgraph::defaultCurrencySymbol();
    QString text = RoundingMethods::bankingRoundingString(transaction.defaultCurrencySum(), symbol);
    // Only a transfer shows its second sum. measureRowHeights() counts on this when it leaves that
    // sum out of the key for other kinds.
    if (allTransactionKind(transaction) == TransactionType::Transfer)
        text += QStringLiteral(" -> %1").arg(
            RoundingMethods::bankingRoundingString(transaction.defaultCurrencySecondSum(), symbol));
    return text;
}

void AllTransactionView::setItems(const TransactionList& items)
{
    m_items = items;
    for (TransactionList& kind : m_kindArrays)
        kind.clear();
    // These entries point into the lists just cleared, so they are rebuilt together with them and
    // must not outlive a change to them.
    m_dataArray.clear();
    m_headerArray.clear();
    m_totals.clear();
    for (const std::shared_ptr<Transaction>& transaction : items) {
        if (!transaction)
            continue;
        const qint32 kind = allTransactionKind(*transaction);
        // Opening balances and adjustments are the program's own bookkeeping, not the user's.
        if (kind >= 0 && kind < kKindCount)
            m_kindArrays[kind].append(transaction);
    }
    // Sections follow the order of the kind numbers, and a kind without transactions gets none:
    // with rows only in kinds 0 and 2, those become sections 0 and 1.
    for (int kind = 0; kind < kKindCount; ++kind) {
        const TransactionList& list = m_kindArrays[kind];
        if (list.isEmpty())
            continue;
        // The list is a member and is changed only in this method, so its address stays good until
        // the next call. Data, title and total are appended together to keep one index for all
        // three.
        m_dataArray.push_back(&list);
        m_headerArray.append(TransactionType::nameForIdentifier(kind));
        GroupTotal total;
        for (const std::shared_ptr<Transaction>& transaction : list) {
            total.sum += transaction->defaultCurrencySum();
            total.secondSum += transaction->defaultCurrencySecondSum();
            total.existTransfer = total.existTransfer ||
                                  allTransactionKind(*transaction) == TransactionType::Transfer;
        }
        m_totals.push_back(total);
    }
    // The table still has one section when there is no data, and this becomes its title.
    if (items.isEmpty())
        m_headerArray.append(Strings::text("EmptyTitle"));
    m_rowHeights.clear();
    // No width equals -1, so the next height request measures anew. This has to come before the
    // reload, or the heights of the old items would be used for the new ones.
    m_measuredWidth = -1;
    reloadData();
}

// The total row has no transaction behind it, so its path gives null, as does any path out of
// range.
std::shared_ptr<Transaction> AllTransactionView::transactionAtIndexPath(const IndexPath& path) const
{
    const TransactionList* list = sourceArray(path.section);
    if (!list || path.row < 0 || path.row >= list->size())
        return nullptr;
    return list->at(path.row);
}

const AllTransactionView::TransactionList* AllTransactionView::sourceArray(int section) const
{
    if (section < 0 || section >= int(m_dataArray.size()))
        return nullptr;
    return m_dataArray[size_t(section)];
}

// At least one section is reported, so that an empty table still has a header to carry its title.
int AllTransactionView::numberOfSectionsInTableView(UIBaseTableView* tableView)
{
    Q_UNUSED(tableView)
    return std::max(1, int(m_dataArray.size()));
}

int AllTransactionView::numberOfRowsInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    const TransactionList* list = sourceArray(section);
    if (!list || list->isEmpty())
        return 0;
    // One more for the total row: three transactions make four rows.
    return int(list->size()) + 1;
}

UIBaseTableViewCell* AllTransactionView::cellForRowAtIndexPath(UIBaseTableView* tableView,
                                                               const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    const TransactionList* list = sourceArray(indexPath.section);
    // A row equal to the list's size is allowed here, unlike in transactionAtIndexPath(), because
    // it is the total row.
    if (!list || indexPath.row < 0 || indexPath.row > list->size())
        return nullptr;
    if (indexPath.row == list->size()) {
        auto* cell = qobject_cast<AllTransactionReportTotalTableViewCell*>(
            dequeueReusableCellWithIdentifier(totalIdentifier()));
        // The cast gives null both when no cell is waiting and when the waiting one is of another
        // class; a new cell is made in either case.
        if (!cell)
            cell = new AllTransactionReportTotalTableViewCell(totalIdentifier());
        // The index is valid because sourceArray() has accepted the section and the totals have
        // one entry per section.
        const GroupTotal& total = m_totals[size_t(indexPath.section)];
        cell->setSum(total.sum, total.secondSum, total.existTransfer);
        return cell;
    }
    auto* cell = qobject_cast<AllTransactionReportTableViewCell*>(
        dequeueReusableCellWithIdentifier(rowIdentifier()));
    if (!cell)
        cell = new AllTransactionReportTableViewCell(rowIdentifier());
    cell->setItem(keyedobject::toVariant(list->at(indexPath.row)));
    return cell;
}

// The first request at a new width measures the whole table, and later ones only look up the
// result. Paths without a measured height, such as those of an empty table, get the plain row
// height.
double AllTransactionView::heightForRowAtIndexPath(UIBaseTableView* tableView,
                                                   const IndexPath& indexPath)
{
    Q_UNUSED(tableView)
    if (m_measuredWidth != width())
        measureRowHeights(width());
    if (indexPath.section < 0 || indexPath.section >= int(m_rowHeights.size()))
        return rowHeight();
    const std::vector<double>& heights = m_rowHeights[size_t(indexPath.section)];
    if (indexPath.row < 0 || indexPath.row >= int(heights.size()))
        return rowHeight();
    return heights[size_t(indexPath.row)];
}

void AllTransactionView::measureRowHeights(double width)
{
    ++m_measureCount;
    // Noted before the work starts, so that a height asked for from now on does not begin another
    // pass.
    m_measuredWidth = width;
    m_rowHeights.assign(m_dataArray.size(), {});
    AllTransactionTextMeasure measure(AllTransactionReportTableViewCell::rowFont());
    // The box is a little narrower than the label, so a text near the limit is given a line too
    // many rather than cut. At a width of 1006 and a share of 0.2 it is 189.2, against 197 in a
    // cell of that width. It never falls below 1.
    const auto box = [width](double share) { return std::max(1.0, share * width - 12); };
    const double dateBox = box(dateWidthPercent());
    const double objectBox = box(categoryWidthPercent());
    const double memoBox = box(descriptWidthPercent());
    const double cashBox = box(cashWidthPercent());
    const double amountBox = box(sumWidthPercent());
    const double least = rowHeight();
    // A year has a few hundred days and many repeated amounts, and writing either goes through
    // the locale's formatters, so each distinct one is written and measured once.
    QHash<qint64, double> dateHeights;
    QHash<QPair<double, double>, double> amountHeights;
    // Kept apart from the plain amounts, because a transfer of 5 with a second sum of 0 has the
    // same key as an expense of 5 but a longer text.
    QHash<QPair<double, double>, double> transferHeights;
    // Titles and account columns come from a few categories and accounts, which stay as they
    // are while the rows are measured.
    QHash<AllTransactionAccounts, double> cashHeights;
    QHash<AllTransactionTitleKey, double> objectHeights;
    for (size_t section = 0; section < m_dataArray.size(); ++section) {
        std::vector<double>& heights = m_rowHeights[section];
        heights.reserve(size_t(m_dataArray[section]->size()));
        for (const std::shared_ptr<Transaction>& transaction : *m_dataArray[section]) {
            const qint64 day = allTransactionLocalDay(transaction->date());
            auto date = dateHeights.constFind(day);
            if (date == dateHeights.cend())
                date = dateHeights.insert(day, measure.height(dateString(*transaction), dateBox));
            const bool transfer = allTransactionKind(*transaction) == TransactionType::Transfer;
            // The second sum counts only for transfers; for the rest a fixed 0 lets equal amounts
            // share one entry.
            const QPair<double, double> amountKey(transaction->defaultCurrencySum(),
                                                  transfer ? transaction->defaultCurrencySecondSum()
                                                           : 0.0);
            QHash<QPair<double, double>, double>& amounts =
                transfer ? transferHeights : amountHeights;
            auto amount = amounts.constFind(amountKey);
            if (amount == amounts.cend())
                amount = amounts.insert(amountKey,
                                        measure.height(amountString(*transaction), amountBox));
            const AllTransactionAccounts accounts(quintptr(transaction->cashFlow().get()),
                                                  quintptr(transaction->secondCashFlow().get()));
            auto cash = cashHeights.constFind(accounts);
            if (cash == cashHeights.cend())
                cash =
                    cashHeights.insert(accounts, measure.height(cashString(*transaction), cashBox));
            // The kind is part of the key because a transaction without a title shows its kind's
            // name.
            const AllTransactionTitleKey objectKey(
                allTransactionKind(*transaction),
                allTransactionTitleSource(*transaction, accounts));
            auto object = objectHeights.constFind(objectKey);
            if (object == objectHeights.cend())
                object = objectHeights.insert(
                    objectKey, measure.height(objectString(*transaction), objectBox));
            // Memos are measured row by row, since they are not expected to repeat; the other four
            // heights come from the tables above.
            const double tallest =
                std::max({*date, *object, measure.height(descriptionString(*transaction), memoBox),
                          *cash, *amount});
            // Rounded up to whole points, so 33.2 becomes 34, and never lower than the plain row
            // height.
            heights.push_back(std::max(least, std::ceil(tallest)));
        }
        // The total row keeps the table's row height.
        heights.push_back(least);
    }
}

QWidget* AllTransactionView::viewForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    auto* header = new AllTransactionReportHeaderView(QRectF(0, 0, width(), kMinHeightRow));
    // value() gives an empty title for a section that has none.
    header->setTitle(m_headerArray.value(section));
    return header;
}

double AllTransactionView::heightForHeaderInSection(UIBaseTableView* tableView, int section)
{
    Q_UNUSED(tableView)
    Q_UNUSED(section)
    return kMinHeightRow;
}

bool AllTransactionView::isRemeasurePending() const
{
    return m_remeasureTimer->isActive();
}

// Each resize starts the timer afresh, so it fires only after kRemeasureDelayMs without another
// one. A negative measured width means that no heights exist yet; the next height request will
// measure them without a reload.
void AllTransactionView::resizeEvent(QResizeEvent* event)
{
    UIBaseTableView::resizeEvent(event);
    // Wrapped texts take another number of lines at another width. Measuring years of rows
    // takes a moment, so a window being dragged wider is measured once it stops.
    if (m_measuredWidth >= 0 && m_measuredWidth != width() && !m_dataArray.empty())
        m_remeasureTimer->start();
}

} // namespace dorvask
