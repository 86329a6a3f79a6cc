#pragma once

#include <QString>
#include <QTemporaryDir>

namespace dorvask::test {

// A documents folder of the test's own, removed when the test ends. While it lives,
// the program's documents folder and its user defaults point into it.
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

private:
    QTemporaryDir m_folder;
    QString m_previousPath;
};

} // namespace dorvask::test
