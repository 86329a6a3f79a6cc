/*
 * Checks the currency logic against a test profile's database, from parsing a rate answer to
 * rebasing rates and downloading them. A Fixture writes rows by SQL and drops what memory holds,
 * the test calls the logic, and the outcome is compared in the table, in the Currency objects and
 * at the provider, since these can disagree. Download tests put a local TLS server's address into
 * the user defaults and hand its certificate to the logic before starting, then wait for the
 * delegate to hear of success or failure. They skip when no certificate could be made.
 */
#include "LogicTestProfile.h"
#include "foundation/Clock.h"
#include "foundation/SerialQueue.h"
#include "foundation/UserDefaults.h"
#include "logic/CurrencyLogic.h"
#include "logic/RateAnswer.h"
#include "logic/SyncLogic.h"
#include "model/Balance.h"
#include "model/Currency.h"
#include "support/LocalRateServer.h"
#include "support/RecordingSyncTransport.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <memory>

using namespace dorvask;

namespace {

// One currency row of a fixture.
struct Row
{
    // The tests fill these fields by position: {"AUD", 1, true} is code, rate and default mark. A
    // new field belongs at the end, or the existing lists change their meaning.
    QString code;
    double rate = 1;
    bool isDefault = false;
    bool isGeneral = true;
    QString symbol = QStringLiteral("$");
};

// A profile whose currency logic and journal are registered, the journal's transport recording.
struct Fixture
{
    // Declared before the profile, so it is constructed first and destroyed last: the recording
    // transport is in place for the profile's whole life.
    test::ScopedRecordingSyncTransport transport;
    test::LogicTestProfile profile{[] {
        CurrencyLogic::registerLogic();
        SyncLogic::registerLogic();
    }};
    // Borrowed from the profile's provider; the fixture does not delete it, and it must not be
    // used after the profile is gone.
    CurrencyLogic* logic = nullptr;

    Fixture() { logic = profile.provider().logicFor<CurrencyLogic, Currency>(); }

    // Replaces the seeded rows and forgets every currency in memory, as a fresh open would.
    bool useRows(const QList<Row>& rows)
    {
        // After the first statement that fails, && skips the remaining inserts. Memory is still
        // cleared and false is returned, so callers wrap the call in QVERIFY.
        bool ok = profile.exec(QStringLiteral("DELETE FROM currency"));
        for (const Row& row : rows) {
            // The values go in by column position: key, name, symbol, rate, isDefault, isFavorite,
            // isGeneral. Seventeen significant digits let a double survive the trip through text,
            // so 0.8 reads back as exactly 0.8 and the tests can compare rates with ==-like
            // strictness.
            ok = ok &&
                 profile.exec(QStringLiteral("INSERT INTO currency VALUES "
                                             "('%1', '%1 name', '%2', %3, %4, 0, %5)")
                                  .arg(row.code, row.symbol, QString::number(row.rate, 'g', 17))
                                  .arg(row.isDefault ? 1 : 0)
                                  .arg(row.isGeneral ? 1 : 0));
        }
        // Objects and lists go before the default is looked up, so that getDefaultCurrency() works
        // from the new rows and not from remembered ones. With no row marked as default, the
        // choice of one is therefore already made here, before the test's own first call.
        profile.provider().removeAllObjects();
        logic->clearArrays();
        profile.provider().setDefaultCurrency(logic->getDefaultCurrency());
        return ok;
    }

    // Reads the table, not the Currency object, so a test can tell a stored rate from one in
    // memory. Text that is no number becomes 0.
    double storedRate(const QString& code) const
    {
        return profile
            .firstText(QStringLiteral("SELECT rate FROM currency WHERE key = '%1'").arg(code))
            .toDouble();
    }
    // Every row, for comparing the table before and after.
    QString table() const
    {
        // The inner ORDER BY fixes the row order, so two snapshots of the same rows are equal as
        // text. A row reads like "NZD:New Zealand dollar:NZ$:1.0:0:0:1". A NULL in a column would
        // turn the whole row's text into NULL, and group_concat leaves NULLs out.
        return profile.firstText(QStringLiteral(
            "SELECT group_concat(key || ':' || name || ':' || symbol || ':' || rate || ':' || "
            "isDefault || ':' || isFavorite || ':' || isGeneral, ';') "
            "FROM (SELECT * FROM currency ORDER BY key)"));
    }
    // The default as the provider holds it in memory, or an empty string when it has none. Tests
    // compare it separately from the isDefault column, because both have to change together.
    QString defaultCode() const
    {
        const auto currency = profile.provider().defaultCurrency();
        return currency ? currency->key() : QString();
    }
    qint64 currencyUpdate() const
    {
        // Seconds since the epoch, with 0 standing both for a missing snapshot and for an invalid
        // date.
        const auto info = profile.provider().systemInfoSnapshot();
        return info && info->currencyUpdate().isValid() ? info->currencyUpdate().toSecsSinceEpoch()
                                                        : 0;
    }
    // An invalid QDateTime is accepted here; the refresh test passes one for a profile that was
    // not updated yet.
    bool setCurrencyUpdate(const QDateTime& date)
    {
        return profile.provider().changeSystemInfo(
            [date](SystemInfo& info) { info.setCurrencyUpdate(date); });
    }
};

// Counts successes and collects errors apart, so a test can wait until finished + errors.size() is
// above 0 and then check which of the two ends came, and how often. The logic is given a plain
// pointer to it, so the tests reset the delegate to nullptr before the object leaves its scope.
struct RecordingDelegate : CurrencyLogicDelegate
{
    int finished = 0;
    QStringList errors;
    void currencyRatesUpdateDidDidFinish() override { ++finished; }
    void currencyRatesUpdateDidFailWithError(const QString& error) override
    {
        errors.append(error);
    }
};

// The program's locale for numbers and currencies, and the C library's, for one scope.
class ScopedLocale
{
public:
    // Takes the copy of the current default in the initializer list, before the body replaces it.
    explicit ScopedLocale(const QString& name)
        : m_previous(QLocale())
    {
        QLocale::setDefault(QLocale(name));
        // "de_DE" becomes "de_DE.UTF-8" here. When the system has no such locale, setlocale()
        // returns null and leaves the C library's locale as it was, while Qt's default changes
        // regardless.
        std::setlocale(LC_ALL, (name + QStringLiteral(".UTF-8")).toLatin1().constData());
    }
    // Qt gets its remembered default back; the C library is set to plain "C" rather than to a
    // remembered locale.
    ~ScopedLocale()
    {
        QLocale::setDefault(m_previous);
        std::setlocale(LC_ALL, "C");
    }
    // A copy would run the destructor a second time and reset the locales while the first scope is
    // still in use.
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    QLocale m_previous;
};

// Tests that install this time through ScopedFixedClock can compare the stored update time to the
// second and give ages as offsets from it.
const QDateTime kNow = QDateTime(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC);

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase() before the others.
// A slot ending in _data supplies the rows for the slot of the same name, which then runs once per
// row with its own Fixture where it needs one. download() is a plain private method, so it is not
// taken for a test.
class CurrencyLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void rateAnswerKeepsOnlyUsableEntries_data();
    void rateAnswerKeepsOnlyUsableEntries();

    void newProfileMarksTheDeviceCurrency_data();
    void newProfileMarksTheDeviceCurrency();
    void unknownCurrencyIsAddedBack_data();
    void unknownCurrencyIsAddedBack();
    void defaultWithoutMarkedRowBecomesUsd();
    void defaultReadWithAnotherRateIsStoredAsOne_data();
    void defaultReadWithAnotherRateIsStoredAsOne();
    void someCodesShowTheirCodeAsSymbol_data();
    void someCodesShowTheirCodeAsSymbol();

    void defaultChangeRebasesEveryRate_data();
    void defaultChangeRebasesEveryRate();
    void unusableRateCannotBecomeDefault_data();
    void unusableRateCannotBecomeDefault();
    void addCurrencyAndRebaseAnswerAsStored_data();
    void addCurrencyAndRebaseAnswerAsStored();

    void refreshOnlyAfterMoreThanADay_data();
    void refreshOnlyAfterMoreThanADay();
    void rateQueryNamesDefaultAndEuroRate_data();
    void rateQueryNamesDefaultAndEuroRate();
    void answerChangesOnlyUsableKnownRates_data();
    void answerChangesOnlyUsableKnownRates();
    void failedDownloadChangesNothing_data();
    void failedDownloadChangesNothing();
    void rolledBackDownloadPutsEveryRateBackAsStored_data();
    void rolledBackDownloadPutsEveryRateBackAsStored();

private:
    // Starts a download with the fixture's server and waits until the delegate heard the end.
    void download(Fixture& fixture, RecordingDelegate& delegate);

    QTemporaryDir m_tls;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

// Makes the certificate and key once for the whole run. If they cannot be made, m_certificate
// stays null, which the download tests check before they start a server.
void CurrencyLogicTest::initTestCase()
{
    test::makeLoopbackCertificate(m_tls, m_certificate, m_key);
}

// Reading the answer ----------------------------------------------------------------------

void CurrencyLogicTest::rateAnswerKeepsOnlyUsableEntries_data()
{
    // The expected text holds the kept entries in the order of the answer, written by
    // QString::number with its default of six significant digits, so 0.6480 comes out as 0.648.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("expected");

    QTest::newRow("service example")
        << QByteArray("EUR=0.7712;GBP=0.6480") << QStringLiteral("EUR=0.7712 GBP=0.648");
    // Two of the six entries survive. ZZZ stays because the parser judges the form of an entry and
    // not whether the currency exists; the download tests show that such a code changes no row.
    QTest::newRow("empty, unknown, no number, zero, nan")
        << QByteArray("CHF=0.9;;ZZZ=3;JPY;EUR=0;GBP=nan") << QStringLiteral("CHF=0.9 ZZZ=3");
    // Exponents, a missing digit on either side of the point, spaces around the number and a
    // trailing line break are accepted.
    QTest::newRow("number forms") << QByteArray("A=1e2;B= 0.5 ;C=.5;D=5.;E=0.1\n")
                                  << QStringLiteral("A=100 B=0.5 C=0.5 D=5 E=0.1");
    // 1e999 is too large for a double, G has no number and =3 has no code. H=1=2 is dropped whole
    // instead of being read as 1.
    QTest::newRow("not numbers, not above zero, not finite")
        << QByteArray("A=-1;B=inf;C=0x10;D=1.5abc;E=1e999;F=1,5;G=;=3;H=1=2") << QStringLiteral("");
    // Spaces are ignored around a number but kept in a code, and lower case is kept too.
    QTest::newRow("codes are taken as written") << QByteArray(" eur=2") << QStringLiteral(" eur=2");
}

void CurrencyLogicTest::rateAnswerKeepsOnlyUsableEntries()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);
    QStringList found;
    for (const RateAnswer::Rate& rate : RateAnswer::parse(answer))
        found.append(rate.code + QLatin1Char('=') + QString::number(rate.rate));
    // An empty list joins to an empty string, which is what the row without a usable entry
    // expects.
    QCOMPARE(found.join(QLatin1Char(' ')), expected);
}

// Rows of a profile -------------------------------------------------------------------------

void CurrencyLogicTest::newProfileMarksTheDeviceCurrency_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("United States") << QStringLiteral("en_US") << QStringLiteral("USD");
    QTest::newRow("Germany") << QStringLiteral("de_DE") << QStringLiteral("EUR");
    // The local symbol is the code itself, so only the pass over the locales finds it.
    QTest::newRow("Switzerland") << QStringLiteral("de_CH") << QStringLiteral("CHF");
}

void CurrencyLogicTest::newProfileMarksTheDeviceCurrency()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // Set before the fixture exists, because the profile picks its currency while it is being
    // created. Being declared first, it is also undone after the fixture has closed.
    ScopedLocale scoped(locale);
    Fixture fixture;
    QVERIFY(fixture.profile.isValid());
    // A second row with either mark would make the text longer, as in "EUR,USD", so this one
    // comparison checks the marked code and that no other row is marked.
    QCOMPARE(fixture.profile.firstText(QStringLiteral(
                 "SELECT group_concat(key) FROM currency WHERE isDefault = 1 OR isFavorite = 1")),
             expected);
    QCOMPARE(fixture.defaultCode(), expected);
    // A lower bound and not an exact count: it tells a fully seeded table from one holding a
    // handful of rows.
    QVERIFY(fixture.logic->getCurrencyCodes().size() > 100);
    // No rate is known before the first download, so the seeded rows have to stand at 1.
    QCOMPARE(
        fixture.profile.firstText(QStringLiteral("SELECT count(*) FROM currency WHERE rate <> 1")),
        QStringLiteral("0"));
}

void CurrencyLogicTest::unknownCurrencyIsAddedBack_data()
{
    QTest::addColumn<bool>("onLoadingQueue");
    QTest::newRow("on the main thread") << false;
    // The refresh runs it there, and a closing profile waits on the main thread for that queue.
    QTest::newRow("on the loading queue, the main thread waiting for it") << true;
}

// Deletes NZD from the table, runs checkUnknownCurrency() on the chosen thread and expects the
// currency back as a plain row with rate 1, a symbol and no marks. The observer shows that the
// change was announced.
void CurrencyLogicTest::unknownCurrencyIsAddedBack()
{
    QFETCH(bool, onLoadingQueue);
    Fixture fixture;
    QVERIFY(fixture.profile.exec(QStringLiteral("DELETE FROM currency WHERE key = 'NZD'")));
    const qsizetype before = fixture.logic->getCurrencyCodes().size();
    QObject screen;
    int told = 0;
    fixture.logic->addTarget(&screen, [&told] { ++told; });

    if (onLoadingQueue) {
        QSemaphore done;
        // The task uses the semaphore and the fixture by reference, so the scope has to stay open
        // until it ends. The waits below hold it open for up to 10 seconds with the main thread
        // blocked and then up to 60 with events running.
        fixture.profile.provider().q_loadData().async([&] {
            fixture.logic->checkUnknownCurrency();
            done.release();
        });
        // Blocks the main thread the way the provider's teardown does.
        const bool finishedWhileBlocked = done.tryAcquire(1, 10000);
        // A task stuck on the main thread is let go before the profile closes.
        if (!finishedWhileBlocked)
            QTRY_VERIFY_WITH_TIMEOUT(done.tryAcquire(), 60000);
        // Checked only after the task was given its chance to end, so work that needs the main
        // thread shows up as a failed test and not as a hang while the profile closes.
        QVERIFY(finishedWhileBlocked);
    } else {
        fixture.logic->checkUnknownCurrency();
    }

    const QStringList codes = fixture.logic->getCurrencyCodes();
    QVERIFY(codes.contains(QStringLiteral("NZD")));
    QVERIFY(codes.size() > before);
    const auto nzd = fixture.logic->getCurrency(QStringLiteral("NZD"));
    QVERIFY(nzd);
    QCOMPARE(nzd->rate(), 1.0);
    QVERIFY(!nzd->isDefault() && !nzd->isFavorite());
    QVERIFY(!nzd->symbol().isEmpty());
    // Runs the event loop, without which a notification posted from the loading queue could not
    // reach the main thread.
    QTRY_COMPARE_WITH_TIMEOUT(told, 1, 60000);
}

void CurrencyLogicTest::defaultWithoutMarkedRowBecomesUsd()
{
    Fixture fixture;
    // USD is first neither in this list nor by code, so a fallback that simply took the first row
    // would fail the test.
    QVERIFY(fixture.useRows({{QStringLiteral("EUR"), 0.8}, {QStringLiteral("USD"), 1}}));

    const auto currency = fixture.logic->getDefaultCurrency();
    QVERIFY(currency);
    QCOMPARE(currency->key(), QStringLiteral("USD"));
    QVERIFY(currency->isDefault() && currency->isFavorite());
    // Joins the code and the favourite mark of the default row: "USD" and 1 give "USD1". This
    // confirms that the choice was saved and not just made in memory.
    QCOMPARE(fixture.profile.firstText(
                 QStringLiteral("SELECT key || isFavorite FROM currency WHERE isDefault = 1")),
             QStringLiteral("USD1"));
    QCOMPARE(fixture.defaultCode(), QStringLiteral("USD"));
}

void CurrencyLogicTest::defaultReadWithAnotherRateIsStoredAsOne_data()
{
    QTest::addColumn<bool>("listsFirst");
    QTest::newRow("looked up") << false;
    QTest::newRow("loaded into the lists first") << true;
}

// Gives the default a stored rate of 2, then reads it directly or after the lists were loaded.
// Both ways have to end with 1 in memory and in the row, as other rates are expressed relative to
// the default.
void CurrencyLogicTest::defaultReadWithAnotherRateIsStoredAsOne()
{
    QFETCH(bool, listsFirst);
    Fixture fixture;
    QVERIFY(fixture.useRows({{QStringLiteral("EUR"), 1, true}, {QStringLiteral("USD"), 0.8}}));
    // Written after useRows(), because that call already reads the default and could correct a
    // wrong rate before the test begins. Memory is cleared again afterwards so that the next read
    // meets the 2.
    QVERIFY(fixture.profile.exec(QStringLiteral("UPDATE currency SET rate = 2 WHERE key = 'EUR'")));
    fixture.profile.provider().removeAllObjects();
    fixture.logic->clearArrays();

    if (listsFirst) {
        // The list load holds the lists' lock, where no row is written.
        QCOMPARE(fixture.logic->arrayObject().size(), 2);
        // The stored 2 is therefore still there after the list load; the lookup by code that
        // follows is what brings the row to 1.
        QCOMPARE(fixture.storedRate(QStringLiteral("EUR")), 2.0);
    }
    const auto euro = fixture.logic->getCurrency(QStringLiteral("EUR"));
    QVERIFY(euro);
    QCOMPARE(euro->rate(), 1.0);
    QCOMPARE(fixture.storedRate(QStringLiteral("EUR")), 1.0);
}

void CurrencyLogicTest::someCodesShowTheirCodeAsSymbol_data()
{
    // symbol is what the row holds, shown is what the loaded Currency answers. The EUR row is the
    // counterexample, where both are the same.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("shown");
    QTest::newRow("KRW") << QStringLiteral("KRW") << QStringLiteral("\u20A9")
                         << QStringLiteral("KRW");
    QTest::newRow("IRR") << QStringLiteral("IRR") << QStringLiteral("\uFDFC")
                         << QStringLiteral("IRR");
    QTest::newRow("KHR") << QStringLiteral("KHR") << QStringLiteral("\u17DB")
                         << QStringLiteral("KHR");
    QTest::newRow("EUR keeps its own")
        << QStringLiteral("EUR") << QStringLiteral("\u20AC") << QStringLiteral("\u20AC");
}

void CurrencyLogicTest::someCodesShowTheirCodeAsSymbol()
{
    QFETCH(QString, code);
    QFETCH(QString, symbol);
    QFETCH(QString, shown);
    Fixture fixture;
    // USD carries the default mark, so the currency under test is an ordinary row and its rate of
    // 2 is left alone.
    QVERIFY(fixture.useRows({{QStringLiteral("USD"), 1, true}, {code, 2, false, true, symbol}}));

    const auto currency = fixture.logic->getCurrency(code);
    QVERIFY(currency);
    QCOMPARE(currency->symbol(), shown);
    // Saving the currency must not write the shown code over the stored symbol.
    currency->setIsFavorite(true);
    // The changed favourite mark gives the save something to write, and the row is then read by
    // SQL because the object would show the code.
    QVERIFY(fixture.logic->editObject(currency));
    QCOMPARE(fixture.profile.firstText(
                 QStringLiteral("SELECT symbol FROM currency WHERE key = '%1'").arg(code)),
             symbol);
}

// The default currency ----------------------------------------------------------------------

void CurrencyLogicTest::defaultChangeRebasesEveryRate_data()
{
    // published is the number of default-currency messages the recording transport must have seen:
    // one for a choice made here, none for a change that came from another device, which would
    // otherwise be sent back out.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("published");
    QTest::newRow("chosen on this device") << QStringLiteral("editDefaultCurrency") << 1;
    QTest::newRow("arrived from another device")
        << QStringLiteral("editDefaultCurrencyWithoutSync") << 0;
    QTest::newRow("saved with the default mark") << QStringLiteral("editObject") << 0;
}

// Moves the default from AUD to USD along three paths and expects the same table, memory and
// provider state from each; they differ in what is sent.
void CurrencyLogicTest::defaultChangeRebasesEveryRate()
{
    QFETCH(QString, how);
    QFETCH(int, published);
    Fixture fixture;
    QVERIFY(fixture.useRows({{QStringLiteral("AUD"), 1, true},
                             {QStringLiteral("JPY"), 100},
                             {QStringLiteral("USD"), 0.5}}));
    QObject screen;
    int told = 0;
    fixture.logic->addTarget(&screen, [&told] { ++told; });

    const auto usd = fixture.logic->getCurrency(QStringLiteral("USD"));
    QVERIFY(usd);
    // Marked on the object before the call for all three paths, since editObject() has nothing
    // else to recognise a new default by.
    usd->setIsDefault(true);
    bool stored = false;
    if (how == QLatin1String("editDefaultCurrency"))
        stored = fixture.logic->editDefaultCurrency(usd);
    else if (how == QLatin1String("editDefaultCurrencyWithoutSync"))
        stored = fixture.logic->editDefaultCurrencyWithoutSync(usd);
    else
        stored = fixture.logic->editObject(usd);
    QVERIFY(stored);

    // The old rates are divided by the new default's 0.5: AUD 1 / 0.5 = 2, JPY 100 / 0.5 = 200,
    // USD 0.5 / 0.5 = 1.
    QCOMPARE(fixture.storedRate(QStringLiteral("AUD")), 2.0);
    QCOMPARE(fixture.storedRate(QStringLiteral("JPY")), 200.0);
    QCOMPARE(fixture.storedRate(QStringLiteral("USD")), 1.0);
    QCOMPARE(fixture.logic->getCurrency(QStringLiteral("AUD"))->rate(), 2.0);
    QVERIFY(!fixture.logic->getCurrency(QStringLiteral("AUD"))->isDefault());
    // An old default that kept its mark would show here as a second code.
    QCOMPARE(fixture.profile.firstText(
                 QStringLiteral("SELECT group_concat(key) FROM currency WHERE isDefault = 1")),
             QStringLiteral("USD"));
    QCOMPARE(fixture.defaultCode(), QStringLiteral("USD"));
    QCOMPARE(fixture.transport.log->sendDefaultCurrencyCalls, published);
    // At least one notification is required; the exact number is left open for the three paths.
    QTRY_VERIFY_WITH_TIMEOUT(told > 0, 60000);
}

void CurrencyLogicTest::unusableRateCannotBecomeDefault_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("editDefaultCurrency") << QStringLiteral("editDefaultCurrency");
    QTest::newRow("editDefaultCurrencyWithoutSync")
        << QStringLiteral("editDefaultCurrencyWithoutSync");
    QTest::newRow("editObject") << QStringLiteral("editObject");
}

// Tries to make JPY, stored at 0, the default. Rebasing would divide by that 0, so each path has
// to refuse and leave the table, memory, provider, transport and journal as they were.
void CurrencyLogicTest::unusableRateCannotBecomeDefault()
{
    QFETCH(QString, how);
    Fixture fixture;
    QVERIFY(fixture.useRows({{QStringLiteral("AUD"), 1, true},
                             {QStringLiteral("JPY"), 0},
                             {QStringLiteral("USD"), 0.5}}));
    const QString table = fixture.table();
    // Counted before the attempt and again at the end, so a refused change that still left an
    // entry in the journal is noticed.
    const QString journal = fixture.profile.firstText(QStringLiteral("SELECT count(*) FROM sync"));

    const auto jpy = fixture.logic->getCurrency(QStringLiteral("JPY"));
    QVERIFY(jpy);
    // The damage stays visible instead of passing for a rate of 1.
    QVERIFY(!(jpy->rate() > 0));
    jpy->setIsDefault(true);
    // Starts at the unwanted answer, so the check fails unless the call really returns false.
    bool stored = true;
    if (how == QLatin1String("editDefaultCurrency"))
        stored = fixture.logic->editDefaultCurrency(jpy);
    else if (how == QLatin1String("editDefaultCurrencyWithoutSync"))
        stored = fixture.logic->editDefaultCurrencyWithoutSync(jpy);
    else
        stored = fixture.logic->editObject(jpy);

    QVERIFY(!stored);
    QCOMPARE(fixture.table(), table);
    QCOMPARE(fixture.defaultCode(), QStringLiteral("AUD"));
    // The test set this mark itself; a refusal has to take it off the caller's object as well, or
    // memory would name two defaults.
    QVERIFY(!jpy->isDefault());
    // A rebase that changed the objects before it was refused would show here as a rate other than
    // 0.5.
    QCOMPARE(fixture.logic->getCurrency(QStringLiteral("USD"))->rate(), 0.5);
    QCOMPARE(fixture.transport.log->sendDefaultCurrencyCalls, 0);
    QCOMPARE(fixture.profile.firstText(QStringLiteral("SELECT count(*) FROM sync")), journal);
}

// Adding and re-basing -----------------------------------------------------------------------

void CurrencyLogicTest::addCurrencyAndRebaseAnswerAsStored_data()
{
    QTest::addColumn<QString>("function");
    // addCurrency: "code|name|symbol"; updateDefautCurrency: the default's rate in memory, and
    // "refused" when the table refuses the write.
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("stored");
    // The row addCurrency adds, as "key:name:symbol:rate:isDefault:isFavorite:isGeneral".
    QTest::addColumn<QString>("added");
    // Stored and remembered rates have separate columns because a refusal can leave them
    // different, as in the row where the default's rate is 0.
    QTest::addColumn<QString>("storedRates");
    QTest::addColumn<QString>("ratesInMemory");
    QTest::addColumn<int>("told");

    // Before each row: AUD the default at 1, JPY at 100, USD at 0.5.
    const QString before = QStringLiteral("AUD 1 JPY 100 USD 0.5");
    QTest::newRow("named: rate 1, neither default nor favourite, general")
        << "addCurrency"
        << "NZD|New Zealand dollar|NZ$" << true << "NZD:New Zealand dollar:NZ$:1.0:0:0:1" << before
        << before << 0;
    // The two colons in a row after XAU are the empty name, and the last 0 is the general mark
    // that a nameless currency does not get.
    QTest::newRow("without a name: not general")
        << "addCurrency"
        << "XAU||XAU" << true << "XAU::XAU:1.0:0:0:0" << before << before << 0;
    QTest::newRow("code already stored: refused")
        << "addCurrency"
        << "JPY|Yen|Y" << false << "" << before << before << 0;
    QTest::newRow("no code: refused") << "addCurrency"
                                      << "|Nothing|?" << false << "" << before << before << 0;
    // AUD is at 2 in memory, so JPY becomes 100 / 2 = 50, USD 0.5 / 2 = 0.25 and AUD 2 / 2 = 1.
    QTest::newRow("every rate divided by the default's, the default at 1, observers told")
        << "updateDefautCurrency"
        << "2" << true << ""
        << "AUD 1 JPY 50 USD 0.25"
        << "AUD 1 JPY 50 USD 0.25" << 1;
    // Nothing changes in the rates, yet the call succeeds and observers are still told once.
    QTest::newRow("default already at 1: the rates stay")
        << "updateDefautCurrency"
        << "1" << true << "" << before << before << 1;
    // Dividing by 0 is refused. The table keeps AUD at 1 while the object keeps the 0 the test
    // gave it.
    QTest::newRow("default without a usable rate: refused")
        << "updateDefautCurrency"
        << "0" << false << "" << before << "AUD 0 JPY 100 USD 0.5" << 0;
    // After the refused write AUD is back at the stored 1 in memory, not at the 2 it held when the
    // call began.
    QTest::newRow("a refused write leaves rows and memory as stored")
        << "updateDefautCurrency"
        << "2 refused" << false << "" << before << before << 0;
}

// Runs one of two functions on the same three rows. For addCurrency the whole table is compared
// with the old rows plus the expected one; for updateDefautCurrency the rates are compared, stored
// and in memory.
void CurrencyLogicTest::addCurrencyAndRebaseAnswerAsStored()
{
    QFETCH(QString, function);
    QFETCH(QString, input);
    QFETCH(bool, stored);
    QFETCH(QString, added);
    QFETCH(QString, storedRates);
    QFETCH(QString, ratesInMemory);
    QFETCH(int, told);

    Fixture fixture;
    QVERIFY(fixture.useRows({{QStringLiteral("AUD"), 1, true},
                             {QStringLiteral("JPY"), 100},
                             {QStringLiteral("USD"), 0.5}}));
    // Split into rows so that the expected new one can be put among them later.
    QStringList rows = fixture.table().split(u';');
    QObject screen;
    int heard = 0;
    fixture.logic->addTarget(&screen, [&heard] { ++heard; });

    bool answer = false;
    if (function == QLatin1String("addCurrency")) {
        const QStringList fields = input.split(u'|');
        auto currency = std::make_shared<Currency>(BaseObject::blank);
        currency->setKey(fields.at(0));
        currency->setName(fields.at(1));
        currency->setSymbol(fields.at(2));
        // What the object holds besides code, name and symbol is not stored.
        QVERIFY(currency->setRate(0.25));
        currency->setIsDefault(true);
        currency->setIsFavorite(true);
        answer = fixture.logic->addCurrency(currency);
    } else {
        // The trigger aborts at USD and lets other rows through, so whatever was written before it
        // in the same change has to be undone.
        if (input.endsWith(QLatin1String("refused")))
            QVERIFY(fixture.profile.exec(
                QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON currency WHEN NEW.key = "
                               "'USD' BEGIN SELECT RAISE(ABORT, 'no'); END")));
        const auto aud = fixture.logic->getCurrency(QStringLiteral("AUD"));
        QVERIFY(aud);
        // Changes the object and not the row. This reaches the logic because getCurrency() hands
        // out the object the logic itself works with. section() takes the first word, so "2
        // refused" gives 2.
        aud->restoreRate(input.section(u' ', 0, 0).toDouble());
        answer = fixture.logic->updateDefautCurrency();
    }
    // Delivers notifications that are still queued. Without it a row expecting 0 could pass while
    // one was waiting.
    QCoreApplication::processEvents();

    QCOMPARE(answer, stored);
    // table() lists rows by key, so the added row is sorted into place: NZD lands between JPY and
    // USD.
    if (!added.isEmpty()) {
        rows.append(added);
        rows.sort();
    }
    if (function == QLatin1String("addCurrency"))
        QCOMPARE(fixture.table(), rows.join(u';'));
    // Builds text like "AUD 1 JPY 100 USD 0.5" from the objects or from the table. The fixed order
    // of the codes has to match the expected columns.
    const auto ratesOf = [&](bool memory) {
        QStringList rates;
        for (const QString code : {"AUD", "JPY", "USD"}) {
            rates << code
                  << QString::number(memory ? fixture.logic->getCurrency(code)->rate()
                                            : fixture.storedRate(code));
        }
        return rates.join(u' ');
    };
    QCOMPARE(ratesOf(false), storedRates);
    QCOMPARE(ratesOf(true), ratesInMemory);
    QCOMPARE(heard, told);
}

// The rate download -------------------------------------------------------------------------

void CurrencyLogicTest::download(Fixture& fixture, RecordingDelegate& delegate)
{
    // Set before the start, so the end of the download cannot be missed, and cleared at the close
    // because the delegate is a local of the caller.
    fixture.logic->setDelegate(&delegate);
    fixture.logic->updateCurrencyRates();
    // Waits for either end, with events running so the network can work. The update must no longer
    // count as running once the delegate has been told.
    QTRY_VERIFY_WITH_TIMEOUT(delegate.finished + delegate.errors.size() > 0, 60000);
    QVERIFY(!fixture.logic->isUpdating());
    fixture.logic->setDelegate(nullptr);
}

void CurrencyLogicTest::refreshOnlyAfterMoreThanADay_data()
{
    // Age of the last update in seconds, -1 meaning there was none. The limit is strict: 86400
    // seconds cause no request, 86401 cause one.
    QTest::addColumn<qint64>("age");
    QTest::addColumn<int>("requests");
    QTest::newRow("an hour ago") << qint64(3600) << 0;
    QTest::newRow("exactly a day ago") << qint64(86400) << 0;
    QTest::newRow("a day and a second ago") << qint64(86401) << 1;
    QTest::newRow("two days ago") << qint64(2 * 86400) << 1;
    QTest::newRow("never") << qint64(-1) << 1;
}

void CurrencyLogicTest::refreshOnlyAfterMoreThanADay()
{
    QFETCH(qint64, age);
    QFETCH(int, requests);
    if (m_certificate.isNull())
        QSKIP("openssl is needed for the local rate server");
    // Fixes the time the ages are measured against; with the real clock the case of exactly a day
    // could tip over while the test runs.
    ScopedFixedClock clock(kNow);
    Fixture fixture;
    test::LocalRateServer server;
    QVERIFY(server.start(m_certificate, m_key));
    // Read after start(), since the address carries the port the server listens on.
    UserDefaults::standard().setObject(server.address(), CurrencyLogic::kRateServiceAddressKey);
    fixture.logic->setTrustedCertificates({m_certificate});
    QVERIFY(fixture.setCurrencyUpdate(age < 0 ? QDateTime() : kNow.addSecs(-age)));

    RecordingDelegate delegate;
    fixture.logic->setDelegate(&delegate);
    // Called directly and not through download(), which starts a refresh whatever the age and
    // could not show that the delegate is told before this call returns.
    fixture.logic->updateCurrencyRatesIfNeed();
    if (requests == 0) {
        // Told at once, before any event could run.
        QCOMPARE(delegate.finished, 1);
        QVERIFY(!fixture.logic->isUpdating());
        // Gives a request that was started wrongly time to reach the server before the requests
        // are counted.
        QTest::qWait(100);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(delegate.finished + delegate.errors.size() > 0, 60000);
    }
    fixture.logic->setDelegate(nullptr);
    QCOMPARE(delegate.errors, QStringList());
    QCOMPARE(delegate.finished, 1);
    QCOMPARE(server.requests.size(), requests);
    if (requests > 0) {
        QVERIFY(server.requests.first().startsWith(QLatin1String("GET ")));
        // A refresh stores the clock's present time, not the older date set above.
        QCOMPARE(fixture.currencyUpdate(), kNow.toSecsSinceEpoch());
    }
}

void CurrencyLogicTest::rateQueryNamesDefaultAndEuroRate_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("generalDefault");
    QTest::addColumn<double>("euroRate");
    QTest::addColumn<QString>("query");
    const QString target = QStringLiteral("/scripts/dorvask/get_rates.php?currency=AUD");
    // The table has EUR at 1.25 here too, but a general default is named alone, without a rate.
    QTest::newRow("general default") << QString() << true << 1.25 << target;
    QTest::newRow("other default")
        << QString() << false << 1.25 << target + QStringLiteral("&rate=1.2500");
    // German number formatting would give "1,2500"; the query has to keep the point whatever the
    // locale.
    QTest::newRow("other default, German region")
        << QStringLiteral("de_DE") << false << 1.25 << target + QStringLiteral("&rate=1.2500");
    // 0.01234 is cut to four decimals, giving 0.0123.
    QTest::newRow("four decimals")
        << QString() << false << 0.01234 << target + QStringLiteral("&rate=0.0123");
    // A euroRate of 0 means that no EUR row is inserted; the parameter is still sent, as 0.0000.
    QTest::newRow("no euro") << QString() << false << 0.0
                             << target + QStringLiteral("&rate=0.0000");
}

void CurrencyLogicTest::rateQueryNamesDefaultAndEuroRate()
{
    QFETCH(QString, locale);
    QFETCH(bool, generalDefault);
    QFETCH(double, euroRate);
    QFETCH(QString, query);
    if (m_certificate.isNull())
        QSKIP("openssl is needed for the local rate server");
    Fixture fixture;
    QList<Row> rows{{QStringLiteral("AUD"), 1, true, generalDefault}, {QStringLiteral("USD"), 0.7}};
    if (euroRate > 0)
        rows.append({QStringLiteral("EUR"), euroRate});
    QVERIFY(fixture.useRows(rows));
    test::LocalRateServer server;
    QVERIFY(server.start(m_certificate, m_key));
    UserDefaults::standard().setObject(server.address(), CurrencyLogic::kRateServiceAddressKey);
    fixture.logic->setTrustedCertificates({m_certificate});

    // Held by pointer because some rows use no locale of their own. It outlives the if and so
    // covers the download, in which the query is built.
    std::unique_ptr<ScopedLocale> scoped;
    if (!locale.isEmpty())
        scoped = std::make_unique<ScopedLocale>(locale);
    RecordingDelegate delegate;
    download(fixture, delegate);

    QCOMPARE(delegate.errors, QStringList());
    // Comparing the whole list also proves that exactly one request was made.
    QCOMPARE(server.requests, QStringList{QStringLiteral("GET %1 HTTP/1.1").arg(query)});
}

void CurrencyLogicTest::answerChangesOnlyUsableKnownRates_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<double>("chf");
    QTest::addColumn<double>("usd");
    // CHF alone changes. ZZZ has no row, JPY has no number, and 0 and nan are not usable rates.
    QTest::newRow("mixed answer") << QByteArray("CHF=0.9;;ZZZ=3;JPY;EUR=0;GBP=nan") << 0.9 << 1.0;
    // The default stays at 1 even when the answer gives it a rate of 2, because the other rates
    // are relative to it.
    QTest::newRow("answer names the default") << QByteArray("USD=2;CHF=0.95") << 0.95 << 1.0;
}

void CurrencyLogicTest::answerChangesOnlyUsableKnownRates()
{
    QFETCH(QByteArray, answer);
    QFETCH(double, chf);
    QFETCH(double, usd);
    if (m_certificate.isNull())
        QSKIP("openssl is needed for the local rate server");
    ScopedFixedClock clock(kNow);
    Fixture fixture;
    QVERIFY(fixture.useRows({{QStringLiteral("USD"), 1, true},
                             {QStringLiteral("CHF"), 1.1},
                             {QStringLiteral("EUR"), 0.8},
                             {QStringLiteral("GBP"), 0.6},
                             {QStringLiteral("JPY"), 150}}));
    // An old date, so that finding kNow afterwards proves the download stored a new one.
    QVERIFY(fixture.setCurrencyUpdate(kNow.addDays(-3)));
    test::LocalRateServer server;
    server.answer = answer;
    QVERIFY(server.start(m_certificate, m_key));
    UserDefaults::standard().setObject(server.address(), CurrencyLogic::kRateServiceAddressKey);
    fixture.logic->setTrustedCertificates({m_certificate});
    QObject screen;
    int told = 0;
    fixture.logic->addTarget(&screen, [&told] { ++told; });

    RecordingDelegate delegate;
    download(fixture, delegate);

    QCOMPARE(delegate.errors, QStringList());
    QCOMPARE(delegate.finished, 1);
    QCOMPARE(fixture.storedRate(QStringLiteral("CHF")), chf);
    QCOMPARE(fixture.logic->getCurrency(QStringLiteral("CHF"))->rate(), chf);
    QCOMPARE(fixture.storedRate(QStringLiteral("USD")), usd);
    QCOMPARE(fixture.logic->getCurrency(QStringLiteral("USD"))->rate(), usd);
    QCOMPARE(fixture.storedRate(QStringLiteral("EUR")), 0.8);
    QCOMPARE(fixture.storedRate(QStringLiteral("GBP")), 0.6);
    QCOMPARE(fixture.storedRate(QStringLiteral("JPY")), 150.0);
    // Still the five rows from above: the unknown ZZZ was not added as a sixth.
    QCOMPARE(fixture.logic->getCurrencyCodes().size(), 5);
    QCOMPARE(fixture.currencyUpdate(), kNow.toSecsSinceEpoch());
    QTRY_VERIFY_WITH_TIMEOUT(told > 0, 60000);
}

void CurrencyLogicTest::failedDownloadChangesNothing_data()
{
    // The name picks the one thing the test sets up differently; the rest of the setup would lead
    // to a successful download.
    QTest::addColumn<QString>("failure");
    QTest::newRow("connection refused") << QStringLiteral("refused");
    QTest::newRow("server error") << QStringLiteral("status");
    QTest::newRow("answer longer than 64 KiB") << QStringLiteral("long");
    QTest::newRow("certificate not trusted") << QStringLiteral("untrusted");
    QTest::newRow("plain http address") << QStringLiteral("http");
}

// Lets the download fail at different stages, from connecting to reading the answer, and expects
// one error, no success, and the table, memory and update date untouched.
void CurrencyLogicTest::failedDownloadChangesNothing()
{
    QFETCH(QString, failure);
    if (m_certificate.isNull())
        QSKIP("openssl is needed for the local rate server");
    ScopedFixedClock clock(kNow);
    Fixture fixture;
    QVERIFY(fixture.useRows({{QStringLiteral("USD"), 1, true}, {QStringLiteral("CHF"), 1.1}}));
    const QDateTime lastUpdate = kNow.addDays(-3);
    QVERIFY(fixture.setCurrencyUpdate(lastUpdate));
    const QString table = fixture.table();

    // For the long case, "CHF=0.9;" is 8 bytes, so a cap of 65536 gives 65536 / 8 + 1 = 8193
    // entries or 65544 bytes, just above it.
    test::LocalRateServer server;
    // Long enough to pass the cap, in entries the parser would otherwise take.
    server.answer = failure == QLatin1String("long")
                        ? QByteArray("CHF=0.9;").repeated(RateAnswer::kMaximumSize / 8 + 1)
                        : QByteArray("CHF=0.9");
    // The answer remains a usable CHF=0.9 beside the status 500, so a download that ignored the
    // status would change the rate and be noticed.
    server.status = failure == QLatin1String("status") ? 500 : 200;
    QVERIFY(server.start(m_certificate, m_key));
    QString address = server.address();
    // The second server ends with this block, while its address lives on in the string. The first
    // one keeps running elsewhere and is not contacted.
    if (failure == QLatin1String("refused")) {
        // A port nobody listens on: the server's own, once it is closed.
        test::LocalRateServer closed;
        QVERIFY(closed.start(m_certificate, m_key));
        address = closed.address();
    } else if (failure == QLatin1String("http")) {
        address.replace(QStringLiteral("https:"), QStringLiteral("http:"));
    }
    UserDefaults::standard().setObject(address, CurrencyLogic::kRateServiceAddressKey);
    // Without this call the server's own certificate is unknown to the logic, and the connection
    // has to fail.
    if (failure != QLatin1String("untrusted"))
        fixture.logic->setTrustedCertificates({m_certificate});

    RecordingDelegate delegate;
    download(fixture, delegate);

    QCOMPARE(delegate.finished, 0);
    QCOMPARE(delegate.errors.size(), 1);
    QCOMPARE(fixture.table(), table);
    QCOMPARE(fixture.logic->getCurrency(QStringLiteral("CHF"))->rate(), 1.1);
    QCOMPARE(fixture.currencyUpdate(), lastUpdate.toSecsSinceEpoch());
}

void CurrencyLogicTest::rolledBackDownloadPutsEveryRateBackAsStored_data()
{
    // The two triggers stop the change at its last rate and at its date. In the second case the
    // rates are already accepted, so their return shows that rates and date are saved together or
    // not at all.
    QTest::addColumn<QString>("trigger");
    QTest::newRow("the last rate refused")
        << QStringLiteral("BEFORE UPDATE ON currency WHEN NEW.key = 'JPY'");
    QTest::newRow("the update date refused") << QStringLiteral("BEFORE UPDATE ON service");
}

void CurrencyLogicTest::rolledBackDownloadPutsEveryRateBackAsStored()
{
    QFETCH(QString, trigger);
    if (m_certificate.isNull())
        QSKIP("openssl is needed for the local rate server");
    ScopedFixedClock clock(kNow);
    Fixture fixture;
    // JPY starts at an unusable 0 on purpose: undoing the download must bring back that 0 and not
    // a tidier 1.
    QVERIFY(fixture.useRows({{QStringLiteral("USD"), 1, true},
                             {QStringLiteral("CHF"), 1.1},
                             {QStringLiteral("EUR"), 0.8},
                             {QStringLiteral("JPY"), 0}}));
    QVERIFY(fixture.setCurrencyUpdate(kNow.addDays(-3)));
    const QString table = fixture.table();
    // Holds the very objects the download updates, so the checks see their restored rates and not
    // freshly loaded copies.
    QList<std::shared_ptr<Currency>> currencies;
    for (const QString& code :
         {QStringLiteral("CHF"), QStringLiteral("EUR"), QStringLiteral("JPY")})
        currencies.append(fixture.logic->getCurrency(code));
    for (const auto& currency : std::as_const(currencies))
        QVERIFY(currency);
    // Created after the update date was set above, because the second trigger would refuse that
    // write as well.
    QVERIFY(fixture.profile.exec(
        QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
            .arg(trigger)));
    test::LocalRateServer server;
    // All three rates are usable and JPY comes last, so CHF and EUR have new values to be taken
    // back when it is refused.
    server.answer = QByteArray("CHF=0.9;EUR=0.85;JPY=140");
    QVERIFY(server.start(m_certificate, m_key));
    UserDefaults::standard().setObject(server.address(), CurrencyLogic::kRateServiceAddressKey);
    fixture.logic->setTrustedCertificates({m_certificate});

    RecordingDelegate delegate;
    download(fixture, delegate);

    QCOMPARE(delegate.errors.size(), 1);
    QCOMPARE(fixture.table(), table);
    QCOMPARE(currencies.at(0)->rate(), 1.1);
    QCOMPARE(currencies.at(1)->rate(), 0.8);
    QCOMPARE(currencies.at(2)->rate(), 0.0);
    // Restored is not usable: converting through the bad rate still counts it as 1.
    Balance account;
    account.setCurrency(currencies.at(2));
    account.setSum(50);
    // Counted as 1, the rate leaves 50 at 50; the stored 0 used as it is could not give that sum.
    QCOMPARE(account.defaultCurrencySum(), 50.0);
}

// Provides a main() with a QCoreApplication, which the event loop, timers and network need, but no
// GUI. The moc include after it is required because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(CurrencyLogicTest)
#include "tst_currencylogic.moc"
