#pragma once

#include "storage/BaseProvider.h"

#include <QString>

#include <atomic>
#include <memory>
#include <utility>

namespace dorvask::test {

// A provider of one database file, counting the repairs handed to it.
class FileProvider : public BaseProvider
{
public:
    explicit FileProvider(QString path)
        : m_path(std::move(path))
    {}
    QString databasePath() const override { return m_path; }
    void repearedDatabase() override { ++*repairs; }

    // Shared, so that a test can still read it once the provider is gone.
    std::shared_ptr<std::atomic<int>> repairs = std::make_shared<std::atomic<int>>(0);

private:
    QString m_path;
};

} // namespace dorvask::test
