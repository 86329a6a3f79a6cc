#include "ui/kit/DateWheel.h"

#include "foundation/Formatters.h"
#include "ui/kit/UIConfiguration.h"

#include <QDateEdit>
#include <QLocale>
#include <QSignalBlocker>

#include <memory>

namespace dorvask::datewheel {

namespace {

constexpr int kDateWheelTextSize = 24;

} // namespace

QDateEdit* make(QWidget* parent)
{
    auto* wheel = new QDateEdit(parent);
    wheel->setCalendarPopup(false);
    // A two-digit year would jump a century when stepped past 99.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    wheel->setDisplayFormat(format);
    wheel->setFont(UIConfiguration::boldSystemFontOfSize(kDateWheelTextSize));
    wheel->setAlignment(Qt::AlignCenter);
    return wheel;
}

void setQuietly(QDateEdit* wheel, const QDateTime& date)
{
    const QSignalBlocker quiet(wheel);
    wheel->setDate(date.date());
}

QDateTime date(const QDateEdit* wheel)
{
    return wheel->date().startOfDay();
}

QString longText(const QDateTime& date)
{
    std::shared_ptr<Formatters> formatters = Formatters::openProfileFormatters();
    if (!formatters)
        formatters = std::make_shared<Formatters>();
    return formatters->longDateNoTimeString(date);
}

} // namespace dorvask::datewheel
