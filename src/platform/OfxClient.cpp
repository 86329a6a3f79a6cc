/*
 * Builds OFX requests as SGML or XML text, posts them to a bank and passes the answer on to be
 * read. accountsInfo() and statement() clear the last result, convert the caller's dates, assemble
 * the text with OfxWriter and give it to exchange(), which waits in a local event loop on a thread
 * other than the main one. Failures go through fail(), which fills the last-error fields, while
 * the caller gets nullopt. Exchanges run one thread at a time under exchangeMutex(); the
 * certificates and the timeout are shared by all clients, the first behind a mutex, the second as
 * an atomic.
 */
#include "platform/OfxClient.h"

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/OfxLogMasking.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QStringEncoder>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <mutex>

namespace dorvask {

namespace {

std::mutex& settingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hold settingsMutex() for as long as the returned reference is used.
QList<QSslCertificate>& trustedCertificates()
{
    static QList<QSslCertificate> certificates;
    return certificates;
}

std::atomic<int>& transferTimeoutMs()
{
    static std::atomic<int> timeout{OfxClient::kDefaultTransferTimeoutMs};
    return timeout;
}

// The position of a word is its number, from CREDIT as 0 to BALLOON as 18, and the size, 19,
// stands for an unknown word. Reordering changes the numbers callers get, and even a word added at
// the end moves the unknown one.
const QStringList& bankTypeWords()
{
    static const QStringList words = {
        QStringLiteral("CREDIT"),    QStringLiteral("DEBIT"),     QStringLiteral("INT"),
        QStringLiteral("DIV"),       QStringLiteral("FEE"),       QStringLiteral("SRVCHG"),
        QStringLiteral("DEP"),       QStringLiteral("ATM"),       QStringLiteral("POS"),
        QStringLiteral("XFER"),      QStringLiteral("CHECK"),     QStringLiteral("PAYMENT"),
        QStringLiteral("CASH"),      QStringLiteral("DIRECTDEP"), QStringLiteral("DIRECTDEBIT"),
        QStringLiteral("REPEATPMT"), QStringLiteral("LATE"),      QStringLiteral("ADVANCE"),
        QStringLiteral("BALLOON")};
    return words;
}

// Numbered by position like the bank words: BUYDEBT is 0, INVBANKTRAN is 20 and an unknown word is
// 21.
const QStringList& investmentTypeWords()
{
    static const QStringList words = {
        QStringLiteral("BUYDEBT"),        QStringLiteral("BUYMF"),
        QStringLiteral("BUYOPT"),         QStringLiteral("BUYOTHER"),
        QStringLiteral("BUYSTOCK"),       QStringLiteral("CLOSUREOPT"),
        QStringLiteral("INCOME"),         QStringLiteral("INVEXPENSE"),
        QStringLiteral("JRNLFUND"),       QStringLiteral("JRNLSEC"),
        QStringLiteral("MARGININTEREST"), QStringLiteral("REINVEST"),
        QStringLiteral("RETOFCAP"),       QStringLiteral("SELLDEBT"),
        QStringLiteral("SELLMF"),         QStringLiteral("SELLOPT"),
        QStringLiteral("SELLOTHER"),      QStringLiteral("SELLSTOCK"),
        QStringLiteral("SPLIT"),          QStringLiteral("TRANSFER"),
        QStringLiteral("INVBANKTRAN")};
    return words;
}

// Read in both directions, from number to word and back, so the order counts here as well:
// CHECKING is 0, CD is 4.
const QStringList& accountTypeWords()
{
    static const QStringList words = {QStringLiteral("CHECKING"), QStringLiteral("SAVINGS"),
                                      QStringLiteral("MONEYMRKT"), QStringLiteral("CREDITLINE"),
                                      QStringLiteral("CD")};
    return words;
}

QString escaped(const QString& value)
{
    // The ampersand is replaced first, because the later replacements bring in ampersands of their
    // own that would otherwise be escaped a second time.
    QString out = value;
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    // A line break would end an SGML value early and start whatever follows as new text.
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

// Writes elements in the chosen form: SGML leaves have no end tag, XML ones do.
class OfxWriter
{
public:
    explicit OfxWriter(OfxClient::Form form)
        : m_xml(form == OfxClient::Form::Xml)
    {}

    // Names are written as they are, unescaped, so pass only literal element names. Nothing checks
    // that each open() has its close().
    OfxWriter& open(const char* name)
    {
        m_text += u'<' + QLatin1String(name) + QStringLiteral(">\n");
        return *this;
    }
    OfxWriter& close(const char* name)
    {
        m_text += QStringLiteral("</") + QLatin1String(name) + QStringLiteral(">\n");
        return *this;
    }
    OfxWriter& leaf(const char* name, const QString& value)
    {
        m_text += u'<' + QLatin1String(name) + u'>' + escaped(value);
        if (m_xml)
            m_text += QStringLiteral("</") + QLatin1String(name) + u'>';
        m_text += u'\n';
        return *this;
    }
    // For text that is already finished, such as the header or a block from another writer; leaf()
    // would escape its brackets.
    OfxWriter& raw(const QString& text)
    {
        m_text += text;
        return *this;
    }
    [[nodiscard]] QString text() const { return m_text; }

private:
    bool m_xml;
    QString m_text;
};

QString newTransactionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Converts to GMT before formatting, so the fixed zone at the end holds for a moment of any zone.
// 14:30 at two hours east on 5 March 2024 gives 20240305123000.000[0:GMT].
QString ofxDateText(const QDateTime& moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyyMMddHHmmss.zzz")) +
           QStringLiteral("[0:GMT]");
}

// Qt knows only the small y for years, so "dd.MM.YYYY" becomes "dd.MM.yyyy". The other letters
// keep their case, as M is the month and m the minute.
QString qtPattern(QString pattern)
{
    return pattern.replace(u'Y', u'y');
}

} // namespace

OfxClient::OfxClient() = default;

// Splits at the first equals sign, so a value may contain more of them. Text without one and
// unknown keys are ignored, and a blank date format leaves the old one in place. The log path is
// kept untrimmed.
void OfxClient::configure(const QString& setting)
{
    const qsizetype equals = setting.indexOf(u'=');
    if (equals < 0)
        return;
    const QString key = setting.left(equals).trimmed();
    const QString value = setting.mid(equals + 1);
    if (key == u"OFXLog")
        m_logPath = value;
    else if (key == u"OFXDateFormat" && !value.trimmed().isEmpty())
        m_dateFormat = value.trimmed();
    else if (key == u"CodePage")
        m_windows1252 = value.trimmed() == u"4";
}

// The date format is read as "DateFormat" but set as "OFXDateFormat". An unknown name gives a null
// string.
QString OfxClient::setting(const QString& name) const
{
    if (name == u"DateFormat")
        return m_dateFormat;
    if (name == u"ServerMessage")
        return m_serverMessage;
    if (name == u"OFXLog")
        return m_logPath;
    return {};
}

// Replaces the whole list. An exchange that has already copied the old one into its request
// finishes with that.
void OfxClient::setTrustedCertificates(const QList<QSslCertificate>& certificates)
{
    std::lock_guard lock(settingsMutex());
    trustedCertificates() = certificates;
}

void OfxClient::setTransferTimeout(int milliseconds)
{
    // Zero would make the timer fire at once and abort the exchange, so values below 1 bring the
    // default back.
    transferTimeoutMs() = milliseconds > 0 ? milliseconds : kDefaultTransferTimeoutMs;
}

int OfxClient::transferTimeout()
{
    return transferTimeoutMs();
}

// One mutex for the whole process. It is recursive, so a thread that already holds it can still
// call exchange().
QRecursiveMutex& OfxClient::exchangeMutex()
{
    static QRecursiveMutex mutex;
    return mutex;
}

// A number out of range gives CHECKING, and that includes the -1 which bankAccountTypeNumber()
// returns for an unknown word.
QString OfxClient::bankAccountTypeWord(qint32 kind)
{
    return kind >= 0 && kind < accountTypeWords().size() ? accountTypeWords().at(kind)
                                                         : accountTypeWords().first();
}

// Unlike the transaction types, an unknown word gives -1 here. The comparison is case sensitive.
qint32 OfxClient::bankAccountTypeNumber(const QString& word)
{
    return static_cast<qint32>(accountTypeWords().indexOf(word));
}

qint32 OfxClient::bankTransactionTypeNumber(const QString& word)
{
    const qsizetype index = bankTypeWords().indexOf(word);
    return static_cast<qint32>(index < 0 ? bankTypeWords().size() : index);
}

qint32 OfxClient::investmentTransactionTypeNumber(const QString& word)
{
    const qsizetype index = investmentTypeWords().indexOf(word);
    return static_cast<qint32>(index < 0 ? investmentTypeWords().size() : index);
}

// Takes a date alone, with hours and minutes, or with seconds and up to three decimals, each
// optionally followed by a zone in brackets. Parts left out read as 0, so "20240305" is midnight
// GMT. Anything else, an impossible date included, gives an invalid QDateTime.
QDateTime OfxClient::parseOfxDateTime(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^\\s*(\\d{4})(\\d{2})(\\d{2})(?:(\\d{2})(\\d{2})(?:(\\d{2})(?:\\.(\\d{1,3}))?)?)?"
        "\\s*(?:\\[\\s*([+-]?\\d{1,2}(?:\\.\\d{1,2})?)\\s*(?::[^\\]]*)?\\])?\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    QString millis = match.captured(7);
    // The digits are a decimal fraction, so they are filled up on the right: ".5" means 500
    // milliseconds, not 5.
    while (!millis.isEmpty() && millis.size() < 3)
        millis += u'0';
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt(), millis.toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    // Without a zone an OFX date is in GMT.
    int offsetSeconds = 0;
    if (match.hasCaptured(8) && !match.captured(8).isEmpty()) {
        const double hours = match.captured(8).toDouble();
        // Offsets may have decimals: "[-3.5]" becomes -12600 seconds. One beyond 14 hours either
        // way makes the whole text invalid.
        if (hours < -14 || hours > 14)
            return {};
        offsetSeconds = static_cast<int>(hours * 3600);
    }
    return QDateTime(date, time, QTimeZone(offsetSeconds));
}

// Called at the start of each request, so an error seen afterwards belongs to that request. The
// request and answer texts are reset by exchange() instead.
void OfxClient::clearLast()
{
    m_lastErrorCode = 0;
    m_lastErrorText.clear();
    m_lastFailure = Failure::None;
    m_serverMessage.clear();
}

// Returns false so that a bool function can fail in one statement; callers that return an optional
// discard the value and return nullopt themselves.
bool OfxClient::fail(Failure failure, const QString& text, qint32 code)
{
    m_lastFailure = failure;
    m_lastErrorText = text;
    m_lastErrorCode = code;
    return false;
}

// A date text of the caller, in the client's pattern and local time, as an OFX date.
std::optional<QString> OfxClient::ofxDate(const QString& text)
{
    // The C locale keeps parsing independent of the user's language. A pattern without a zone
    // yields local time, which ofxDateText() then moves to GMT.
    const QDateTime moment = QLocale::c().toDateTime(text.trimmed(), qtPattern(m_dateFormat));
    if (!moment.isValid()) {
        (void)fail(Failure::Refused,
                   QStringLiteral("The date \"%1\" does not match \"%2\"").arg(text, m_dateFormat));
        return std::nullopt;
    }
    return ofxDateText(moment);
}

// An OFX date of the bank as a text of the client's pattern in local time; the bank's own text
// when it is not a date, so the caller may still try it.
QString OfxClient::localDate(const QString& ofxDate) const
{
    if (ofxDate.isEmpty())
        return {};
    const QDateTime moment = parseOfxDateTime(ofxDate);
    if (!moment.isValid())
        return ofxDate;
    return QLocale::c().toString(moment.toLocalTime(), qtPattern(m_dateFormat));
}

// The character set named here must match what encodeRequest() produces. Each call makes a new
// file id, so call it once per request. The SGML header ends with an empty line, after which the
// body starts.
QString OfxClient::header() const
{
    if (m_form == Form::Xml)
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                              "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" "
                              "OLDFILEUID=\"NONE\" NEWFILEUID=\"%1\"?>\n")
            .arg(newTransactionId());
    return QStringLiteral("OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\n"
                          "ENCODING:USASCII\r\nCHARSET:1252\r\nCOMPRESSION:NONE\r\n"
                          "OLDFILEUID:NONE\r\nNEWFILEUID:%1\r\n\r\n")
        .arg(newTransactionId());
}

// OFX fixes the order of these elements, so keep it when adding one. The result holds the password
// in readable form, and so does the request text kept by exchange(); log it only through
// writeLog(), which masks credentials.
QString OfxClient::signOnBlock(const OfxSignOn& signOn)
{
    OfxWriter w(m_form);
    w.open("SIGNONMSGSRQV1").open("SONRQ");
    w.leaf("DTCLIENT", ofxDateText(Clock::now()));
    w.leaf("USERID", signOn.user).leaf("USERPASS", signOn.password);
    w.leaf("LANGUAGE", QStringLiteral("ENG"));
    w.open("FI").leaf("ORG", signOn.fiOrg).leaf("FID", signOn.fiId).close("FI");
    w.leaf("APPID", signOn.appId).leaf("APPVER", signOn.appVersion);
    w.close("SONRQ").close("SIGNONMSGSRQV1");
    return w.text();
}

QByteArray OfxClient::encodeRequest(const QString& text) const
{
    if (m_form == Form::Xml)
        return text.toUtf8();
    // When Qt has no windows-1252 codec, Latin-1 stands in. The two differ only in the codes 0x80
    // to 0x9F, so a euro sign would be lost but accented Western letters survive.
    QStringEncoder encoder("windows-1252");
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}

// Without a path nothing is logged, and a file that cannot be opened is passed over, so logging
// never makes a bank request fail. The request truncates the file and the outcome is appended,
// which leaves just the latest exchange in it.
void OfxClient::writeLog(const QString& text, bool append) const
{
    if (m_logPath.isEmpty())
        return;
    QFile file(m_logPath);
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | QIODevice::Text | (append ? QIODevice::Append : QIODevice::Truncate);
    if (!file.open(mode))
        return;
    file.write(ofxlogmasking::maskCredentials(text).toUtf8());
}

std::optional<QList<OfxAccountInfoEntry>> OfxClient::accountsInfo(const OfxSignOn& signOn,
                                                                  const QString& lastUpdate)
{
    clearLast();
    // The date is required here: a blank one does not parse and ends the call as refused, before
    // anything is sent.
    const std::optional<QString> since = ofxDate(lastUpdate);
    if (!since)
        return std::nullopt;
    OfxWriter w(m_form);
    w.raw(header()).open("OFX").raw(signOnBlock(signOn));
    w.open("SIGNUPMSGSRQV1").open("ACCTINFOTRNRQ").leaf("TRNUID", newTransactionId());
    w.open("ACCTINFORQ").leaf("DTACCTUP", *since).close("ACCTINFORQ");
    w.close("ACCTINFOTRNRQ").close("SIGNUPMSGSRQV1").close("OFX");
    const std::optional<QByteArray> answer = exchange(signOn, w.text());
    if (!answer)
        return std::nullopt;
    return readAccountsInfo(*answer);
}

std::optional<OfxStatement> OfxClient::statement(const OfxStatementRequest& request)
{
    clearLast();
    // A blank date is left out of the request. One that is given but does not parse ends the call,
    // because dropping it would silently ask for a wider range.
    std::optional<QString> start;
    if (!request.startDate.trimmed().isEmpty()) {
        start = ofxDate(request.startDate);
        if (!start)
            return std::nullopt;
    }
    std::optional<QString> end;
    if (!request.endDate.trimmed().isEmpty()) {
        end = ofxDate(request.endDate);
        if (!end)
            return std::nullopt;
    }
    // Shared by the three kinds of statement, which differ only in whether transactions are
    // wanted. The order of start, end and include is the one OFX prescribes.
    const auto dates = [&](OfxWriter& w, bool include) {
        w.open("INCTRAN");
        if (start)
            w.leaf("DTSTART", *start);
        if (end)
            w.leaf("DTEND", *end);
        w.leaf("INCLUDE", include ? QStringLiteral("Y") : QStringLiteral("N"));
        w.close("INCTRAN");
    };

    OfxWriter w(m_form);
    w.raw(header()).open("OFX").raw(signOnBlock(request.signOn));
    switch (request.kind) {
    case OfxStatementKind::Bank:
        w.open("BANKMSGSRQV1").open("STMTTRNRQ").leaf("TRNUID", newTransactionId());
        w.open("STMTRQ").open("BANKACCTFROM").leaf("BANKID", request.bankId);
        w.leaf("ACCTID", request.accountId)
            .leaf("ACCTTYPE", bankAccountTypeWord(request.accountType))
            .close("BANKACCTFROM");
        dates(w, true);
        // Sent only in the XML form, whose header announces version 211; the SGML form announces
        // 102.
        if (m_form == Form::Xml)
            w.leaf("INCTRANIMG",
                   request.includeCheckImages ? QStringLiteral("Y") : QStringLiteral("N"));
        w.close("STMTRQ").close("STMTTRNRQ").close("BANKMSGSRQV1");
        break;
    case OfxStatementKind::CreditCard:
        w.open("CREDITCARDMSGSRQV1").open("CCSTMTTRNRQ").leaf("TRNUID", newTransactionId());
        w.open("CCSTMTRQ").open("CCACCTFROM").leaf("ACCTID", request.accountId).close("CCACCTFROM");
        dates(w, true);
        w.close("CCSTMTRQ").close("CCSTMTTRNRQ").close("CREDITCARDMSGSRQV1");
        break;
    case OfxStatementKind::Investment:
        w.open("INVSTMTMSGSRQV1").open("INVSTMTTRNRQ").leaf("TRNUID", newTransactionId());
        w.open("INVSTMTRQ").open("INVACCTFROM").leaf("BROKERID", request.brokerId);
        w.leaf("ACCTID", request.accountId).close("INVACCTFROM");
        // Only investment statements can do without transactions, for example to fetch balances
        // alone. Open orders and positions are declined every time.
        dates(w, request.includeTransactions);
        w.leaf("INCOO", QStringLiteral("N"));
        w.open("INCPOS").leaf("INCLUDE", QStringLiteral("N")).close("INCPOS");
        w.leaf("INCBAL", request.includeBalances ? QStringLiteral("Y") : QStringLiteral("N"));
        w.close("INVSTMTRQ").close("INVSTMTTRNRQ").close("INVSTMTMSGSRQV1");
        break;
    }
    w.close("OFX");
    const std::optional<QByteArray> answer = exchange(request.signOn, w.text());
    if (!answer)
        return std::nullopt;
    return readStatement(request.kind, *answer);
}

std::optional<QByteArray> OfxClient::exchange(const OfxSignOn& signOn, const QString& body)
{
    // Kept before the checks, so the request text can be looked at even when the exchange is
    // refused. The old answer goes at the same time and cannot be taken for this one's.
    m_requestText = body;
    m_answerText.clear();
    // The call may wait for the mutex and then runs a local event loop; on the main thread that
    // would stall the windows or let other events run in the middle of a request.
    if (isMainThread()) {
        (void)fail(Failure::Refused,
                   QStringLiteral("A bank request must not run on the main thread"));
        return std::nullopt;
    }
    // Strict mode turns a malformed address down instead of repairing it, so no request goes to a
    // guessed host.
    const QUrl url(signOn.fiUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http")) {
        (void)fail(
            Failure::Refused,
            QStringLiteral("The bank's address \"%1\" is not a web address").arg(signOn.fiUrl));
        return std::nullopt;
    }
    // Plain http is accepted only when no password would be sent.
    if (scheme == u"http" && !signOn.password.isEmpty()) {
        (void)fail(Failure::InsecureAddress,
                   QStringLiteral("The password would travel unprotected to %1").arg(url.host()));
        return std::nullopt;
    }

    // Held until the function returns, so the log lines of two exchanges cannot mix. Waiting here
    // does not count towards the timeout, as the timer starts later.
    QMutexLocker exchangeLock(&exchangeMutex());
    writeLog(QStringLiteral("OFX request to %1:\n%2\n").arg(url.toDisplayString(), body), false);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-ofx"));
    request.setRawHeader("Accept", "application/x-ofx, */*");
    // Under this policy a redirect waits until redirectAllowed() is emitted, which leaves the
    // decision to the handler below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    // Read once, so the timer and the error message agree even if the setting changes meanwhile.
    const int timeout = transferTimeout();
    {
        // The lock covers only the copying, not the network time. The certificates are added to
        // the ones TLS already accepts rather than replacing them.
        std::lock_guard lock(settingsMutex());
        if (!trustedCertificates().isEmpty()) {
            QSslConfiguration tls = request.sslConfiguration();
            tls.addCaCertificates(trustedCertificates());
            request.setSslConfiguration(tls);
        }
    }

    // Made per exchange, since a manager must be used on the thread it was created on. The loop is
    // declared after it and so destroyed before it; as the loop is the context of the connections,
    // no handler runs while the manager takes the reply down.
    QNetworkAccessManager network;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QByteArray received;
    bool tooLong = false;
    bool timedOut = false;
    QString redirectRefused;

    QNetworkReply* reply = network.post(request, encodeRequest(body));
    // The request may carry a password, so it goes on only to the same host and only over https. A
    // refused target is remembered for the message, and abort() then ends the loop through
    // finished().
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
        if (target.scheme().toLower() == u"https" &&
            target.host().compare(url.host(), Qt::CaseInsensitive) == 0) {
            emit reply->redirectAllowed();
            return;
        }
        redirectRefused = target.toDisplayString();
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // Each arrival restarts the timer, so the timeout limits the silence between two pieces
        // and not the whole transfer.
        timer.start(timeout);
        if (tooLong)
            return;
        // Reads at most one byte past the limit, which is enough to prove the answer too long.
        // With a limit of 10 and 8 bytes received, at most 3 more are read.
        received += reply->read(ofxlimits::kMaximumAnswerSize + 1 - received.size());
        if (received.size() > ofxlimits::kMaximumAnswerSize) {
            tooLong = true;
            reply->abort();
        }
    });
    // Sending counts as activity too, so a slow upload does not use up the time allowed for the
    // answer.
    QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, [&] { timer.start(timeout); });
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeout);
    // A reply that has already finished sends no further signal, so exec() would have nothing left
    // to end it.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();

    // Collects what arrived after the last readyRead. The size is checked again below because of
    // this read.
    if (!tooLong && reply->error() == QNetworkReply::NoError)
        received += reply->read(ofxlimits::kMaximumAnswerSize + 1 - received.size());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorString = reply->errorString();
    reply->deleteLater();

    std::optional<QByteArray> answer;
    // The reasons set by the handlers come before the general error: abort() leaves a "cancelled"
    // error on the reply, which would otherwise hide a timeout, a refused redirect or an overlong
    // answer.
    if (timedOut) {
        (void)fail(Failure::Timeout, QStringLiteral("Timeout. The bank did not answer within "
                                                    "%1 seconds.")
                                         .arg(timeout / 1000.0));
    } else if (!redirectRefused.isEmpty()) {
        (void)fail(Failure::Network, QStringLiteral("The bank's server sent the request on to "
                                                    "%1, which is not followed")
                                         .arg(redirectRefused));
    } else if (tooLong || received.size() > ofxlimits::kMaximumAnswerSize) {
        (void)fail(Failure::Answer, QStringLiteral("The bank's answer is longer than %1 bytes")
                                        .arg(ofxlimits::kMaximumAnswerSize));
    } else if (error != QNetworkReply::NoError) {
        // The status is 0 when no HTTP answer came, for example after a failed connection, and
        // then Qt's own text is used. From 400 up the status also becomes the error code.
        if (status >= 400)
            (void)fail(Failure::Network,
                       QStringLiteral("The bank's server answered HTTP status %1").arg(status),
                       status);
        else
            (void)fail(Failure::Network, errorString);
    } else {
        answer = received;
        // This text serves the log and later inspection. Decoding replaces bytes that are not
        // UTF-8, so the caller gets the received bytes unchanged.
        m_answerText = QString::fromUtf8(received);
    }
    writeLog(answer ? QStringLiteral("\nOFX response:\n%1\n").arg(m_answerText)
                    : QStringLiteral("\nError: %1\n").arg(m_lastErrorText),
             true);
    return answer;
}

} // namespace dorvask
