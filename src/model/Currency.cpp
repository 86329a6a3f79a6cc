/*
 * Holds a currency's code, name, symbol, rate and flags, and archives them all; the picture is
 * left out, because setKey() loads it again from the code. A rate typed by a user passes the check
 * in setRate(), while restoreRate() and initWithCoder() store what they are given, so every
 * division here goes through usableRate(). titleString() also depends on the current
 * ProfileServices, which supplies the default currency's symbol.
 */
#include "model/Currency.h"

#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "model/ProfileServices.h"

#include <cmath>

namespace dorvask {

Currency::Currency()
    : m_key(QStringLiteral(""))
    , m_name(QStringLiteral(""))
    , m_symbol(QStringLiteral(""))
    , m_rate(1.0)
{}

// The header's initial values apply here: the strings are null and the rate is 0, which
// usableRate() reads as 1 until a real rate is decoded or restored.
Currency::Currency(Blank)
    : BaseObject(blank)
{}

QString Currency::staticClassName()
{
    return QStringLiteral("Currency");
}

QString Currency::staticGetClassLogic()
{
    return QStringLiteral("CurrencyLogic");
}

QString Currency::getClassLogic() const
{
    return staticGetClassLogic();
}

QString Currency::key() const
{
    return m_key;
}

void Currency::setKey(const QString& key)
{
    // The code and primary key are stored even when the code is malformed; the check below guards
    // only the picture lookup, and clearing the picture keeps the previous code's flag from
    // staying behind.
    m_key = key;
    setPrimaryKey(key);
    // Codes arrive in archives from other machines; one that is not a plain code names no file.
    if (!isWellFormedKey(key)) {
        m_image = QImage();
        return;
    }
    // Without services the picture comes from the built-in resources: "EUR" loads
    // ":/images/EUR.png", and a code with no such resource leaves a null image.
    if (const auto services = ProfileServices::current())
        m_image = services->getImageByName(key);
    else
        m_image = QImage(QStringLiteral(":/images/%1.png").arg(key));
}

QString Currency::name() const
{
    return m_name;
}

void Currency::setName(const QString& name)
{
    m_name = name;
}

QString Currency::symbol() const
{
    return m_symbol;
}

void Currency::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
}

double Currency::rate() const
{
    return m_rate;
}

namespace {

// A rate so small that its inverse overflows would make every amount in it infinite.
bool isUsableRate(double rate)
{
    // For example 1e-310 is finite and above zero, but its inverse would be 1e310, beyond the
    // largest double of about 1.8e308, so it is refused.
    return std::isfinite(rate) && rate > 0 && std::isfinite(1.0 / rate);
}

} // namespace

bool Currency::setRate(double rate)
{
    if (!isUsableRate(rate))
        return false;
    m_rate = rate;
    return true;
}

void Currency::restoreRate(double rate)
{
    m_rate = rate;
}

double Currency::usableRate() const
{
    return isUsableRate(m_rate) ? m_rate : 1.0;
}

double Currency::unitValue() const
{
    // A rate of 0.75 gives 1.3333; a stored rate of 0 is read as 1 and gives 1.
    const double value = 1.0 / usableRate();
    return std::isfinite(value) && value > 0 ? value : 1.0;
}

bool Currency::isDefault() const
{
    return m_isDefault;
}

void Currency::setIsDefault(bool isDefault)
{
    m_isDefault = isDefault;
}

bool Currency::isFavorite() const
{
    return m_isFavorite;
}

void Currency::setIsFavorite(bool isFavorite)
{
    m_isFavorite = isFavorite;
}

bool Currency::isGeneral() const
{
    return m_isGeneral;
}

void Currency::setIsGeneral(bool isGeneral)
{
    m_isGeneral = isGeneral;
}

QImage Currency::image() const
{
    return m_image;
}

QString Currency::titleString() const
{
    // Stays empty when there are no services or no default currency; the line is then still built,
    // just without the second symbol.
    QString defaultSymbol = QStringLiteral("");
    if (const auto services = ProfileServices::current()) {
        if (const auto defaultCurrency = services->defaultCurrency())
            defaultSymbol = defaultCurrency->symbol();
    }
    // Numbers as the lists have always shown them, whatever the user's region.
    const QString rateText = QStringLiteral("%1 %2 = %3 %4")
                                 .arg(QString::number(1.0, 'f', 0), m_symbol,
                                      QString::number(1.0 / usableRate(), 'f', 4), defaultSymbol);
    const QString marker = m_isDefault ? QStringLiteral("\u00BB ") : QStringLiteral("");
    // The multi-argument arg() fills all places in one pass, so a "%1" inside a code or symbol is
    // left as plain text.
    return QStringLiteral("%1%2 (%3)").arg(marker, m_key, rateText);
}

std::optional<QString> Currency::sortName() const
{
    return m_name;
}

QString Currency::archiveClassName() const
{
    return staticClassName();
}

QStringList Currency::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseObject::archiveClassHierarchy();
}

void Currency::encodeWithCoder(KeyedArchiver& coder) const
{
    BaseObject::encodeWithCoder(coder);
    coder.encodeObject(m_key, QStringLiteral("key"));
    coder.encodeObject(m_name, QStringLiteral("name"));
    coder.encodeObject(m_symbol, QStringLiteral("symbol"));
    coder.encodeDouble(m_rate, QStringLiteral("rate"));
    coder.encodeBool(m_isDefault, QStringLiteral("isDefault"));
    coder.encodeBool(m_isFavorite, QStringLiteral("isFavorite"));
    coder.encodeBool(m_isGeneral, QStringLiteral("isGeneral"));
}

void Currency::initWithCoder(KeyedUnarchiver& coder)
{
    // The base is read first, so that setKey() below has the last word on the primary key.
    BaseObject::initWithCoder(coder);
    // A currency archived before it had a code keeps the key it was archived with.
    const QString key = coder.decodeString(QStringLiteral("key"));
    if (!key.isEmpty())
        setKey(key);
    m_name = coder.decodeString(QStringLiteral("name"));
    m_symbol = coder.decodeString(QStringLiteral("symbol"));
    // Kept as decoded (usableRate() guards every division); the setter is for what users enter.
    m_rate = coder.decodeDouble(QStringLiteral("rate"));
    m_isDefault = coder.decodeBool(QStringLiteral("isDefault"));
    m_isFavorite = coder.decodeBool(QStringLiteral("isFavorite"));
    m_isGeneral = coder.decodeBool(QStringLiteral("isGeneral"));
}

} // namespace dorvask
