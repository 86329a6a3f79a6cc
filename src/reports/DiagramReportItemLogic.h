#pragma once

#include "logic/BaseLogic.h"
#include "reports/AssetsReportItem.h"
#include "reports/DiagramReportItem.h"
#include "reports/FutureBalanceReportItem.h"
#include "reports/PdfReportLayout.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace dorvask {

class Balance;
class BudgetInfo;
class JobProgress;
struct PdfReportData;
class Categories;
class ClassType;
class Payee;
class ReportTransaction;
class Statement;
class Transaction;
class TransactionLogic;
class TransactionType;

// The report computations of the open profile: plan versus fact grouped by category, payee or
// class, pie slices, the balance report, the asset cash flow, the report's transactions and the
// future balance of the cash accounts and cards. It has no table of its own and keeps nothing
// between computations but the review hint; it reads through the other logics, under the
// report filter of the profile's settings. Results are new objects owned by the caller, so the
// report page may compute on its loading queue and hand them to the main thread. The
// computations the reports screen calls are virtual, so its tests can stand in for them.
class DiagramReportItemLogic : public BaseLogic
{
public:
    using DiagramPtr = std::shared_ptr<DiagramReportItem>;
    using DiagramList = QList<DiagramPtr>;
    using ItemList = ReportItem::ItemList;
    using TransactionPtr = std::shared_ptr<Transaction>;
    using TransactionList = QList<TransactionPtr>;
    using SeriesPtr = std::shared_ptr<FutureBalanceReportItem>;
    using SeriesList = QList<SeriesPtr>;
    using PointList = FutureBalanceReportItem::PointList;

    explicit DiagramReportItemLogic(BaseProvider& provider);

    // Registers the maker under the name report items give as their logic.
    static void registerLogic();

    // ---- Plan versus fact --------------------------------------------------------------

    // Fixed keys of the two roots and of the catch-all groups. The catch-all keys are never
    // stored; they keep an open drill-down of the group attached to it across reloads.
    static const QString kIncomeRootKey;
    static const QString kExpenseRootKey;
    static const QString kNotPayeeKey;
    static const QString kNotClassTypeKey;

    // The income root, then the expense root, each filled by the "ReportsGroup" setting (0
    // categories, 1 payees, 2 classes, anything else nothing), summed and sorted. Sets the
    // review hint.
    [[nodiscard]] virtual DiagramList dataPlanActual(const QDateTime& begin, const QDateTime& end);

    // Which root's drill-down may ask for a review (see reviewHint); 0 until a computation ran.
    [[nodiscard]] int needReviewAppear() const { return m_needReviewAppear.load(); }
    void setNeedReviewAppear(int hint) { m_needReviewAppear.store(hint); }
    // 3 the income root's, 2 the expense root's, 1 either, 0 none; from the number of children
    // of each root and the number of categories of each flow with plan lines at all.
    [[nodiscard]] static int reviewHint(qsizetype incomeChildren, int incomePlanned,
                                        qsizetype expenseChildren, int expensePlanned);

    // The slices of a pie from report items, by plan (isPlan) or fact values, or by value for
    // other items: items above 4.5 % of the total keep their own slice in the palette colour of
    // their position and their key; other positive ones join one others slice; the rest are
    // left out. Sorted by the considered value descending, ties in input order.
    [[nodiscard]] static DiagramList sortedArrayByAsc(const ItemList& items, bool isPlan);

    // Sums every node with children from its children (depth first) and sorts the children by
    // fact, then plan, descending.
    static void reSortItem(DiagramReportItem& item);

    // ---- Balance report, asset cash flow, transaction lists ----------------------------

    static const QString kAssetsRootKey;
    static const QString kLiabilitiesRootKey;
    static const QString kCashGroupKey;
    static const QString kOtherAssetsGroupKey;
    static const QString kCreditCardGroupKey;
    static const QString kOtherLiabilitiesGroupKey;

    // The assets root, then the liabilities root, each only when it has accounts in the
    // "ReportsCashFlow" filter.
    [[nodiscard]] virtual ItemList dataAssetsLiabilities();
    // One row per live other asset, by cash flow (whole units) descending, ties in list order.
    [[nodiscard]] virtual QList<AssetsReportItem> dataAssetCashFlow();
    // The registered and imported transactions of the report period under the report filter,
    // without opening balances and adjustments, newest first.
    [[nodiscard]] virtual TransactionList dataTransactions();

    // Whether export rows must be shown in the default currency: no rows, or rows of two
    // accounts.
    [[nodiscard]] static bool
    isDefaultCurrency(const QList<std::shared_ptr<ReportTransaction>>& rows);
    // The first row's account currency symbol, else the default currency's.
    [[nodiscard]] QString getCurrencySymbol(const QList<std::shared_ptr<ReportTransaction>>& rows);

    // A part of a WHERE clause on `transactions` and the keys bound to its placeholders in
    // order. Empty text: no condition.
    struct Condition
    {
        QString text;
        QStringList keys;
    };
    // The report condition from explicit lists (an empty list puts no limit on its column;
    // the category list also limits to categorised rows unless allowEmptyCategory).
    [[nodiscard]] static Condition
    reportCondition(const QList<std::shared_ptr<Categories>>& categories, bool allowEmptyCategory,
                    const QList<std::shared_ptr<Payee>>& payees,
                    const QList<std::shared_ptr<ClassType>>& classTypes,
                    const QList<std::shared_ptr<Balance>>& cashFlows,
                    const QList<std::shared_ptr<TransactionType>>& transactionTypes,
                    qint32 clearedTransaction, bool onlyRegister);
    // The same from the report filter settings, with or without the account list.
    [[nodiscard]] Condition conditionForReportOnlyRegister(bool onlyRegister);
    [[nodiscard]] Condition conditionForReportOnlyRegisterWithOutCash(bool onlyRegister);

    // The report period's transactions of a category or of a liability account: registered and
    // imported rows under the report condition, dated from the begin to the end of the end
    // day, without opening balances and adjustments, newest first.
    [[nodiscard]] TransactionList
    getTransactionArrayByCategoryPrimaryKeyForReportAssets(const QString& categoryKey);
    [[nodiscard]] TransactionList
    getTransactionArrayByLiabilitesPrimaryKeyForReport(const QString& liabilityKey);

    // ---- Export texts -------------------------------------------------------------------

    using RowList = QList<std::shared_ptr<ReportTransaction>>;
    // The rows as CSV, oldest first, with a header and a running balance; empty for no rows.
    [[nodiscard]] QString createReportCSV(const RowList& rows);
    // What the CSV of one batch hands to the next, older batch first: each account's balance
    // before one second, from which the next batch walks on instead of adding up every earlier
    // row of the account again. Start with a default one; a batch that cannot use it (older
    // than its second, or after a failed read) reads the balances afresh.
    struct CsvBalanceCarry
    {
        bool valid = false;
        qint64 second = 0;
        QHash<QString, std::pair<std::shared_ptr<Balance>, double>> before;
        // The effects of the rows written at the batch's newest second, per account: a row of
        // the next batch in that second includes them, as it would within one batch.
        qint64 newestSecond = 0;
        QHash<QString, double> newestSecondEffects;
    };
    // The same text as the form above, for one batch of a larger export.
    [[nodiscard]] QString createReportCSV(const RowList& rows, CsvBalanceCarry& carry);
    // The rows as a QIF register, oldest first; empty for no rows. forExport takes the account
    // type from the export options, else from the report filter.
    [[nodiscard]] QString createReportQIF(const RowList& rows, bool forExport);
    // The field as it goes into a CSV line with that separator.
    [[nodiscard]] static QString wrapperCSVString(const QString& field, const QString& separator);

    // ---- PDF report ---------------------------------------------------------------------

    static constexpr int kPdfModeExport = 0;
    static constexpr int kPdfModeReport = 1;
    // "DorvaskExport.pdf" in the open profile's folder.
    [[nodiscard]] QString pdfPrintFileName() const;
    // The report's pages for the mode (1 the report filter's period without charts, any other
    // the export filter's period with charts), under the report filter as it stands.
    [[nodiscard]] PdfReportLayout pdfLayout(int mode);
    // Draws the document into pdfPrintFileName(), replacing it; false, with no file left, when
    // it could not be written.
    [[nodiscard]] bool createPdf(int mode);
    // Makes the PDF with the export filter standing in for the report filter, which is put back
    // on every way out; the file's path, or empty when it could not be made.
    [[nodiscard]] QString fileNameExportPdf(int mode);
    // The print job of the report: its pages are read and laid out only once the user has
    // chosen to print, in export mode with the export filter standing in until the report has
    // read it. Nothing without an open profile.
    [[nodiscard]] std::optional<PdfPrintJob> printReport(int mode);
    // Removes the print file; a failure is ignored.
    void completePrint();

    // The two halves of fileNameExportPdf() for work beside the window. What the document of the
    // mode shows, read under the filter in force: on the profile's loading queue. Once the
    // progress is cancelled it stops between its parts.
    [[nodiscard]] PdfReportData pdfReportData(int mode, const JobProgress* progress = nullptr);
    // Lays the document out and writes it into the file at `path` page by page, never holding
    // more than one page; any thread. False, with no file left and the target as it was, when it
    // could not be written (`error` then says why, for the log) or the progress was cancelled.
    [[nodiscard]] bool writePdfReport(const PdfReportData& data, const QString& path,
                                      JobProgress* progress, QString* error = nullptr);
    // Lays the document out page by page into the sink; any thread. False when the sink refused
    // a page, the rows could not be read or the progress was cancelled.
    [[nodiscard]] bool layOutPdfReport(const PdfReportData& data, const PdfPageSink& sink,
                                       JobProgress* progress, QString* error = nullptr);
    // The export filter stands in for the report filter while the answer lives, as it does
    // during fileNameExportPdf(); let it go on the main thread.
    [[nodiscard]] std::shared_ptr<void> lendExportFilterToReport();

    // ---- Future balance -----------------------------------------------------------------

    // One series per live cash account, then per live credit card, coloured by position;
    // those the "FutureBalanceArray" setting names (all when it names none) are checked and
    // computed.
    [[nodiscard]] virtual SeriesList dataFutureBalance();
    // Computes the series' points into a new list; nothing is written, so a worker may call it
    // and the main thread assign the answer.
    [[nodiscard]] PointList futureBalancePoints(const SeriesPtr& series);
    // Appends the series' points to its list (made empty first when it has none).
    void fillDataFutureBalanceItem(const SeriesPtr& series);
    // One series summing the given ones point by point over the positions all of them have;
    // empty for no series.
    [[nodiscard]] static SeriesList dataMergeFutureBalance(const SeriesList& series);
    [[nodiscard]] static SeriesList dataOnlyCheckedFutureBalance(const SeriesList& series);
    // The open occurrences of the account's planned and automatic templates under the
    // condition: from `from` (invalid: no lower bound) through the end of `to`'s day.
    [[nodiscard]] TransactionList arrayPlannedTransaction(const std::shared_ptr<Balance>& account,
                                                          const Condition& condition,
                                                          const QDateTime& from,
                                                          const QDateTime& to);
    // What the transaction does to the account's balance, in the default currency.
    [[nodiscard]] static double localChangeBalance(const Transaction& transaction,
                                                   const Balance& account);

    void clearArrays() override {}

private:
    [[nodiscard]] TransactionLogic* transactionLogic() const;
    [[nodiscard]] QString defaultCurrencySymbol();

    void fillGroupByCategory(DiagramReportItem& root, const QDateTime& begin, const QDateTime& end,
                             bool isIncome);
    [[nodiscard]] DiagramList subItems(bool byClass, const QDateTime& begin, const QDateTime& end,
                                       bool isIncome);

    // The rows of the query, its placeholders bound to the values in order; each row read
    // into its transaction. Empty when the query could not be read.
    using BoundValue = std::variant<QString, qint64>;
    [[nodiscard]] TransactionList readTransactions(const QByteArray& sql,
                                                   const QList<BoundValue>& values);
    // The same for rows a report only shows: built without joining the identity map.
    [[nodiscard]] TransactionList readShownTransactions(const QByteArray& sql,
                                                        const QList<BoundValue>& values);
    // Binds the values to the statement's first placeholders in order; false when one fails.
    [[nodiscard]] static bool bindValues(Statement& statement, const QList<BoundValue>& values);
    [[nodiscard]] TransactionList reportTransactionsOf(const char* column, const QString& key);
    // Sets the data to read its rows section by section while its pages are laid out, under
    // the report filter as it stands now.
    void readPdfRowsBySection(PdfReportData& data);

    std::atomic<int> m_needReviewAppear{0};
};

} // namespace dorvask
