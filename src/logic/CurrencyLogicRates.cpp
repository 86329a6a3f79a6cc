/*
 * Downloads exchange rates over HTTPS and stores them in the open profile.
 * updateCurrencyRatesIfNeed() starts a download when the stored update time is too old;
 * updateCurrencyRates() builds the request and collects the answer in m_receivedData up to a size
 * cap. finishDownload() has the bytes parsed on a worker, and applyRates() then writes the rates
 * and the update time in one transaction on the main thread. m_updating is true from the request
 * to the end of applyRates(), unless cancelDownload() clears it earlier.
 */
#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "logic/CurrencyLogic.h"
#include "model/Currency.h"
#include "schema/DatabaseProvider.h"
#include "storage/ProviderTransaction.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <cmath>
#include <utility>

namespace dorvask {

namespace {

// A profile updated exactly 86400 seconds ago still counts as fresh; at 86401 a new download
// starts.
constexpr qint64 kRefreshIntervalSeconds = 86400;

const QString kRatePath = QStringLiteral("/scripts/dorvask/get_rates.php");

} // namespace

const QString CurrencyLogic::kRateServiceAddressKey = QStringLiteral("CurrencyRateServiceAddress");
const QString CurrencyLogic::kDefaultRateServiceAddress =
    QStringLiteral("https://rates.quodlin.com");

CurrencyLogicDelegate* CurrencyLogic::delegate() const
{
    return m_delegate;
}

void CurrencyLogic::setDelegate(CurrencyLogicDelegate* delegate)
{
    m_delegate = delegate;
}

bool CurrencyLogic::isUpdating() const
{
    return m_updating;
}

void CurrencyLogic::setTrustedCertificates(const QList<QSslCertificate>& certificates)
{
    m_trustedCertificates = certificates;
}

void CurrencyLogic::updateCurrencyRatesIfNeed()
{
    DatabaseProvider* profile = databaseProvider();
    const std::optional<SystemInfo> info =
        profile != nullptr ? profile->systemInfoSnapshot() : std::nullopt;
    // With no profile or no stored info the date is invalid, which counts as out of date;
    // updateCurrencyRates() then reports a missing profile as a failure.
    const QDateTime last = info ? info->currencyUpdate() : QDateTime();
    if (last.isValid() && last.secsTo(Clock::now()) <= kRefreshIntervalSeconds) {
        tellFinished();
        return;
    }
    updateCurrencyRates();
}

// Returns an empty URL when there is no default currency with a well-formed key or no usable
// service address; updateCurrencyRates() turns that into a failure. For a general default with the
// key USD the query is just currency=USD; for one that is not general it also carries the euro's
// rate.
QUrl CurrencyLogic::rateRequestUrl()
{
    DatabaseProvider* profile = databaseProvider();
    const auto defaultCurrency = profile != nullptr ? profile->defaultCurrency() : nullptr;
    // The code goes into the query as it is, so only the form codes have may go.
    if (!defaultCurrency || !BaseObject::isWellFormedKey(defaultCurrency->key()))
        return {};

    QString address = UserDefaults::standard().stringForKey(kRateServiceAddressKey).trimmed();
    if (address.isEmpty())
        address = kDefaultRateServiceAddress;
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        logMessage(QStringLiteral("The rate service address is not an https address"));
        return {};
    }
    // The path and query are set here whatever the stored address held, and its fragment is
    // dropped, so the setting chooses the server alone.
    url.setPath(kRatePath);
    url.setFragment(QString());

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("currency"), defaultCurrency->key());
    if (!defaultCurrency->isGeneral()) {
        // The service knows the euro against everything, so a currency it may not know is
        // sent with the euro's rate; QString::number writes "." in every region.
        const auto euro = getCurrency(QStringLiteral("EUR"));
        // A missing, zero, negative or non-finite euro rate is sent as 0.0000; a rate of 1.17 goes
        // out as 1.1700.
        const double euroRate =
            euro && std::isfinite(euro->rate()) && euro->rate() > 0 ? euro->rate() : 0.0;
        query.addQueryItem(QStringLiteral("rate"), QString::number(euroRate, 'f', 4));
    }
    url.setQuery(query);
    return url;
}

void CurrencyLogic::updateCurrencyRates()
{
    // A call during a download is dropped and tells the delegate nothing.
    if (m_updating)
        return;
    DatabaseProvider* profile = databaseProvider();
    const auto defaultCurrency = profile != nullptr ? profile->defaultCurrency() : nullptr;
    if (!defaultCurrency) {
        failDownload(QStringLiteral("The profile has no default currency"));
        return;
    }
    (void)defaultCurrency->setRate(1.0);
    const QUrl url = rateRequestUrl();
    if (url.isEmpty()) {
        failDownload(QStringLiteral("The rate service address is not usable"));
        return;
    }

    // The manager and the context object are created and reset together, so testing one is enough.
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
        m_replyContext = std::make_unique<QObject>();
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kRequestTimeoutMs);
    if (!m_trustedCertificates.isEmpty()) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.addCaCertificates(m_trustedCertificates);
        request.setSslConfiguration(tls);
    }

    m_updating = true;
    m_answerTooLong = false;
    m_receivedData.clear();
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    QObject::connect(reply, &QNetworkReply::readyRead, m_replyContext.get(), [this, reply] {
        if (m_answerTooLong)
            return;
        // Reads at most one byte past the cap, which is enough to tell that an answer is too long:
        // with kMaximumSize bytes held, one more is read and the check below trips.
        m_receivedData.append(reply->read(RateAnswer::kMaximumSize + 1 - m_receivedData.size()));
        // A rate list is a few kilobytes; anything near the cap is not an answer of the service.
        if (m_receivedData.size() > RateAnswer::kMaximumSize) {
            // Set before abort(), which makes the reply emit finished: finishDownload() then runs
            // and must find the flag to report the right reason.
            m_answerTooLong = true;
            m_receivedData.clear();
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, m_replyContext.get(),
                     [this, reply] { finishDownload(reply); });
}

void CurrencyLogic::cancelDownload()
{
    // The context's connections go first, so the abort below tells nobody.
    m_replyContext.reset();
    if (m_reply != nullptr) {
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_network.reset();
    m_receivedData.clear();
    m_updating = false;
}

void CurrencyLogic::finishDownload(QNetworkReply* reply)
{
    // Only the reply m_reply points to counts; a late signal of another one must not touch the
    // current download's buffer.
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    // Checked before error(), since the abort for length sets an error too and its text would hide
    // the real reason.
    if (m_answerTooLong) {
        failDownload(QStringLiteral("The rate service's answer is longer than %1 bytes")
                         .arg(RateAnswer::kMaximumSize));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        failDownload(reply->errorString());
        return;
    }
    m_receivedData.append(reply->readAll());
    if (m_receivedData.size() > RateAnswer::kMaximumSize) {
        failDownload(QStringLiteral("The rate service's answer is longer than %1 bytes")
                         .arg(RateAnswer::kMaximumSize));
        return;
    }

    // Reading happens on a worker; what it found is applied here, on the main thread, where the
    // screens read the currencies.
    QByteArray answer = std::exchange(m_receivedData, QByteArray());
    // The worker gets the bytes by move and does not touch the object's members; those are used
    // again only in the inner task, after its check. m_updating stays true meanwhile.
    onBackground([this, alive = std::weak_ptr<int>(m_alive), answer = std::move(answer)] {
        QList<RateAnswer::Rate> rates = RateAnswer::parse(answer);
        onMain([this, alive, rates = std::move(rates)] {
            // The logic goes on the main thread only, so this check cannot race its end.
            if (alive.expired())
                return;
            applyRates(rates);
        });
    });
}

void CurrencyLogic::applyRates(const QList<RateAnswer::Rate>& rates)
{
    BaseProvider* store = provider();
    DatabaseProvider* profile = databaseProvider();
    if (store == nullptr || profile == nullptr || !store->isOpen()) {
        logMessage(QStringLiteral("Rates dropped: the profile was closed"));
        m_updating = false;
        return;
    }

    struct Change
    {
        std::shared_ptr<Currency> currency;
        double rate;
    };
    QList<Change> changes;
    const auto defaultCurrency = profile->defaultCurrency();
    const QDateTime now = Clock::now();
    const std::optional<SystemInfo> before = profile->systemInfoSnapshot();
    bool infoWritten = false;

    bool stored = false;
    {
        ProviderTransaction transaction(*store);
        stored = static_cast<bool>(transaction);
        for (const RateAnswer::Rate& entry : rates) {
            if (!stored)
                break;
            // A code the profile does not have is skipped, and so is a rate setRate() answers
            // false to; neither stops the others. A row that cannot be written does, and the whole
            // answer is given up.
            const auto currency = getCurrency(entry.code);
            if (!currency)
                continue;
            const double old = currency->rate();
            if (!currency->setRate(entry.rate))
                continue;
            changes.append(Change{currency, old});
            stored = editCurrencyRate(currency);
        }
        // The answer may name the default itself; every rate is counted in it, so it stays 1.
        if (stored && defaultCurrency && defaultCurrency->rate() != 1.0) {
            changes.append(Change{defaultCurrency, defaultCurrency->rate()});
            (void)defaultCurrency->setRate(1.0);
            stored = editCurrencyRate(defaultCurrency);
        }
        if (stored) {
            // The time is written in the same transaction as the rates, so a failed store does not
            // make old rates look fresh.
            stored =
                profile->changeSystemInfo([now](SystemInfo& info) { info.setCurrencyUpdate(now); });
            infoWritten = stored;
        }
        stored = stored && transaction.commit();
    }

    // The undo goes backwards because one currency can be in the list twice. If the answer gives a
    // default of 1.0 the rate 1.5, the list holds 1.0, then 1.5; undoing from the end finishes on
    // 1.0.
    if (!stored) {
        // Every rate goes back exactly as it was, a stored bad one too: the rows still hold it.
        for (auto it = changes.crbegin(); it != changes.crend(); ++it)
            it->currency->restoreRate(it->rate);
        if (infoWritten && before) {
            const QDateTime previous = before->currencyUpdate();
            (void)profile->changeSystemInfo(
                [previous](SystemInfo& info) { info.setCurrencyUpdate(previous); });
        }
        m_updating = false;
        failDownload(QStringLiteral("The new rates could not be stored"));
        return;
    }

    // Cleared before the delegate is called, so that a delegate which starts a new update at once
    // is not turned away.
    m_updating = false;
    tellFinished();
    perform();
}

void CurrencyLogic::failDownload(const QString& error)
{
    logMessage(QStringLiteral("Rate download failed: %1").arg(error));
    m_receivedData.clear();
    m_answerTooLong = false;
    m_updating = false;
    if (m_delegate != nullptr)
        m_delegate->currencyRatesUpdateDidFailWithError(error);
}

void CurrencyLogic::tellFinished()
{
    if (m_delegate != nullptr)
        m_delegate->currencyRatesUpdateDidDidFinish();
}

} // namespace dorvask
