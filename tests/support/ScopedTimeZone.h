#pragma once

#include <QByteArray>
#include <QLocale>

namespace dorvask::test {

// Puts the process in another time zone (TZ and tzset) and, when given one, another default
// region (QLocale::setDefault) for its lifetime, then restores both. Scopes may nest. The zone is
// process-wide, so keep other threads quiet while one lives.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const QByteArray& ianaId);
    ScopedTimeZone(const QByteArray& ianaId, const QLocale& region);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_hadZone;
    QByteArray m_previousZone;
    bool m_setRegion = false;
    QLocale m_previousRegion;
};

} // namespace dorvask::test
