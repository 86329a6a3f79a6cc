#pragma once

#include "model/BankError.h"
#include "model/BaseGuideObject.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace dorvask {

class Categories;
class Currency;

// One account of a profile: cash, a credit card, another asset or another liability, with its
// balance, its links to other accounts and categories, the state of the background computation
// of its sums, the status bits shown beside it and the settings of its bank connection.
//
// The account logic computes the sums on its own queue while screens read them, so the sums and
// the computation and status flags are atomic, and the lists are copied out under a lock. The
// bank password lives in the keychain only, never in a row or an archive.
class Balance : public BaseGuideObject, public std::enable_shared_from_this<Balance>
{
public:
    using BalanceList = QList<std::shared_ptr<Balance>>;
    using CategoryList = QList<std::shared_ptr<Categories>>;
    // Receives the new status bits, on the main thread.
    using StatusCallback = std::function<void(qint32)>;

    // Kinds (balanceType).
    static constexpr qint32 kCash = 0;
    static constexpr qint32 kCreditCard = 1;
    static constexpr qint32 kOtherAsset = 2;
    static constexpr qint32 kOtherLiability = 3;

    // Status bits.
    static constexpr qint32 kStatusStatementsTaken = 1;
    static constexpr qint32 kStatusSumDiffersFromBank = 2;
    static constexpr qint32 kStatusDirectConnect = 4;
    static constexpr qint32 kStatusDownloadFailed = 8;
    static constexpr qint32 kStatusPossibleDuplicates = 16;

    // Sums closer than this (2^-23) count as equal for the status bits.
    static constexpr double kSumTolerance = 1.1920928955078125e-7;

    // A cash account in the open profile's default currency, its sums counted as computed.
    Balance();
    explicit Balance(Blank);
    ~Balance() override;

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    // The balance in the account's currency. Setting it by 2^-23 or more makes the status bits
    // stale, and while a computation runs marks that it must run again.
    double sum() const;
    void setSum(double sum);
    // The cleared balance (equal to sum() without reconciliation); not stored.
    double clearedSum() const;
    void setClearedSum(double clearedSum);
    double limit() const;
    void setLimit(double limit);
    qint32 balanceType() const;
    void setBalanceType(qint32 balanceType);
    QString description() const;
    void setDescription(const QString& description);
    // Null only for an account decoded without one, or made while no profile was open.
    std::shared_ptr<Currency> currency() const;
    void setCurrency(std::shared_ptr<Currency> currency);
    qint32 indexNumber() const;
    void setIndexNumber(qint32 indexNumber);

    // The accounts of the other side linked to this one, in list order.
    BalanceList linksArray() const;
    void setLinksArray(BalanceList links);
    CategoryList incomeCategoryArray() const;
    void setIncomeCategoryArray(CategoryList categories);
    CategoryList outcomeCategoryArray() const;
    void setOutcomeCategoryArray(CategoryList categories);

    bool useReconcile() const;
    void setUseReconcile(bool useReconcile);

    // Held around every change of the sums that depends on what they hold (a transaction's effect
    // added to them) and around publishing computed sums, so that neither loses the other.
    [[nodiscard]] std::mutex& sumMutex() const { return m_sumMutex; }

    // The sums hold values computed from the transactions.
    bool calculateSum() const;
    void setCalculateSum(bool calculateSum);
    // A computation of the sums is running.
    bool calculatingSum() const;
    void setCalculatingSum(bool calculatingSum);
    // The sum was set while a computation ran; it runs once more when it ends.
    bool needRecalculateSum() const;
    void setNeedRecalculateSum(bool needRecalculateSum);
    // The status bits are current.
    bool calculateStatus() const;

    bool useDirectConnect() const;
    void setUseDirectConnect(bool useDirectConnect);
    // 0 none, 1 banking account, 2 credit card, 3 investment account.
    qint32 ofxServiceType() const;
    void setOfxServiceType(qint32 ofxServiceType);
    QString ofxAccountId() const;
    void setOfxAccountId(const QString& ofxAccountId);
    qint32 ofxAccountType() const;
    void setOfxAccountType(qint32 ofxAccountType);
    QString ofxBankId() const;
    void setOfxBankId(const QString& ofxBankId);
    QString ofxBrokerId() const;
    void setOfxBrokerId(const QString& ofxBrokerId);
    QString ofxDescription() const;
    void setOfxDescription(const QString& ofxDescription);
    // Empty: no bank chosen.
    QString ofxBankName() const;
    void setOfxBankName(const QString& ofxBankName);
    QString ofxFIId() const;
    void setOfxFIId(const QString& ofxFIId);
    QString ofxFIOrganization() const;
    void setOfxFIOrganization(const QString& ofxFIOrganization);
    QString ofxFIUrl() const;
    void setOfxFIUrl(const QString& ofxFIUrl);
    QString ofxFIBrokerId() const;
    void setOfxFIBrokerId(const QString& ofxFIBrokerId);
    QString ofxAppId() const;
    void setOfxAppId(const QString& ofxAppId);
    QString ofxAppVersion() const;
    void setOfxAppVersion(const QString& ofxAppVersion);
    QString ofxUser() const;
    void setOfxUser(const QString& ofxUser);
    // Null: never set.
    QDateTime ofxLastUpdateDate() const;
    void setOfxLastUpdateDate(const QDateTime& ofxLastUpdateDate);
    QDateTime ofxUpdateFromDate() const;
    void setOfxUpdateFromDate(const QDateTime& ofxUpdateFromDate);
    // Why the last download failed; nullopt when it did not.
    std::optional<BankError> updateError() const;
    void setUpdateError(std::optional<BankError> updateError);

    // The amounts in the profile's default currency; a missing or unusable rate counts as 1.
    double defaultCurrencySum() const;
    double defaultCurrencyLimit() const;
    // Null without a currency.
    QString currencySymbol() const;
    // Kinds 0 and 2.
    bool isAsset() const;
    // Kinds 0 and 1: the accounts money moves through.
    bool isCashAccount() const;

    // "<account key>-<profile key>": the keychain account of the bank password.
    QString keychainKey() const;
    // The bank password, read from the keychain once and then kept. Empty when none is stored
    // or the keychain could not be read.
    QString ofxPassword() const;
    // Stores the password in the keychain and keeps it. False when the keychain refused it: the
    // old password stays, in the keychain and here. A null text stores nothing and only forgets
    // the kept value, so that the next read asks the keychain again.
    [[nodiscard]] bool setOfxPassword(const QString& password);

    // The bits the account knows without the logic: 0 without direct connect, else 8 after a
    // failed download and 4 otherwise.
    qint32 smallStatus() const;
    // The status bits now. When they are stale (or the bank's difference has gone), asks the
    // account logic for new ones; those arrive later through callback, on the main thread, and
    // only when they differ.
    qint32 status(StatusCallback callback);
    // The bits last computed, starting nothing.
    qint32 lastStatus() const;
    // Makes the bits stale and asks for new ones.
    void refreshStatus();

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    // The account's own keys follow the base levels'. The password, the cleared sum, the
    // computation flags, the download error and the status are not archived.
    void encodeWithCoder(KeyedArchiver& coder) const override;
    // A decoded account counts its sums as not computed and has status 0.
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    void startStatusComputation(StatusCallback callback);

    mutable std::mutex m_sumMutex;
    std::atomic<double> m_sum{0};
    std::atomic<double> m_clearedSum{0};
    double m_limit = 0;
    qint32 m_balanceType = 0;
    QString m_description;
    std::shared_ptr<Currency> m_currency;
    qint32 m_indexNumber = 0;

    mutable std::mutex m_listsMutex;
    BalanceList m_linksArray;
    CategoryList m_incomeCategoryArray;
    CategoryList m_outcomeCategoryArray;

    bool m_useReconcile = false;
    std::atomic<bool> m_calculateSum{false};
    std::atomic<bool> m_calculatingSum{false};
    std::atomic<bool> m_needRecalculateSum{false};
    std::atomic<bool> m_calculateStatus{false};
    std::atomic<qint32> m_status{0};

    bool m_useDirectConnect = false;
    qint32 m_ofxServiceType = 0;
    QString m_ofxAccountId;
    qint32 m_ofxAccountType = 0;
    QString m_ofxBankId;
    QString m_ofxBrokerId;
    QString m_ofxDescription;
    QString m_ofxBankName;
    QString m_ofxFIId;
    QString m_ofxFIOrganization;
    QString m_ofxFIUrl;
    QString m_ofxFIBrokerId;
    QString m_ofxAppId;
    QString m_ofxAppVersion;
    QString m_ofxUser;
    QDateTime m_ofxLastUpdateDate;
    QDateTime m_ofxUpdateFromDate;
    std::optional<BankError> m_updateError;

    mutable std::mutex m_passwordMutex;
    mutable std::optional<QString> m_cashOfxPassword;
};

} // namespace dorvask
