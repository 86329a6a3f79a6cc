/*
 * Sets the process up for a cloud benchmark and undoes it afterwards. The constructor makes the
 * copy and both temporary folders, points process-wide settings at them and then opens the
 * profile; the destructor closes it and clears those settings. Because the settings are shared by
 * the whole process, two of these objects must not live at once. Callers check failure() before
 * they use the other accessors, then time their own work against copyAsTheyAre().
 */
#include "CloudBenchProfile.h"

#include "foundation/DocumentsFolder.h"
#include "foundation/UserDefaults.h"
#include "model/UserAccount.h"
#include "platform/CloudContainer.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/OpenProfile.h"
#include "sync/CloudSyncLogic.h"
#include "sync/CloudUserAccountSyncLogic.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace dorvask::bench {

namespace {

// Beside the copied documents folder, so every copy stays on one disk.
QString besideCopies(const QString& documents, const char* pattern)
{
    // QDir drops a trailing slash first; without that, QFileInfo would take /a/docs/ as the folder
    // to use and the copies would land inside it. With /a/docs the result is /a/cloud-XXXXXX.
    const QString parent = QFileInfo(QDir(documents).absolutePath()).absolutePath();
    return QDir(parent).filePath(QString::fromLatin1(pattern));
}

} // namespace

CloudBenchProfile::CloudBenchProfile(const QString& documents)
    : m_profile(documents)
    , m_container(besideCopies(documents, "cloud-XXXXXX"))
    , m_scratch(besideCopies(documents, "copies-XXXXXX"))
{
    if (!m_profile.isValid() || !m_container.isValid() || !m_scratch.isValid()) {
        m_failure = QStringLiteral("the profile could not be copied");
        return;
    }
    DocumentsFolder::setPath(m_profile.documents());
    CloudSyncLogic::registerTransport();
    UserDefaults::standard().setObject(m_container.path(), CloudContainer::folderKey());
    m_list = std::make_shared<AccountDataProvider>();
    OpenProfile::setAccountProvider(m_list);
    BaseSettingsHandler::setUseiCloud(true);
    // Set before the profile is opened, so that after a failed open the destructor still undoes
    // the settings above.
    m_switchedOn = true;
    m_provider = m_profile.open();
    m_logic = dynamic_cast<CloudUserAccountSyncLogic*>(m_list->syncAccountLogic());
    m_account = m_list->lastAccount();
    if (!m_provider || m_logic == nullptr || !m_account)
        m_failure = QStringLiteral("the profile did not open with its cloud object");
}

CloudBenchProfile::~CloudBenchProfile()
{
    if (!m_switchedOn)
        return;
    BenchProfile::close(m_provider);
    BaseSettingsHandler::setUseiCloud(false);
    OpenProfile::setAccountProvider(nullptr);
    m_list.reset();
    SyncTransport::setMaker(nullptr);
    CloudUserAccountSync::setMaker(nullptr);
    UserDefaults::standard().setObject(QString(), CloudContainer::folderKey());
}

QStringList CloudBenchProfile::filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}

double CloudBenchProfile::copyAsTheyAre(const QStringList& files, const QString& local)
{
    // Emptied before the watch starts: QFile::copy does not overwrite, so files left from the last
    // round would make the copies fail at once and the floor too short.
    QDir(m_scratch.path()).removeRecursively();
    Stopwatch raw;
    for (const QString& file : files) {
        const QString target = QDir(m_scratch.path()).filePath(QDir(local).relativeFilePath(file));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
    return raw.seconds();
}

} // namespace dorvask::bench
