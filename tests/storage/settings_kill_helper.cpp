// A process for the settings crash test to kill: it changes two settings, flushes, changes one
// of them again and kills itself at once, before the store can close.
//
//     settings_kill_helper <settings file>

#include "storage/SettingsHandler.h"

#include <QCoreApplication>

#include <csignal>

using namespace dorvask;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    SettingsHandler store(QString::fromLocal8Bit(argv[1]));
    store.setQifAccountType(1);
    store.setQifDateFormatType(2);
    if (!store.flush())
        return 1;
    store.setQifDateFormatType(3);
    std::raise(SIGKILL);
    return 0;
}
