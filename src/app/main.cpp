#include "foundation/DocumentsFolder.h"
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/Version.h"
#include "logic/LogicRegistry.h"
#include "storage/AccountDataProvider.h"
#include "storage/BaseProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/IdentityMapLogic.h"
#include "storage/OpenProfile.h"
#include "ui/kit/KitShellHooks.h"

#include <QApplication>
#include <QLabel>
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

    // Before any connection exists: SQLite takes its threading mode only then.
    dorvask::BaseProvider::tuneSqlite();
    dorvask::registerLogics();
    // Entity logics not built yet resolve keys through the open profile's identity map.
    dorvask::IdentityMapLogic::registerForEntityLogics();
    dorvask::BaseSettingsHandler::registerAppWideDefaults();

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("quodlin"));
    QApplication::setApplicationName(QLatin1String(dorvask::kApplicationName));
    QApplication::setApplicationVersion(QLatin1String(dorvask::kApplicationVersion));

    dorvask::DocumentsFolder::setPath(dorvask::DocumentsFolder::resolve(
        QApplication::arguments(),
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("DORVASK_DOCUMENTS"))));
    if (!dorvask::DocumentsFolder::ensureExists()) {
        std::fprintf(stderr, "dorvask: cannot create the documents folder %s\n",
                     qPrintable(dorvask::DocumentsFolder::path()));
        return 1;
    }

    // Alerts of the storage and logic layers reach the screen from here on.
    dorvask::ShellHooks::setCurrent(std::make_shared<dorvask::KitShellHooks>());

    // The profile list lives as long as the program: it is opened (and brought up to date)
    // before anything decides which profile to show.
    dorvask::OpenProfile::setAccountProvider(std::make_shared<dorvask::AccountDataProvider>());

    QMainWindow window;
    window.setWindowTitle(dorvask::Strings::text("AppTitle"));
    auto* label = new QLabel(
        dorvask::Strings::text("VersionTitle").arg(QLatin1String(dorvask::kApplicationVersion)));
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1024, 768);
    window.show();
    const int result = QApplication::exec();

    // Providers go while the application object still exists: they cancel their queued work.
    dorvask::OpenProfile::setAccountProvider(nullptr);
    dorvask::ShellHooks::setCurrent(nullptr);
    return result;
}
