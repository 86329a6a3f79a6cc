// The search screen's search: one search at a time on the logic's own queue, a new one stopping
// the last, and the number a search text starts with.

#include "foundation/Dispatch.h"
#include "foundation/LikeEscape.h"
#include "foundation/Log.h"
#include "foundation/SerialQueue.h"
#include "foundation/WeakDelegate.h"
#include "logic/TransactionLogic.h"
#include "logic/TransactionLogicDelegate.h"
#include "model/Transaction.h"
#include "storage/BaseProvider.h"
#include "storage/SqliteFunctions.h"
#include "storage/Statement.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QObject>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>

namespace dorvask {

// Every search gets the next generation; a search whose generation is no longer the current
// one has been cancelled and stops before its next row. Its result, if it got that far, is
// dropped on the main thread by the same test.
struct TransactionLogic::SearchState
{
    SearchState()
        : context(std::make_unique<QObject>())
        , queue(std::make_unique<SerialQueue>(QStringLiteral("StatusQueue")))
    {
        // The logic may be made on any thread; the results are delivered on the main one.
        if (QCoreApplication* app = QCoreApplication::instance())
            context->moveToThread(app->thread());
    }
    ~SearchState()
    {
        // A waiting search is dropped, the running one stops at its next row and is waited for,
        // and a result it already posted goes with the context.
        generation.fetch_add(1);
        queue->cancelPending();
        queue.reset();
        context.reset();
    }
    SearchState(const SearchState&) = delete;
    SearchState& operator=(const SearchState&) = delete;

    std::atomic<quint64> generation{0};
    // Read and written on the main thread only.
    WeakDelegate<TransactionLogicDelegate> delegate;
    std::unique_ptr<QObject> context;
    std::unique_ptr<SerialQueue> queue;
};

void TransactionLogic::SearchStateDeleter::operator()(SearchState* state) const
{
    delete state;
}

TransactionLogic::SearchState& TransactionLogic::searchState()
{
    QMutexLocker lock(&m_searchStateMutex);
    if (!m_searchState)
        m_searchState.reset(new SearchState());
    return *m_searchState;
}

void TransactionLogic::stopSearch()
{
    SerialQueue* queue = nullptr;
    {
        QMutexLocker lock(&m_searchStateMutex);
        if (!m_searchState)
            return;
        m_searchState->generation.fetch_add(1);
        m_searchState->queue->cancelPending();
        queue = m_searchState->queue.get();
    }
    // The state lives as long as the logic, so the queue outlives this wait.
    queue->waitUntilIdle();
}

SerialQueue& TransactionLogic::searchTransactionQueue()
{
    return *searchState().queue;
}

TransactionLogicDelegate* TransactionLogic::delegate() const
{
    QMutexLocker lock(&m_searchStateMutex);
    return m_searchState ? m_searchState->delegate.get() : nullptr;
}

void TransactionLogic::setDelegate(TransactionLogicDelegate* delegate)
{
    searchState().delegate.set(delegate);
}

void TransactionLogic::searchTransactions(const QString& text)
{
    SearchState& state = searchState();
    const quint64 generation = state.generation.fetch_add(1) + 1;
    state.queue->cancelPending();
    if (text.isEmpty())
        return;
    SearchState* search = &state;
    state.queue->async([this, search, text, generation] {
        const auto isCancelled = [search, generation] {
            return search->generation.load() != generation;
        };
        std::optional<TransactionList> found = searchTransactionsInBackground(text, isCancelled);
        if (!found || isCancelled())
            return;
        onMain(search->context.get(), [search, generation, found = std::move(*found)] {
            if (search->generation.load() != generation)
                return;
            if (TransactionLogicDelegate* target = search->delegate.get())
                target->searchCompleted(found);
        });
    });
}

void TransactionLogic::cancelSearch()
{
    QMutexLocker lock(&m_searchStateMutex);
    if (!m_searchState)
        return;
    m_searchState->generation.fetch_add(1);
    m_searchState->queue->cancelPending();
}

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether the decimal number (sign, digits with at most one point, an optional exponent) lies
// below 1 in magnitude, told from where its first significant digit stands: the value itself may
// be beyond what a double holds either way.
bool isBelowOne(const std::string& number)
{
    const std::size_t exponentAt = number.find('e');
    const std::string mantissa = number.substr(0, exponentAt);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string::npos)
        return true;
    // Digits before the point counted from the first significant one; zeros after the point
    // before it count down.
    long long magnitude =
        first < point ? (long long)(point - first) : -(long long)(first - point - 1);
    if (exponentAt != std::string::npos) {
        const char* begin = number.data() + exponentAt + 1;
        const char* end = number.data() + number.size();
        const bool negative = begin < end && *begin == '-';
        if (begin < end && *begin == '+')
            ++begin;
        long long exponent = 0;
        if (std::from_chars(begin, end, exponent).ec == std::errc::result_out_of_range)
            return negative;
        magnitude += exponent;
    }
    return magnitude <= 0;
}

// Only registered and imported rows that are not deleted are ever found.
constexpr char kLiveRows[] =
    " AND (`transactionClassType` = 0 OR `transactionClassType` = 3) AND `isDeleted` = 0";

} // namespace

std::optional<double> TransactionLogic::searchNumber(const QString& text)
{
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    std::string number;
    if (at < text.size() && (text.at(at) == QLatin1Char('+') || text.at(at) == QLatin1Char('-'))) {
        // from_chars takes no plus sign; a plus changes nothing anyway.
        if (text.at(at) == QLatin1Char('-'))
            number.push_back('-');
        ++at;
    }
    int digits = 0;
    const auto takeDigits = [&] {
        while (at < text.size() && isAsciiDigit(text.at(at))) {
            number.push_back(char(text.at(at).unicode()));
            ++at;
            ++digits;
        }
    };
    takeDigits();
    if (at < text.size() && text.at(at) == QLatin1Char('.')) {
        number.push_back('.');
        ++at;
        takeDigits();
    }
    if (digits == 0)
        return std::nullopt;
    // An exponent counts only with at least one digit; "12e" is 12 followed by a letter.
    if (at < text.size() && (text.at(at) == QLatin1Char('e') || text.at(at) == QLatin1Char('E'))) {
        qsizetype next = at + 1;
        std::string exponent = "e";
        if (next < text.size() &&
            (text.at(next) == QLatin1Char('+') || text.at(next) == QLatin1Char('-'))) {
            exponent.push_back(char(text.at(next).unicode()));
            ++next;
        }
        if (next < text.size() && isAsciiDigit(text.at(next))) {
            while (next < text.size() && isAsciiDigit(text.at(next))) {
                exponent.push_back(char(text.at(next).unicode()));
                ++next;
            }
            number += exponent;
        }
    }
    double value = 0;
    const char* first = number.data();
    const char* last = first + number.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range) {
        // Too small to tell from zero is zero, as any decimal reader rounds it; too large to
        // hold is no number at all, or "1e999" would match nothing but infinite amounts.
        if (!isBelowOne(number))
            return std::nullopt;
        return number.front() == '-' ? -0.0 : 0.0;
    }
    if (error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<TransactionLogic::TransactionList>
TransactionLogic::searchTransactionsInBackground(const QString& text,
                                                 const std::function<bool()>& isCancelled)
{
    BaseProvider* store = provider();
    if (store == nullptr || text.isEmpty())
        return std::nullopt;
    const auto cancelled = [&] { return (isCancelled && isCancelled()) || provider() == nullptr; };

    return guarded(
        "searchTransactionsInBackground:operation:", std::optional<TransactionList>(),
        [&]() -> std::optional<TransactionList> {
            const QString pattern = QLatin1Char('%') + escapedForLike(text) + QLatin1Char('%');
            const std::optional<double> number = searchNumber(text);

            const QByteArray memo =
                number ? QByteArrayLiteral("(`description` LIKE ?1 ESCAPE '\\' OR `sum` = ?2 OR "
                                           "`secondSum` = ?3 OR `interest` = ?4 OR `principal` = "
                                           "?5 OR `extraPayment` = ?6)")
                       : QByteArrayLiteral("`description` LIKE ?1 ESCAPE '\\'");
            const QByteArray typeRows = QByteArrayLiteral(
                "`transactionTypePrimaryKey` IN (SELECT `primaryKey` FROM `transactionType` WHERE "
                "`name` LIKE ?1 ESCAPE '\\')");
            // A category found by its name brings the rows of its subcategories along.
            const QByteArray namedCategories = QByteArrayLiteral(
                "SELECT `primaryKey` FROM `category` WHERE `name` LIKE ?1 ESCAPE '\\' OR "
                "`description` LIKE ?1 ESCAPE '\\'");
            const QByteArray categoryRows =
                QByteArrayLiteral("`categoryPrimaryKey` IN (") + namedCategories +
                QByteArrayLiteral(" UNION SELECT `primaryKey` FROM `category` WHERE "
                                  "`parentPrimaryKey` IN (") +
                namedCategories + QByteArrayLiteral("))");
            const QByteArray accounts = QByteArrayLiteral(
                " IN (SELECT `primaryKey` FROM `balance` WHERE `name` LIKE ?1 ESCAPE '\\' OR "
                "`description` LIKE ?1 ESCAPE '\\')");
            const QByteArray accountRows = QByteArrayLiteral("(`cashFlowPrimaryKey`") + accounts +
                                           QByteArrayLiteral(" OR `secondCashFlowPrimaryKey`") +
                                           accounts + QByteArrayLiteral(" OR `assetsPrimaryKey`") +
                                           accounts +
                                           QByteArrayLiteral(" OR `liabilitiesPrimaryKey`") +
                                           accounts + QByteArrayLiteral(")");
            const QByteArray payeeRows = QByteArrayLiteral(
                "`payeePrimaryKey` IN (SELECT `primaryKey` FROM `payee` WHERE `name` LIKE ?1 "
                "ESCAPE "
                "'\\' OR `description` LIKE ?1 ESCAPE '\\' OR `email` LIKE ?1 ESCAPE '\\')");
            // One pass over the table with every way a row can match: the table is read once
            // however many ways there are, and each row found is built from the row in hand
            // rather than read again by its key. The order found in does not matter, the result
            // is sorted at the end.
            const QByteArray sql =
                QByteArrayLiteral("SELECT t.*, t.`rowid` FROM `transactions` t WHERE (") + memo +
                " OR " + typeRows + " OR " + categoryRows + " OR " + accountRows + " OR " +
                payeeRows + ")" + kLiveRows;
            Statement statement = store->prepareStatement(sql);
            if (!statement)
                return TransactionList();
            sqliteBindString(statement.get(), 1, pattern);
            if (number) {
                for (int index = 2; index <= 6; ++index)
                    sqliteBindDouble(statement.get(), index, *number);
            }

            // Built from the rows in hand; the entity the identity map holds under a key wins,
            // as a look-up by key answers.
            QList<RegisterRow> rows;
            if (!readRegisterRows(statement, rows, cancelled) && cancelled())
                return std::nullopt;
            TransactionList found;
            found.reserve(rows.size());
            for (RegisterRow& row : rows)
                found.append(std::move(row.t));
            return sortTransactionsByDate(found, false);
        });
}

} // namespace dorvask
