#pragma once

// Two machines for the tests: A in the test's own process, B a helper process driven line by
// line, both sharing one cloud folder.

#include "CloudInstallation.h"
#include "LineDrivenProcess.h"
#include "foundation/Clock.h"
#include "logic/ChangeFile.h"
#include "logic/Sync.h"
#include "model/Payee.h"
#include "support/TestDocuments.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace dorvask::test {

// The other machine: the installation helper, which a test may have kill itself at a named
// point of the program.
class OtherInstallation : public LineDrivenProcess
{
public:
    OtherInstallation(const QString& documents, const QString& container)
        : LineDrivenProcess(QStringLiteral(CLOUD_INSTALLATION_HELPER), {documents, container})
    {}

    bool launch(const QString& killAt = {})
    {
        QProcessEnvironment extra;
        if (!killAt.isEmpty())
            extra.insert(QStringLiteral("DORVASK_KILL_AT"), killAt);
        return LineDrivenProcess::launch(extra);
    }
};

// A change file that adds the payee `key` named `name`, dated `stamp`.
inline QByteArray payeeChangeFile(const QString& key, const QString& name, const QDateTime& stamp)
{
    auto payee = std::make_shared<Payee>();
    payee->setPrimaryKey(key);
    payee->setName(name);
    auto sync = std::make_shared<Sync>();
    sync->setTableName(QStringLiteral("payee"));
    sync->setItemId(key);
    sync->setAction(Sync::Add);
    sync->setSystemDate(stamp);
    sync->setObject(payee);
    return ChangeFile::encode(sync).value_or(QByteArray());
}

// Writes `bytes` to `path` as a sync program drops a file in, making its folder first.
inline bool putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) &&
           file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// Machine A lives in this process; machine B starts from a copy of A's documents, as a machine
// that took the profile over from the cloud does.
struct Machines
{
    TestDocuments docs;
    QTemporaryDir container;
    QTemporaryDir otherDocuments;
    std::shared_ptr<RecordingShellHooks> shell = std::make_shared<RecordingShellHooks>();
    std::unique_ptr<CloudInstallation> a;
    OtherInstallation b{otherDocuments.path(), container.path()};

    Machines()
    {
        ShellHooks::setCurrent(shell);
        a = std::make_unique<CloudInstallation>(container.path());
        a->closeAll();
        if (!copyFolder(docs.path(), otherDocuments.path()))
            qWarning("the documents were not copied");
        a = std::make_unique<CloudInstallation>(container.path());
    }
    ~Machines()
    {
        b.stop();
        if (a)
            a->closeAll();
        a.reset();
        SyncTransport::setMaker(nullptr);
        BaseSettingsHandler::setUseiCloud(false);
        ShellHooks::setCurrent(nullptr);
    }
    bool startBoth()
    {
        if (!a->cloud().startiCloud())
            return false;
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            a->cloud().waitForIdle();
        }
        return b.launch() && b.one(QStringLiteral("start")) == QLatin1String("1");
    }
    void settle()
    {
        for (int round = 0; round < 2; ++round) {
            a->settle();
            (void)b.ask(QStringLiteral("settle"));
        }
        a->settle();
    }
    QString findPayee(const QString& name) const
    {
        for (const auto& object : a->payees().arrayObject()) {
            if (const auto payee = std::dynamic_pointer_cast<Payee>(object);
                payee && payee->name() == name)
                return payee->primaryKey();
        }
        return {};
    }
};

} // namespace dorvask::test
