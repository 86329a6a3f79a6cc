#pragma once

#include "model/BaseObject.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace dorvask {

class KeychainItemWrapper;

// One profile of the profile list: its own database and folder, its PIN and its iCloud state.
//
// The PIN is never held as typed: password() is the lower-case MD5 digest of the PIN, the empty
// text or the digest of "" meaning "no PIN". The digest lives in the profile's keychain item and
// travels in profile records and backups; setPassword() is the only way in from a typed PIN.
//
// The profile logic reads profiles on several threads, so every field is guarded; only the list
// that arrayFileAccount() hands out by reference is left to its one user, the iCloud logic.
class UserAccount : public BaseObject
{
public:
    // A new profile: a new key, no name and no PIN, recovery allowed, everything sent to iCloud.
    UserAccount();
    // The empty profile that the list reader and the archive decoder fill: no key, empty texts,
    // every flag NO, every number 0, no dates.
    explicit UserAccount(Blank);
    ~UserAccount() override;

    static QString staticClassName();
    static QString staticGetClassLogic();
    QString getClassLogic() const override;

    // Profile keys are the 8-4-4-4-12 hexadecimal UUIDs this program makes. Only such keys name
    // a profile folder, so records and rows with any other key are refused.
    static bool isProfileKey(const QString& text);

    QString primaryKey() const override;
    // A profile whose keychain item was already made gets one for the new key; the item under
    // the old key stays in the keychain as it is.
    void setPrimaryKey(const QString& primaryKey) override;

    QString name() const;
    void setName(const QString& name);

    // The PIN digest as held: "" or a digest.
    QString password() const;
    // Takes a typed PIN and keeps its digest; "" means no PIN.
    void setPassword(const QString& pin);
    // Takes a digest as the keychain item, a profile record or a backup carry it; "" is no PIN.
    void setPasswordDigest(const QString& digest);
    // The typed text is the PIN: letter case counts, and a profile without PIN takes "".
    bool accountPasswordEqual(const QString& typed) const;
    // False for both forms of "no PIN".
    bool hasPassword() const;
    // The held digest, and the digest of "" for a profile without PIN.
    QString hashPassword() const;
    // Whether the typed text is the PIN of a stored digest; an empty digest is the digest of "".
    static bool accountHashPassword(const QString& digest, const QString& typed);

    // The profile's keychain item, made for the current key on first use.
    std::shared_ptr<KeychainItemWrapper> passwordWrapper();
    // Writes hashPassword() into the keychain item. False when the keychain refused: the item
    // keeps its old value, and loadPasswordFromKeychain() brings the held digest back to it.
    [[nodiscard]] bool savePasswordToKeychain();
    // Takes the digest from the keychain item, read afresh. False when the keychain could not be
    // read: the held digest then stays as it was (an unreadable item is not "no PIN").
    [[nodiscard]] bool loadPasswordFromKeychain();

    bool isLast() const;
    void setIsLast(bool isLast);
    QString email() const;
    void setEmail(const QString& email);
    QDateTime dateLastSendiCloud() const;
    void setDateLastSendiCloud(const QDateTime& date);
    bool allDataSendToiCloud() const;
    void setAllDataSendToiCloud(bool allDataSendToiCloud);
    QDateTime dateLastChangeAccount() const;
    void setDateLastChangeAccount(const QDateTime& date);
    // 1 added, 2 edited, 3 deleted: the change a profile record carries.
    qint32 action() const;
    void setAction(qint32 action);
    bool allFilesDownload() const;
    void setAllFilesDownload(bool allFilesDownload);
    QDateTime dateDownloadFile() const;
    void setDateDownloadFile(const QDateTime& date);
    bool needCheckSendDatabase() const;
    void setNeedCheckSendDatabase(bool needCheckSendDatabase);

    // The iCloud state, 0 to 4 (2: the database is in step with iCloud).
    qint32 typeDownloadDatabase() const;
    // Leaving state 2 first records it as the previous main state.
    void setTypeDownloadDatabase(qint32 typeDownloadDatabase);
    qint32 previousMainTypeDownloadDatabase() const;
    void setPreviousMainTypeDownloadDatabase(qint32 type);

    bool loading() const;
    void setLoading(bool loading);
    bool enableResetPassword() const;
    void setEnableResetPassword(bool enableResetPassword);
    QDateTime temporaryDateDownloadFile() const;
    void setTemporaryDateDownloadFile(const QDateTime& date);

    // The profile's files in iCloud, filled and read by the iCloud logic on its own queue.
    QStringList& arrayFileAccount();

    // The profile's hidden folder in the documents folder; empty unless the key is a profile key,
    // so callers must check before they touch the path.
    QString accountPath() const;

    std::optional<QString> sortName() const override;

    QString archiveClassName() const override;
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    // A record whose key is not a profile key fails the archive, so it decodes to nothing.
    void initWithCoder(KeyedUnarchiver& coder) override;

private:
    mutable std::mutex m_mutex;
    QString m_name;
    QString m_password;
    bool m_isLast = false;
    QString m_email;
    QDateTime m_dateLastSendiCloud;
    bool m_allDataSendToiCloud = false;
    QDateTime m_dateLastChangeAccount;
    qint32 m_action = 0;
    std::shared_ptr<KeychainItemWrapper> m_passwordWrapper;
    bool m_allFilesDownload = false;
    QDateTime m_dateDownloadFile;
    bool m_needCheckSendDatabase = false;
    qint32 m_typeDownloadDatabase = 0;
    bool m_loading = false;
    QStringList m_arrayFileAccount;
    bool m_enableResetPassword = false;
    QDateTime m_temporaryDateDownloadFile;
    qint32 m_previousMainTypeDownloadDatabase = 0;
};

} // namespace dorvask
