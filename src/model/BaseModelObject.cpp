/*
 * Holds an amount with its count, date, currency and attachment lists, derives values from them,
 * and writes them to and reads them from a keyed archive. Each attachment list is an optional:
 * unset means not loaded yet, and the first read fills it from disk, while a set or decoded list
 * is used as it stands. Conversions to the default currency share one divisor taken from the
 * virtual currency(). Encoding and decoding run the base class first and must agree on key names
 * and number types.
 */
#include "model/BaseModelObject.h"

#include "foundation/Clock.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/KeyedUnarchiver.h"
#include "model/Currency.h"
#include "model/ProfileServices.h"

#include <cmath>
#include <limits>

namespace dorvask {

namespace {

QVariantList toVariantList(const BaseModelObject::AttachmentList& attachments)
{
    QVariantList items;
    items.reserve(attachments.size());
    for (const auto& attachment : attachments)
        items.append(archivable::toVariant(attachment));
    return items;
}

// Keeps "no such key" apart from "an empty list": nullopt leaves the list unloaded, so a later
// read goes to disk, while an empty list counts as loaded.
std::optional<BaseModelObject::AttachmentList> decodeAttachments(KeyedUnarchiver& coder,
                                                                 const QString& key)
{
    if (!coder.containsValue(key))
        return std::nullopt;
    BaseModelObject::AttachmentList attachments;
    const QVariantList items = coder.decodeArray(key);
    attachments.reserve(items.size());
    for (const QVariant& item : items) {
        auto attachment = archivable::fromVariant<Archivable>(item);
        if (!attachment) {
            // One bad entry fails the decode and drops the entries already read, so no partial
            // list is passed on.
            coder.failWithError(
                QStringLiteral("\"%1\" holds something other than an attachment").arg(key));
            return BaseModelObject::AttachmentList();
        }
        attachments.append(std::move(attachment));
    }
    return attachments;
}

} // namespace

BaseModelObject::BaseModelObject()
    : m_description(QStringLiteral(""))
    , m_date(Clock::now())
{
    if (const auto services = ProfileServices::current())
        m_currency = services->defaultCurrency();
}

// Leaves the date invalid, the description null and the currency unset, without asking the clock
// or the profile.
BaseModelObject::BaseModelObject(Blank)
    : BaseGuideObject(blank)
{}

BaseModelObject::~BaseModelObject() = default;

QString BaseModelObject::staticClassName()
{
    return QStringLiteral("BaseModelObject");
}

double BaseModelObject::sum() const
{
    return m_sum;
}

void BaseModelObject::setSum(double sum)
{
    m_sum = sum;
}

double BaseModelObject::count() const
{
    return m_count;
}

void BaseModelObject::setCount(double count)
{
    m_count = count;
}

QString BaseModelObject::description() const
{
    return m_description;
}

void BaseModelObject::setDescription(const QString& description)
{
    m_description = description;
}

QDateTime BaseModelObject::date() const
{
    return m_date;
}

void BaseModelObject::setDate(const QDateTime& date)
{
    m_date = date;
}

std::shared_ptr<Currency> BaseModelObject::currency() const
{
    return m_currency;
}

void BaseModelObject::setCurrency(std::shared_ptr<Currency> currency)
{
    m_currency = std::move(currency);
}

qint32 BaseModelObject::indexNumber() const
{
    return m_indexNumber;
}

void BaseModelObject::setIndexNumber(qint32 indexNumber)
{
    m_indexNumber = indexNumber;
}

const BaseModelObject::AttachmentList& BaseModelObject::imageArray() const
{
    // The loader leaves the optional filled even when it catches an exception, which is why the
    // dereference below is valid.
    if (!m_imageArray)
        loadImageArray();
    return *m_imageArray;
}

void BaseModelObject::setImageArray(AttachmentList images)
{
    // Marks the list as loaded; it is neither sorted nor written to disk here.
    m_imageArray = std::move(images);
}

const BaseModelObject::AttachmentList& BaseModelObject::soundArray() const
{
    if (!m_soundArray)
        loadSoundArray();
    return *m_soundArray;
}

void BaseModelObject::setSoundArray(AttachmentList sounds)
{
    m_soundArray = std::move(sounds);
}

bool BaseModelObject::isImageArrayLoaded() const
{
    return m_imageArray.has_value();
}

bool BaseModelObject::isSoundArrayLoaded() const
{
    return m_soundArray.has_value();
}

double BaseModelObject::value() const
{
    return m_sum * m_count;
}

double BaseModelObject::rateToDivideBy() const
{
    // Goes through the virtual getter, not m_currency, so a subclass that overrides currency()
    // also changes the rate used here.
    const auto rateCurrency = currency();
    return rateCurrency ? rateCurrency->usableRate() : 1.0;
}

double BaseModelObject::defaultCurrencySum() const
{
    // The rate is units per one unit of the default currency: a sum of 100 at rate 4 gives 25.
    return m_sum / rateToDivideBy();
}

double BaseModelObject::defaultCurrencyValue() const
{
    return value() / rateToDivideBy();
}

QString BaseModelObject::currencySymbol() const
{
    const auto symbolCurrency = currency();
    return symbolCurrency ? symbolCurrency->symbol() : QString();
}

std::optional<QDateTime> BaseModelObject::sortDate() const
{
    return m_date;
}

std::optional<qint64> BaseModelObject::sortIndex() const
{
    return m_indexNumber;
}

QString BaseModelObject::archiveClassName() const
{
    return staticClassName();
}

QStringList BaseModelObject::archiveClassHierarchy() const
{
    return QStringList{staticClassName()} + BaseGuideObject::archiveClassHierarchy();
}

qint32 BaseModelObject::archivedCount(double count)
{
    // Both limits are exact as doubles and are the first whole numbers outside the range.
    // 2147483647.9 passes and is cut to 2147483647; -2147483648.5 is cut to -2147483648.
    constexpr double kAboveMax = 2147483648.0;  // 2^31
    constexpr double kBelowMin = -2147483649.0; // -2^31 - 1
    // NaN compares false with both limits, so without this test it would reach the cast, which is
    // undefined for it.
    if (std::isnan(count))
        return 0;
    if (count >= kAboveMax)
        return std::numeric_limits<qint32>::max();
    if (count <= kBelowMin)
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(count);
}

void BaseModelObject::encodeWithCoder(KeyedArchiver& coder) const
{
    BaseGuideObject::encodeWithCoder(coder);
    coder.encodeDouble(m_sum, QStringLiteral("sum"));
    // The fraction is lost: a sum of 10 with count 2.5 has value 25 here, but 20 once read back.
    coder.encodeInt32(archivedCount(m_count), QStringLiteral("count"));
    coder.encodeObject(m_description, QStringLiteral("description"));
    coder.encodeObject(m_date, QStringLiteral("date"));
    coder.encodeObject(archivable::toVariant(m_currency), QStringLiteral("currency"));
    // A list not loaded is written as empty and not fetched from disk, so a writer that wants the
    // attachments calls loadImageArray() and loadSoundArray() beforehand.
    coder.encodeObject(toVariantList(m_imageArray.value_or(AttachmentList())),
                       QStringLiteral("imageArray"));
    coder.encodeObject(toVariantList(m_soundArray.value_or(AttachmentList())),
                       QStringLiteral("soundArray"));
    coder.encodeInt32(m_indexNumber, QStringLiteral("indexNumber"));
}

void BaseModelObject::initWithCoder(KeyedUnarchiver& coder)
{
    BaseGuideObject::initWithCoder(coder);
    m_sum = coder.decodeDouble(QStringLiteral("sum"));
    m_count = coder.decodeInt32(QStringLiteral("count"));
    m_description = coder.decodeString(QStringLiteral("description"));
    m_date = coder.decodeDate(QStringLiteral("date"));
    m_currency = coder.decodeObjectOfClass<Currency>(QStringLiteral("currency"));
    // A list the archive carries counts as loaded; one it lacks is read from disk when asked.
    m_imageArray = decodeAttachments(coder, QStringLiteral("imageArray"));
    m_soundArray = decodeAttachments(coder, QStringLiteral("soundArray"));
    m_indexNumber = coder.decodeInt32(QStringLiteral("indexNumber"));
}

} // namespace dorvask
