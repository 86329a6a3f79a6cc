#include "foundation/ProcessTimeZone.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QtGlobal>

#include <ctime>

namespace dorvask::processtimezone {

namespace {

// Where the C library looks without TZ, and where it finds a zone named by id.
constexpr const char* kSystemLocaltime = "/etc/localtime";
constexpr const char* kSystemZoneDirectory = "/usr/share/zoneinfo";
// Zone files are a few KiB; anything far larger is not one.
constexpr qint64 kLargestZoneFile = 1 << 20;

// An id the C library reads as a file below its zone folder, never a path of its own or a rule.
bool isPlainZoneId(const QByteArray& id)
{
    if (id.isEmpty() || id.size() > 255 || id.startsWith('/'))
        return false;
    for (const char c : id) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '-' ||
                             c == '+' || c == '.';
        if (!allowed)
            return false;
    }
    for (const QByteArray& part : id.split('/')) {
        if (part.isEmpty() || part == "." || part == "..")
            return false;
    }
    return true;
}

bool sameZoneData(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (!first.isFile() || !second.isFile())
        return false;
    const QString canonical = first.canonicalFilePath();
    if (!canonical.isEmpty() && canonical == second.canonicalFilePath())
        return true;
    // A system may keep a copy of the zone's file instead of a link to it.
    if (first.size() != second.size() || first.size() > kLargestZoneFile)
        return false;
    QFile one(a);
    QFile other(b);
    if (!one.open(QIODevice::ReadOnly) || !other.open(QIODevice::ReadOnly))
        return false;
    return one.readAll() == other.readAll();
}

} // namespace

QByteArray zoneToPin(bool zoneVariableSet, const QByteArray& systemZoneId,
                     const QString& localtimePath, const QString& zoneDirectory)
{
    if (zoneVariableSet || !isPlainZoneId(systemZoneId) || zoneDirectory.isEmpty())
        return {};
    const QString zoneFile = zoneDirectory + QLatin1Char('/') + QString::fromLatin1(systemZoneId);
    if (!sameZoneData(localtimePath, zoneFile))
        return {};
    return systemZoneId;
}

bool pinSystemZone()
{
    const QByteArray directory = qgetenv("TZDIR");
    const QByteArray zone =
        zoneToPin(qEnvironmentVariableIsSet("TZ"), QTimeZone::systemTimeZoneId(),
                  QString::fromLatin1(kSystemLocaltime),
                  directory.isEmpty() ? QString::fromLatin1(kSystemZoneDirectory)
                                      : QString::fromLocal8Bit(directory));
    if (zone.isEmpty())
        return false;
    if (!qputenv("TZ", zone))
        return false;
    tzset();
    return true;
}

} // namespace dorvask::processtimezone
