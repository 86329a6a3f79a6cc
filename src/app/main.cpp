#include "app/AppDelegate.h"
#include "app/AppLifeCycle.h"
#include "app/CloudFolderChoice.h"
#include "app/LanguageFixUp.h"
#include "app/StatementFileHandover.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/ProcessTimeZone.h"
#include "foundation/UserDefaults.h"
#include "foundation/Version.h"
#include "import/OfxFileLogic.h"
#include "logic/LogicRegistry.h"
#include "reports/ReportLogicRegistry.h"
#include "sync/CloudSyncLogic.h"
#include "sync/CloudUserAccountSyncLogic.h"
#include "sync/DeviceSyncRegistry.h"
#include "ui/sync/SyncViewController.h"

#include <QApplication>
#include <QMainWindow>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstring>

namespace {

bool wantsVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before any window system is touched, so it works on a machine without a display.
    if (wantsVersion(argc, argv)) {
        std::printf("%s %s\n", dorvask::kApplicationName, dorvask::kApplicationVersion);
        return 0;
    }

    // While this is the only thread: local dates then cost no check of the zone file each.
    (void)dorvask::processtimezone::pinSystemZone();
    // Before the application object: everything made from here on sees the fixed languages.
    (void)dorvask::LanguageFixUp::run();
    dorvask::registerLogics();
    dorvask::registerImportLogics();
    dorvask::registerReportLogics();
    dorvask::registerDeviceSyncLogics();
    dorvask::CloudSyncLogic::registerTransport();
    // The cloud folder is one the user picks: asked for when the cloud is wanted and none is set,
    // and taken only when the program can use it.
    dorvask::CloudUserAccountSyncLogic::setFolderChooser(
        [] { return dorvask::CloudFolderChoice::chooseUsableFolder(nullptr); });

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("quodlin"));
    QApplication::setApplicationName(QLatin1String(dorvask::kApplicationName));
    QApplication::setApplicationVersion(QLatin1String(dorvask::kApplicationVersion));
    // Machines on the local network find each other for a device sync on this port; the
    // settings may name another, or 0 for none. Only the program announces: tests never do.
    dorvask::UserDefaults::standard().registerDefaults(
        {{dorvask::SyncViewController::discoveryPortKey(), 47311}});

    dorvask::DocumentsFolder::setPath(dorvask::DocumentsFolder::resolve(
        QApplication::arguments(),
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("DORVASK_DOCUMENTS"))));
    if (!dorvask::DocumentsFolder::ensureExists()) {
        std::fprintf(stderr, "dorvask: cannot create the documents folder %s\n",
                     qPrintable(dorvask::DocumentsFolder::path()));
        return 1;
    }
    const QString documents = dorvask::DocumentsFolder::path();

    // One program per folder: a statement file goes to the program that already runs on it,
    // and without one that program comes forward.
    const QString statementFile =
        dorvask::StatementFileHandover::statementFileArgument(QApplication::arguments());
    const bool handedOver =
        statementFile.isEmpty()
            ? dorvask::StatementFileHandover::bringRunningProgramForward(documents)
            : dorvask::StatementFileHandover::sendToRunningProgram(statementFile, documents);
    if (handedOver)
        return 0;

    dorvask::AppDelegate delegate;
    dorvask::StatementFileHandover handover(documents);
    QObject::connect(&handover, &dorvask::StatementFileHandover::fileHandedOver, &delegate,
                     [&delegate](const QString& path) { (void)delegate.openURL(path); });
    QObject::connect(&handover, &dorvask::StatementFileHandover::activationRequested, &delegate,
                     [&delegate] {
                         if (QMainWindow* window = delegate.window()) {
                             window->showNormal();
                             window->raise();
                             window->activateWindow();
                         }
                     });
    if (!handover.listen())
        std::fprintf(stderr, "dorvask: statement files cannot be handed to this program\n");

    delegate.lifeCycle()->watchApplicationState();
    delegate.lifeCycle()->connectToSystemBuses();
    (void)delegate.didFinishLaunching();
    // Filed now, and its import screen opened once the profile is open.
    if (!statementFile.isEmpty())
        delegate.fileStatementAtLaunch(statementFile);

    return QApplication::exec();
}
