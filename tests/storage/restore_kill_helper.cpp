// A process for the restore crash tests to kill: it restores a backup file or backs a profile
// up, and is killed by the fault point named in DORVASK_KILL_AT.
//
//     restore_kill_helper restore <documents folder> <backup file>
//     restore_kill_helper backup <documents folder> <profile key>

#include "foundation/DocumentsFolder.h"
#include "foundation/UserDefaults.h"
#include "storage/Backuper.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdlib>

using namespace dorvask;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4)
        return 2;
    DocumentsFolder::setPath(arguments.at(2));
    UserDefaults::useFileForTesting(
        QDir(arguments.at(2)).filePath(QStringLiteral("HelperDefaults.ini")));
    int result = 2;
    if (arguments.at(1) == QLatin1String("restore")) {
        const auto backup = Backuper::checkFileForBackup(arguments.at(3));
        result = backup && Backuper::restoreBackup(*backup) ? 0 : 1;
    } else if (arguments.at(1) == QLatin1String("backup")) {
        result = Backuper::createBackup(arguments.at(3), false) ? 0 : 1;
    }
    // Everything the helper does is on disk by now. It leaves at once, as the killed runs do,
    // so that the answer is the restore's and not the sanitizer's exit-time report of the
    // resource table Qt never frees.
    std::_Exit(result);
}
