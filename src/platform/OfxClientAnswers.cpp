/*
 * Turns the bytes of a bank's answer into account entries or a statement. Both readers keep the
 * answer as text, then hand the bytes to readAnswer(), which builds the tree and refuses it when a
 * status reports an error; after that they pick out fields by path. Failures go through fail() and
 * come back as nullopt, while an optional element that is absent leaves its field empty. The tree
 * lives for one call, so the results hold their own texts.
 */
#include "platform/OfxClient.h"

namespace dorvask {

namespace {

// Relative to the root, where the walk in readAnswer() starts. Comparing with it also tells the
// compulsory status from the optional one.
constexpr QStringView kSignOnStatus = u"SIGNONMSGSRSV1/SONRS/STATUS";

} // namespace

// Reads the answer and its statuses: the sign-on's and the transaction's at transactionPath
// (below <OFX>). A status other than 0 is the bank's refusal.
std::optional<OfxTree> OfxClient::readAnswer(const QByteArray& answer, QStringView transactionPath)
{
    OfxReader reader;
    // This is a default: an XML declaration or a recognised CHARSET in the header takes its place.
    reader.setWindows1252ByDefault(m_windows1252);
    QString error;
    std::optional<OfxTree> tree = reader.read(answer, error);
    if (!tree) {
        (void)fail(Failure::Answer,
                   QStringLiteral("The bank's answer cannot be read: %1").arg(error));
        return std::nullopt;
    }
    const int root = tree->root();
    // The sign-on status comes first, so a refused sign-on is reported as such and the transaction
    // status is then not looked at.
    for (const QString& path : {kSignOnStatus.toString(), transactionPath.toString()}) {
        // The walk yields a node and not a value, because a missing STATUS and a STATUS without
        // CODE are treated differently below. An empty path counts as missing.
        const int status = path.isEmpty() ? OfxTree::kNone : [&] {
            int node = root;
            for (const QStringView step : QStringView(path).split(u'/')) {
                node = tree->child(node, step);
                if (node == OfxTree::kNone)
                    break;
            }
            return node;
        }();
        if (status == OfxTree::kNone) {
            // Without a transaction status the reading goes on, and the caller finds out for
            // itself whether the response is there.
            if (path == kSignOnStatus) {
                (void)fail(Failure::Answer,
                           QStringLiteral("The bank's answer has no sign-on status"));
                return std::nullopt;
            }
            continue;
        }
        // Kept even when the code is 0, as a success can carry a notice too. A later message
        // replaces an earlier one; a status without a message leaves it standing.
        const QString message = tree->value(status, u"MESSAGE");
        if (!message.isEmpty())
            m_serverMessage = message;
        bool ok = false;
        // A missing CODE gives an empty text, which toInt() rejects, so it counts as damaged and
        // not as 0.
        const qint32 code = tree->value(status, u"CODE").toInt(&ok);
        if (!ok) {
            (void)fail(Failure::Answer, QStringLiteral("The bank's answer has a damaged status"));
            return std::nullopt;
        }
        // With CODE 15500, SEVERITY ERROR and no MESSAGE, the text becomes "OFX server error
        // (15500): ERROR".
        if (code != 0) {
            (void)fail(Failure::Server,
                       QStringLiteral("OFX server error (%1): %2")
                           .arg(code)
                           .arg(message.isEmpty() ? tree->value(status, u"SEVERITY") : message),
                       code);
            return std::nullopt;
        }
    }
    return tree;
}

std::optional<QList<OfxAccountInfoEntry>> OfxClient::readAccountsInfo(const QByteArray& answer)
{
    // Set before the reading can fail, so answerText() holds a refused answer as well.
    m_answerText = QString::fromUtf8(answer);
    const std::optional<OfxTree> tree = readAnswer(answer, u"SIGNUPMSGSRSV1/ACCTINFOTRNRS/STATUS");
    if (!tree)
        return std::nullopt;
    QList<OfxAccountInfoEntry> entries;
    // Looked up at any depth. If it is absent, children() of kNone is empty and the caller gets an
    // empty list, not a failure.
    const int response = tree->find(tree->root(), u"ACCTINFORS");
    for (const int info : tree->children(response, u"ACCTINFO")) {
        OfxAccountInfoEntry entry;
        entry.description = tree->value(info, u"DESC");
        entry.rawAggregate = tree->rawText(info);
        // The first child whose name ends in ACCTINFO decides the entry; DESC and the like are
        // passed over. With no such child the service word and the account id stay empty.
        for (const int service : tree->children(info)) {
            const QString name = tree->name(service);
            if (!name.endsWith(u"ACCTINFO"))
                continue;
            if (name == u"BANKACCTINFO") {
                entry.serviceWord = QStringLiteral("BANK");
                entry.accountId = tree->value(service, u"BANKACCTFROM/ACCTID");
                entry.bankId = tree->value(service, u"BANKACCTFROM/BANKID");
                entry.accountTypeWord = tree->value(service, u"BANKACCTFROM/ACCTTYPE");
            } else if (name == u"CCACCTINFO") {
                entry.serviceWord = QStringLiteral("CREDITCARD");
                entry.accountId = tree->value(service, u"CCACCTFROM/ACCTID");
            } else if (name == u"INVACCTINFO") {
                entry.serviceWord = QStringLiteral("INVESTMENT");
                entry.accountId = tree->value(service, u"INVACCTFROM/ACCTID");
                entry.accountTypeWord = tree->value(service, u"INVACCTTYPE");
            } else {
                // 8 is the length of "ACCTINFO": LOANACCTINFO gives LOAN, and the account id is
                // then taken from LOANACCTFROM, at any depth below the service.
                entry.serviceWord = name.chopped(8);
                const int from =
                    tree->find(service, QString(entry.serviceWord + QStringLiteral("ACCTFROM")));
                entry.accountId = tree->value(from, u"ACCTID");
            }
            break;
        }
        entries.append(entry);
    }
    return entries;
}

std::optional<OfxStatement> OfxClient::readStatement(OfxStatementKind kind,
                                                     const QByteArray& answer)
{
    m_answerText = QString::fromUtf8(answer);
    QStringView transaction;
    QStringView response;
    // The status path has to match step by step from the root, while the response name is searched
    // for at any depth.
    switch (kind) {
    case OfxStatementKind::Bank:
        transaction = u"BANKMSGSRSV1/STMTTRNRS/STATUS";
        response = u"STMTRS";
        break;
    case OfxStatementKind::CreditCard:
        transaction = u"CREDITCARDMSGSRSV1/CCSTMTTRNRS/STATUS";
        response = u"CCSTMTRS";
        break;
    case OfxStatementKind::Investment:
        transaction = u"INVSTMTMSGSRSV1/INVSTMTTRNRS/STATUS";
        response = u"INVSTMTRS";
        break;
    }
    const std::optional<OfxTree> tree = readAnswer(answer, transaction);
    if (!tree)
        return std::nullopt;
    const int rs = tree->find(tree->root(), response);
    if (rs == OfxTree::kNone) {
        (void)fail(Failure::Answer, QStringLiteral("The bank's answer holds no statement"));
        return std::nullopt;
    }

    OfxStatement statement;
    statement.kind = kind;
    if (kind == OfxStatementKind::Investment) {
        statement.accountId = tree->value(rs, u"INVACCTFROM/ACCTID");
        statement.brokerId = tree->value(rs, u"INVACCTFROM/BROKERID");
        // May be kNone when the answer has no transaction list; the loop then adds no rows and the
        // statement still succeeds.
        const int list = tree->child(rs, u"INVTRANLIST");
        statement.startDate = localDate(tree->value(list, u"DTSTART"));
        statement.endDate = localDate(tree->value(list, u"DTEND"));
        // Each child but the two dates becomes a row, including kinds the number list doesn't
        // know. The fields are searched for at any depth, because investment transactions nest
        // them in inner aggregates such as INVTRAN.
        for (const int item : tree->children(list)) {
            const QString word = tree->name(item);
            if (word == u"DTSTART" || word == u"DTEND")
                continue;
            OfxStatementRow row;
            row.rawAggregate = tree->rawText(item);
            row.typeNumber = investmentTransactionTypeNumber(word);
            row.fitId = tree->text(tree->find(item, u"FITID"));
            row.payeeName = tree->text(tree->find(item, u"NAME"));
            row.memo = tree->text(tree->find(item, u"MEMO"));
            // A bank transaction inside an investment list has TRNAMT, DTPOSTED and DTUSER in
            // place of TOTAL, DTTRADE and DTSETTLE, hence the second lookups here and below.
            int total = tree->find(item, u"TOTAL");
            if (total == OfxTree::kNone)
                total = tree->find(item, u"TRNAMT");
            row.amount = tree->text(total);
            int trade = tree->find(item, u"DTTRADE");
            if (trade == OfxTree::kNone)
                trade = tree->find(item, u"DTPOSTED");
            int settle = tree->find(item, u"DTSETTLE");
            if (settle == OfxTree::kNone)
                settle = tree->find(item, u"DTUSER");
            row.postedDate = localDate(tree->text(trade));
            row.userDate = localDate(tree->text(settle));
            statement.rows.append(row);
        }
        statement.availableCash = tree->value(rs, u"INVBAL/AVAILCASH");
        return statement;
    }

    // A card statement keeps the defaults: an empty bank id and account type -1.
    if (kind == OfxStatementKind::Bank) {
        statement.accountId = tree->value(rs, u"BANKACCTFROM/ACCTID");
        statement.bankId = tree->value(rs, u"BANKACCTFROM/BANKID");
        statement.accountType = bankAccountTypeNumber(tree->value(rs, u"BANKACCTFROM/ACCTTYPE"));
    } else {
        statement.accountId = tree->value(rs, u"CCACCTFROM/ACCTID");
    }
    const int list = tree->child(rs, u"BANKTRANLIST");
    statement.startDate = localDate(tree->value(list, u"DTSTART"));
    statement.endDate = localDate(tree->value(list, u"DTEND"));
    for (const int item : tree->children(list, u"STMTTRN")) {
        OfxStatementRow row;
        row.rawAggregate = tree->rawText(item);
        row.typeNumber = bankTransactionTypeNumber(tree->value(item, u"TRNTYPE"));
        row.fitId = tree->value(item, u"FITID");
        row.payeeName = tree->value(item, u"NAME");
        // The payee comes either as a plain NAME or inside a PAYEE aggregate; the plain one wins
        // when both are there.
        if (row.payeeName.isEmpty())
            row.payeeName = tree->value(item, u"PAYEE/NAME");
        row.memo = tree->value(item, u"MEMO");
        row.checkNumber = tree->value(item, u"CHECKNUM");
        row.amount = tree->value(item, u"TRNAMT");
        row.postedDate = localDate(tree->value(item, u"DTPOSTED"));
        row.userDate = localDate(tree->value(item, u"DTUSER"));
        statement.rows.append(row);
    }
    statement.availableBalance = tree->value(rs, u"AVAILBAL/BALAMT");
    statement.availableBalanceDate = localDate(tree->value(rs, u"AVAILBAL/DTASOF"));
    statement.ledgerBalance = tree->value(rs, u"LEDGERBAL/BALAMT");
    statement.ledgerBalanceDate = localDate(tree->value(rs, u"LEDGERBAL/DTASOF"));
    return statement;
}

std::optional<OfxStatement> OfxClient::readStatementFile(OfxStatementKind kind, const QString& path)
{
    clearLast();
    QString error;
    const std::optional<QByteArray> bytes = OfxByteSource::readFile(path, error);
    // A file that cannot be read is reported as Failure::Answer, with the byte source's own text.
    if (!bytes) {
        (void)fail(Failure::Answer, error);
        return std::nullopt;
    }
    return readStatement(kind, *bytes);
}

} // namespace dorvask
