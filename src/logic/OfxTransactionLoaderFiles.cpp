// A saved statement file read again for the statement-file list: its period and account id, and
// which of the given accounts already holds one of its lines.

#include "foundation/DocumentsFolder.h"
#include "foundation/Log.h"
#include "logic/OfxTransactionLoader.h"
#include "logic/TransactionLogic.h"
#include "model/Balance.h"
#include "model/OfxFile.h"
#include "model/OfxTransaction.h"
#include "model/Transaction.h"
#include "platform/OfxClient.h"
#include "platform/OfxReader.h"
#include "storage/BaseProvider.h"
#include "storage/OpenProfile.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <utility>

namespace dorvask {

namespace {

// The statement file of that name directly in the documents folder; empty for any other name.
QString recheckedFilePath(const QString& fileName)
{
    // The name is checked before any path is built: a separator, a leading dot or a null character
    // ends it here, so "../a.ofx" or ".." cannot lead out of the folder.
    const QString folderPath = DocumentsFolder::path();
    if (folderPath.isEmpty() || fileName.isEmpty() || fileName.startsWith(u'.') ||
        fileName.contains(u'/') || fileName.contains(u'\\') || fileName.contains(QChar(0)))
        return {};
    // Both sides of the comparison below need the same form, so the folder is made absolute and
    // cleaned first; a trailing slash or a "." in it would otherwise make every name fail.
    const QString folder = QDir::cleanPath(QFileInfo(folderPath).absoluteFilePath());
    const QString path = QDir(folder).absoluteFilePath(fileName);
    return QFileInfo(path).absolutePath() == folder ? path : QString();
}

// The kind of statement the file holds: the first of the three response markers met.
std::optional<OfxStatementKind> recheckedStatementKind(const QByteArray& bytes)
{
    // The order of this table does not decide, the position in the file does: "<STMTTRNRS>" at 400
    // and "<CCSTMTTRNRS>" at 900 give Bank. The opening bracket belongs to the marker, as without
    // it the bank marker would also be found inside the other two.
    const std::array<std::pair<const char*, OfxStatementKind>, 3> markers{{
        {"<STMTTRNRS>", OfxStatementKind::Bank},
        {"<CCSTMTTRNRS>", OfxStatementKind::CreditCard},
        {"<INVSTMTTRNRS>", OfxStatementKind::Investment},
    }};
    std::optional<OfxStatementKind> kind;
    qsizetype first = -1;
    for (const auto& [marker, markerKind] : markers) {
        const qsizetype at = bytes.indexOf(marker);
        if (at >= 0 && (first < 0 || at < first)) {
            first = at;
            kind = markerKind;
        }
    }
    return kind;
}

} // namespace

// With no accounts given the search loop has nothing to run over, so the file gets its period and
// account id, is marked not imported and has its account cleared.
void OfxTransactionLoader::getShortDopInfoAboutOFXFile(OfxFile& file)
{
    (void)isImportedTransactionsInFile(file, {});
}

bool OfxTransactionLoader::isImportedTransactionsInFile(
    OfxFile& file, const QList<std::shared_ptr<Balance>>& balanceArray)
{
    const QString path = recheckedFilePath(file.fileName());
    if (path.isEmpty())
        return false;
    QString failure;
    const std::optional<QByteArray> bytes = OfxByteSource::readFile(path, failure);
    if (!bytes) {
        logMessage(QStringLiteral("The statement file could not be read again: %1").arg(failure));
        return false;
    }
    const std::optional<OfxStatementKind> kind = recheckedStatementKind(*bytes);
    if (!kind)
        return false;

    OfxClient client;
    client.configure(QStringLiteral("OFXDateFormat=YYYYMMddHHmmss"));
    client.configure(QStringLiteral("CodePage=4"));
    const std::optional<OfxStatement> statement = client.readStatement(*kind, *bytes);
    if (!statement) {
        logMessage(QStringLiteral("The statement file could not be read again: %1")
                       .arg(client.lastErrorText()));
        return false;
    }
    // Asked back from the client, so the pattern follows the format the client really uses. Qt
    // writes years with a small y and would take a capital Y as plain text.
    QString pattern = client.setting(QStringLiteral("DateFormat"));
    pattern.replace(u'Y', u'y');
    file.setDateStart(dateFromString(statement->startDate, pattern));
    file.setDateEnd(dateFromString(statement->endDate, pattern));
    file.setAccountId(statement->accountId);
    // Cleared before the search, so an account found by an earlier read does not stay when no
    // account matches now.
    file.setBalance(nullptr);

    const std::shared_ptr<BaseProvider> provider = OpenProfile::dataProvider();
    auto* transactions = provider ? provider->logicFor<TransactionLogic, Transaction>() : nullptr;
    if (transactions != nullptr) {
        for (const std::shared_ptr<Balance>& candidate : balanceArray) {
            if (!candidate)
                continue;
            for (const OfxStatementRow& row : statement->rows) {
                // The key includes the candidate's own key, so it is built anew for each account:
                // one statement row has a different key in each of them.
                const QString key = OfxTransaction::primaryKeyForOfxAccountId(
                    statement->accountId, row.fitId, candidate->primaryKey());
                if (transactions->existTransactionByOfxId(key, candidate->primaryKey())) {
                    file.setImported(true);
                    file.setBalance(candidate);
                    // One stored row is enough; the remaining rows and accounts are not asked.
                    return false;
                }
            }
        }
    }
    // Reached when no row was found, but also when no account was given or no profile is open.
    file.setImported(false);
    return false;
}

} // namespace dorvask
