#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace dorvask {
class InMemoryKeychainBackend;
class KeychainBackend;
} // namespace dorvask

namespace dorvask::test {

// A documents folder of the test's own, removed when the test ends. While it lives,
// the program's documents folder and its user defaults point into it, and the
// keychain is an empty one in memory, so a test never reaches the user's data.
class TestDocuments
{
public:
    TestDocuments();
    ~TestDocuments();
    TestDocuments(const TestDocuments&) = delete;
    TestDocuments& operator=(const TestDocuments&) = delete;

    bool isValid() const { return m_folder.isValid(); }
    QString path() const;
    QString filePath(const QString& name) const;
    InMemoryKeychainBackend& keychain() const { return *m_keychain; }

private:
    QTemporaryDir m_folder;
    QString m_previousPath;
    std::shared_ptr<InMemoryKeychainBackend> m_keychain;
    std::shared_ptr<KeychainBackend> m_previousKeychain;
};

} // namespace dorvask::test
