#pragma once

#include "logic/BaseLogic.h"
#include "logic/RateAnswer.h"
#include "storage/ProfileDefaultsLogic.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

class QNetworkAccessManager;
class QObject;
class QNetworkReply;

namespace dorvask {

class Currency;
class SyncLogic;

// The currencies of the open profile (table `currency`), every rate kept against the profile's
// default currency, and the daily rate download.
//
// A rate is the number of units of a currency worth one unit of the default currency, so the
// default's own rate is 1 and choosing another default divides every rate by the new default's
// old rate. Rates must be finite and above zero: a default whose rate is not, or an answer entry
// that is not, is refused. A row holding such a rate reads as it is (the currency's rate() is
// then not usable), so it can be told apart from a real 1.
//
// Currencies are not journaled: the only change other devices hear of is the choice of the
// default, which editDefaultCurrency() hands to the change journal.
//
// The download runs on the main thread's event loop over HTTPS with certificate checks and a
// time-out; the answer is read on a worker and applied, in one transaction, on the main thread.
// Writes answer whether they were stored; a failed one rolls back and reads the touched
// currencies back from their rows, so memory shows what is stored.
class CurrencyLogic : public BaseLogic, public CurrencyDefaultsLogic, public CurrencyRefreshLogic
{
public:
    // The user default holding the rate service's scheme and host; only https addresses are
    // used.
    static const QString kRateServiceAddressKey;
    static const QString kDefaultRateServiceAddress;
    static constexpr int kRequestTimeoutMs = 30'000;

    explicit CurrencyLogic(BaseProvider& provider);
    ~CurrencyLogic() override;

    // Registers the maker under the name currencies give as their logic.
    static void registerLogic();

    // The identity map's currency, else the row with that code; null when there is none.
    KeyedObjectPtr getObject(const QString& key) override;
    [[nodiscard]] std::shared_ptr<Currency> getCurrency(const QString& code);
    // The map's object for the row's code, else a new currency from the row (the row reader's
    // corrections applied) that then joins the map.
    KeyedObjectPtr getObjectWithStatement(Statement& statement) override;
    // Reads name, symbol, rate and flags of the currency's row back into it.
    void reloadObject(const KeyedObjectPtr& object) override;

    std::shared_ptr<Currency> getDefaultCurrency() override;
    // Sorted by code; each list empty when the table cannot be read.
    [[nodiscard]] QList<std::shared_ptr<Currency>> getArray();
    [[nodiscard]] QStringList getCurrencyCodes();
    [[nodiscard]] QList<std::shared_ptr<Currency>> getFavoriteCurrencyArray();
    [[nodiscard]] QList<std::shared_ptr<Currency>> getGeneralCurrencyArray();
    [[nodiscard]] QList<std::shared_ptr<Currency>> getOtherCurrencyArray();

    // Inserts the row with all seven columns. Refuses a currency whose rate is not usable.
    [[nodiscard]] bool addDirectObject(const std::shared_ptr<Currency>& currency);
    // addDirectObject(), then the currency joins the identity map and the lists and the
    // observers are told.
    bool addObject(const KeyedObjectPtr& object) override;
    // A row with rate 1, neither default nor favourite, general exactly when it has a name.
    [[nodiscard]] bool addCurrency(const std::shared_ptr<Currency>& currency);
    // Writes the row; a currency marked default that is not the provider's default yet becomes
    // it (the previous one unmarked, every rate re-based). Refuses, changing nothing, when the
    // new default's rate is not usable. Not sent to other devices.
    bool editObject(const KeyedObjectPtr& object) override;
    // Only the rate column; false when the provider is gone, the rate is not usable or the
    // write failed.
    [[nodiscard]] bool editCurrencyRate(const std::shared_ptr<Currency>& currency);
    // Re-bases every rate on the provider's default currency: each divided by the default's
    // current rate, the default's own set to 1, then tells the observers. Refused when that rate
    // is not usable; a failed write leaves rows and memory as they were.
    [[nodiscard]] bool updateDefautCurrency();
    // Makes the currency, which the caller has marked default, the profile's default: the
    // rows' marks, the provider's default and every rate. Refused, changing nothing, when its
    // rate is not usable. For a default that arrives from another device.
    [[nodiscard]] bool editDefaultCurrencyWithoutSync(const std::shared_ptr<Currency>& currency);
    // As above, then the choice is published to the profile's other devices.
    [[nodiscard]] bool editDefaultCurrency(const std::shared_ptr<Currency>& currency);

    void checkUnknownCurrency() override;
    // The currencies of a new profile, the device's own as the default. False, with the table
    // as it was, when they could not be stored.
    [[nodiscard]] bool fillNewDatabase() override;

    CurrencyLogicDelegate* delegate() const override;
    void setDelegate(CurrencyLogicDelegate* delegate) override;
    void updateCurrencyRatesIfNeed() override;
    // Starts a download unless one is under way. Main thread only.
    void updateCurrencyRates();
    // Whether a download or the applying of its answer is under way.
    [[nodiscard]] bool isUpdating() const;
    // The address of the rate request for the profile's default currency as it is now; empty
    // when there is no default currency or no usable https base address.
    [[nodiscard]] QUrl rateRequestUrl();

    // For tests against a local server: certificates trusted on top of the system's. The
    // checks themselves stay on.
    void setTrustedCertificates(const QList<QSslCertificate>& certificates);

    void setProvider(BaseProvider* provider) override;

protected:
    void fillArrayFromDatabase() override;

private:
    // The currencies of the query's rows. With settle, a default whose stored rate was not 1
    // gets its row corrected afterwards; the list load passes false, as it runs under the lists'
    // lock, where a write could wait on a writer that waits for the lists.
    [[nodiscard]] QList<std::shared_ptr<Currency>> readCurrencies(const char* sql,
                                                                  bool settle = true);
    // Writes rate 1 into the row of a default currency read with another stored rate.
    void settleDefaultRate();
    // nullopt when the table cannot be read.
    [[nodiscard]] std::optional<QStringList> readCodes();
    // Name, symbol, rate and flags of the current row into the currency.
    void readRow(Currency& currency, Statement& statement) const;
    [[nodiscard]] bool writeRow(const Currency& currency);
    [[nodiscard]] bool insertValues(const QString& code, const QString& name, const QString& symbol,
                                    double rate, bool isDefault, bool isFavorite, bool isGeneral);
    // Re-bases without a transaction of its own.
    [[nodiscard]] bool rebase(const std::shared_ptr<Currency>& defaultCurrency);
    // After a rollback: every loaded currency back to its row, the provider's default back to
    // what it was.
    void restoreFromRows(const std::shared_ptr<Currency>& previousDefault);
    [[nodiscard]] SyncLogic* syncLogic() const;

    // The default currency last read with a stored rate other than 1.
    std::mutex m_unsettledMutex;
    std::weak_ptr<Currency> m_unsettledDefault;

    // Stops a running download without telling anyone.
    void cancelDownload();
    void finishDownload(QNetworkReply* reply);
    void applyRates(const QList<RateAnswer::Rate>& rates);
    void failDownload(const QString& error);
    void tellFinished();

    CurrencyLogicDelegate* m_delegate = nullptr;
    std::unique_ptr<QNetworkAccessManager> m_network;
    // Receiver of the running reply's signals; dropping it silences the reply.
    std::unique_ptr<QObject> m_replyContext;
    QNetworkReply* m_reply = nullptr;
    QByteArray m_receivedData;
    bool m_answerTooLong = false;
    // A download, or the reading and applying of its answer, is under way.
    bool m_updating = false;
    QList<QSslCertificate> m_trustedCertificates;
    // Work handed to a worker or queued for the main thread checks it before touching the
    // logic, which may have gone meanwhile.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace dorvask
