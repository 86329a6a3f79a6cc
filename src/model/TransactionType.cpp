/*
 * Maps the nine transaction kinds, numbered 0 to 8, to fixed primary keys and localized names, and
 * archives a kind as its bare number. That number is the only state the class adds: the name, the
 * income test and the system test are worked out from it on each call. One range check guards both
 * table lookups, so a number outside the tables gives empty text.
 */
#include "model/TransactionType.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "foundation/Strings.h"

#include <array>

namespace dorvask {

namespace {

// Stored in every profile and exchanged between devices; they never change.
constexpr std::array<QLatin1String, TransactionType::kIdentifierCount> kPrimaryKeys = {
    QLatin1String("CEAFD00D-D319-4311-B405-A58CC28848D6"),
    QLatin1String("24715B86-D04C-48E5-9D64-97C7281ECDF4"),
    QLatin1String("544456D8-7DD7-4ED7-AB13-31FAB5A18E6E"),
    QLatin1String("18FA1777-6B4C-497D-83FE-8AA32E54D470"),
    QLatin1String("8DB21B3E-43BF-4A4F-9ECC-5345E3C50BAC"),
    QLatin1String("09867C96-F234-4B34-8A3B-E907F087D318"),
    QLatin1String("34B65126-F1C7-4093-B3A3-704AB4130CFC"),
    QLatin1String("F3A0E5DC-2BED-11DE-A1C2-7DA455D89593"),
    QLatin1String("F9EA3B78-2BED-11DE-829A-8CA455D89593"),
};

// The position in the array is the identifier, so AssetSale (4) reads TransactionType_4. This
// table and kPrimaryKeys must both keep the order of the Identifier enum.
constexpr std::array<const char*, TransactionType::kIdentifierCount> kNameKeys = {
    "TransactionType_0", "TransactionType_1", "TransactionType_2",
    "TransactionType_3", "TransactionType_4", "TransactionType_5",
    "TransactionType_6", "TransactionType_7", "TransactionType_8",
};

// Tested before the lookups cast to size_t, where -1 would turn into a huge index.
bool isKnownIdentifier(qint32 identifier)
{
    return identifier >= 0 && identifier < TransactionType::kIdentifierCount;
}

} // namespace

TransactionType::TransactionType() = default;

TransactionType::TransactionType(Blank)
    : BaseGuideObject(blank)
{}

QString TransactionType::staticClassName()
{
    return QStringLiteral("TransactionType");
}

QString TransactionType::staticGetClassLogic()
{
    return QStringLiteral("TransactionTypeLogic");
}

QString TransactionType::getClassLogic() const
{
    return staticGetClassLogic();
}

QString TransactionType::nameForIdentifier(qint32 identifier)
{
    if (!isKnownIdentifier(identifier))
        return QStringLiteral("");
    return Strings::text(kNameKeys[size_t(identifier)]);
}

QString TransactionType::primaryKeyForIndentifier(qint32 identifier)
{
    if (!isKnownIdentifier(identifier))
        return QString();
    return QString(kPrimaryKeys[size_t(identifier)]);
}

qint32 TransactionType::identifier() const
{
    return m_identifier;
}

void TransactionType::setIdentifier(qint32 identifier)
{
    // Kept without a range check: after setIdentifier(9), name() is empty and both kind tests
    // answer false.
    m_identifier = identifier;
}

QString TransactionType::name() const
{
    return nameForIdentifier(m_identifier);
}

bool TransactionType::isIncome() const
{
    // True for 1, 4 and 5. Transfer and the two system kinds count as not income.
    return m_identifier == Income || m_identifier == AssetSale || m_identifier == Borrowing;
}

bool TransactionType::isSystemTransactionType() const
{
    return m_identifier == OpeningBalance || m_identifier == BalanceAdjustment;
}

QString TransactionType::archiveClassName() const
{
    return staticClassName();
}

QStringList TransactionType::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseGuideObject::archiveClassHierarchy();
}

void TransactionType::encodeWithCoder(KeyedArchiver& coder) const
{
    // The base part goes first in both directions, and initWithCoder() must read the number under
    // the same "identifier" key.
    BaseGuideObject::encodeWithCoder(coder);
    coder.encodeInt32(m_identifier, QStringLiteral("identifier"));
}

void TransactionType::initWithCoder(KeyedUnarchiver& coder)
{
    BaseGuideObject::initWithCoder(coder);
    m_identifier = coder.decodeInt32(QStringLiteral("identifier"));
}

} // namespace dorvask
