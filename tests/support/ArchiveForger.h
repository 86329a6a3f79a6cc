#pragma once

#include "foundation/Archivable.h"
#include "foundation/KeyedArchiver.h"

#include <QString>

#include <functional>
#include <utility>

namespace dorvask::test {

// Writes whatever its function writes under a class name of its choice: the archives of another
// program version, or damaged ones, for the readers to meet.
class ArchiveForger : public Archivable
{
public:
    ArchiveForger(QString className, std::function<void(KeyedArchiver&)> write)
        : m_className(std::move(className))
        , m_write(std::move(write))
    {}

    QString archiveClassName() const override { return m_className; }
    void encodeWithCoder(KeyedArchiver& coder) const override { m_write(coder); }
    void initWithCoder(KeyedUnarchiver&) override {}

private:
    QString m_className;
    std::function<void(KeyedArchiver&)> m_write;
};

} // namespace dorvask::test
