#pragma once

#include "platform/OfxReader.h"

#include <QByteArray>
#include <QList>
#include <QRecursiveMutex>
#include <QSslCertificate>
#include <QString>

#include <optional>

namespace dorvask {

// What a bank needs at sign-on, and where its OFX server is.
struct OfxSignOn
{
    QString fiId;
    QString fiOrg;
    QString fiUrl;
    QString user;
    QString password;
    QString appId;
    QString appVersion;
};

// One account of an account-information answer.
struct OfxAccountInfoEntry
{
    QString description;
    // "BANK", "CREDITCARD", "INVESTMENT", or the name of any other service ("LOAN", "BP").
    QString serviceWord;
    QString accountId;
    // Only bank accounts carry one.
    QString bankId;
    // The bank's word for the kind ("CHECKING", "TRUST"); empty for cards and other services.
    QString accountTypeWord;
    // The entry's <ACCTINFO> aggregate as it stood in the answer.
    QString rawAggregate;
};

enum class OfxStatementKind
{
    Bank,
    CreditCard,
    Investment,
};

// One row of a statement. Dates are texts in the client's "DateFormat", local time.
struct OfxStatementRow
{
    QString rawAggregate;
    QString fitId;
    // Bank and card rows: the position of TRNTYPE in the bank list, 19 for a type not listed.
    // Investment rows: the position in the investment list, then TRANSFER 19 and INVBANKTRAN
    // 20, 21 for any other.
    qint32 typeNumber = 0;
    // Bank and card rows: the payee; investment rows: the name.
    QString payeeName;
    QString memo;
    QString checkNumber;
    // Bank and card rows: the amount; investment rows: the total. As the bank wrote it.
    QString amount;
    // Bank and card rows: posted and user dates; investment rows: trade and settlement dates.
    QString postedDate;
    QString userDate;
};

struct OfxStatement
{
    OfxStatementKind kind = OfxStatementKind::Bank;
    // The card number for a card statement.
    QString accountId;
    QString bankId;
    // Bank accounts' kind, counted from 0 (CHECKING, SAVINGS, MONEYMRKT, CREDITLINE, CD); -1
    // when the bank named another.
    qint32 accountType = -1;
    QString brokerId;
    QString startDate;
    QString endDate;
    QList<OfxStatementRow> rows;
    QString availableBalance;
    QString availableBalanceDate;
    QString ledgerBalance;
    QString ledgerBalanceDate;
    QString availableCash;
};

struct OfxStatementRequest
{
    OfxStatementKind kind = OfxStatementKind::Bank;
    OfxSignOn signOn;
    // The card number for a card statement.
    QString accountId;
    // Bank accounts' kind counted from 0, as OfxStatement::accountType.
    qint32 accountType = 0;
    QString bankId;
    QString brokerId;
    // Texts in the client's "DateFormat"; an empty start asks for the bank's default period.
    QString startDate;
    QString endDate;
    bool includeCheckImages = false;
    bool includeTransactions = true;
    bool includeBalances = true;
};

// Speaks OFX with a bank: builds requests (SGML 1.x unless told otherwise, or XML 2.x), posts
// them over HTTPS and reads the answers. One client serves one caller at a time.
//
// Exchanges run one after the other in the whole process: each holds exchangeMutex() from
// the moment its log is started until its answer is logged, and a caller may hold it longer
// (across its own copy of the log). The blocking calls refuse to run on the main thread, which
// must never wait for a bank.
//
// Sign-on values never leave unprotected: a request that carries a password goes only to an
// https address, certificates are checked (an SSL error is never ignored), a redirect is
// followed only to https on the same host, and the log holds user id and password masked.
class OfxClient
{
public:
    enum class Form
    {
        Sgml,
        Xml,
    };

    // Why the last call failed.
    enum class Failure
    {
        None,
        // Refused before connecting: the main thread, an unusable address, a password for a
        // plain http address.
        Refused,
        InsecureAddress,
        Network,
        Timeout,
        // The bank answered with a status other than 0.
        Server,
        // The answer could not be read.
        Answer,
    };

    static constexpr int kDefaultTransferTimeoutMs = 60'000;

    OfxClient();

    // "OFXLog=<path>", "OFXDateFormat=<pattern>", "CodePage=4". Anything else is ignored.
    void configure(const QString& setting);
    // "DateFormat" (default "MM/dd/YYYY HH:mm:ss"), "ServerMessage", "OFXLog"; "" for others.
    [[nodiscard]] QString setting(const QString& name) const;
    void setForm(Form form) { m_form = form; }

    // Blocking; worker threads only. Nullopt on failure (see lastFailure()).
    [[nodiscard]] std::optional<QList<OfxAccountInfoEntry>> accountsInfo(const OfxSignOn& signOn,
                                                                         const QString& lastUpdate);
    [[nodiscard]] std::optional<OfxStatement> statement(const OfxStatementRequest& request);

    // Readers of saved answers and files; no network, any thread.
    [[nodiscard]] std::optional<QList<OfxAccountInfoEntry>>
    readAccountsInfo(const QByteArray& answer);
    [[nodiscard]] std::optional<OfxStatement> readStatement(OfxStatementKind kind,
                                                            const QByteArray& answer);
    [[nodiscard]] std::optional<OfxStatement> readStatementFile(OfxStatementKind kind,
                                                                const QString& path);

    [[nodiscard]] QString requestText() const { return m_requestText; }
    [[nodiscard]] QString answerText() const { return m_answerText; }
    // The bank's status code or the HTTP status of the last failure; 0 for others.
    [[nodiscard]] qint32 lastErrorCode() const { return m_lastErrorCode; }
    // What went wrong, for the user: "OFX server error (n): message", a text with "Timeout."…
    [[nodiscard]] QString lastErrorText() const { return m_lastErrorText; }
    [[nodiscard]] Failure lastFailure() const { return m_lastFailure; }

    // Process-wide, for tests: certificates trusted beside the system's, and the time after
    // which a silent transfer is given up (0 puts the default back).
    static void setTrustedCertificates(const QList<QSslCertificate>& certificates);
    static void setTransferTimeout(int milliseconds);
    [[nodiscard]] static int transferTimeout();

    // Held by every exchange; a caller may hold it across an exchange and its copy of the log.
    [[nodiscard]] static QRecursiveMutex& exchangeMutex();

    // Bank-account kinds counted from 0 as words, and back (-1 for a word not listed).
    [[nodiscard]] static QString bankAccountTypeWord(qint32 kind);
    [[nodiscard]] static qint32 bankAccountTypeNumber(const QString& word);
    // The client's numbers of transaction types (see OfxStatementRow::typeNumber).
    [[nodiscard]] static qint32 bankTransactionTypeNumber(const QString& word);
    [[nodiscard]] static qint32 investmentTransactionTypeNumber(const QString& word);

    // An OFX date ("20261215093000.000[-5:EST]") as a moment; invalid when it is not one.
    [[nodiscard]] static QDateTime parseOfxDateTime(const QString& text);

private:
    [[nodiscard]] bool fail(Failure failure, const QString& text, qint32 code = 0);
    void clearLast();
    [[nodiscard]] std::optional<QString> ofxDate(const QString& text);
    [[nodiscard]] QString localDate(const QString& ofxDate) const;
    [[nodiscard]] QByteArray encodeRequest(const QString& body) const;
    [[nodiscard]] QString header() const;
    [[nodiscard]] QString signOnBlock(const OfxSignOn& signOn);
    [[nodiscard]] std::optional<QByteArray> exchange(const OfxSignOn& signOn, const QString& body);
    [[nodiscard]] std::optional<OfxTree> readAnswer(const QByteArray& answer,
                                                    QStringView transactionPath);
    void writeLog(const QString& text, bool append) const;

    Form m_form = Form::Sgml;
    QString m_dateFormat = QStringLiteral("MM/dd/YYYY HH:mm:ss");
    QString m_logPath;
    QString m_serverMessage;
    bool m_windows1252 = false;

    QString m_requestText;
    QString m_answerText;
    qint32 m_lastErrorCode = 0;
    QString m_lastErrorText;
    Failure m_lastFailure = Failure::None;
};

} // namespace dorvask
