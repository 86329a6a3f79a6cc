/*
 * Swaps the process's TZ variable and calls tzset() so the C library takes it up, then reverses
 * both on destruction, with a flag telling an unset variable from an empty one.
 */
#include "support/ScopedTimeZone.h"

#include <ctime>

namespace dorvask::test {

namespace {

const char kZoneVariable[] = "TZ";

} // namespace

ScopedTimeZone::ScopedTimeZone(const QByteArray& ianaId)
    : m_hadZone(qEnvironmentVariableIsSet(kZoneVariable))
    , m_previousZone(qgetenv(kZoneVariable))
{
    qputenv(kZoneVariable, ianaId);
    tzset();
}

ScopedTimeZone::ScopedTimeZone(const QByteArray& ianaId, const QLocale& region)
    : ScopedTimeZone(ianaId)
{
    // m_previousRegion, being default-constructed before this body runs, already holds the old
    // default region.
    m_setRegion = true;
    QLocale::setDefault(region);
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (m_hadZone)
        qputenv(kZoneVariable, m_previousZone);
    else
        qunsetenv(kZoneVariable);
    tzset();
    if (m_setRegion)
        QLocale::setDefault(m_previousRegion);
}

} // namespace dorvask::test
