// A process for the open tests to kill: it repairs a database file, or opens a profile, and is
// killed by the fault point named in DORVASK_KILL_AT.
//
//     profile_open_helper repair <database file>
//     profile_open_helper open <documents folder> <profile key>

#include "foundation/DocumentsFolder.h"
#include "foundation/UserDefaults.h"
#include "schema/DatabaseProvider.h"
#include "storage/Backuper.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

using namespace dorvask;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("open")) {
        DocumentsFolder::setPath(arguments.at(2));
        UserDefaults::useFileForTesting(
            QDir(arguments.at(2)).filePath(QStringLiteral("HelperDefaults.ini")));
        return DatabaseProvider::open(arguments.at(3)) ? 0 : 1;
    }
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("repair"))
        return Backuper::repairDatabase(arguments.at(2)) ? 0 : 1;
    return 2;
}
