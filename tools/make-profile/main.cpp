/*
 * Builds a profile database of a chosen size from a seed, as a console program. Arguments are
 * parsed and checked before anything is written to disk. Then process-wide state is set: settings
 * go to a scratch file, the keychain to memory and the documents path to the requested folder.
 * Only after that does ProfileMaker::make run, so this setup must stay ahead of it. The exit code
 * is 2 for bad arguments, 1 for a failure while working and 0 on success.
 */
#include "foundation/DocumentsFolder.h"
#include "foundation/UserDefaults.h"
#include "foundation/Version.h"
#include "logic/LogicRegistry.h"
#include "make-profile/ProfileMaker.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItem.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    using namespace dorvask;
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dorvask-make-profile"));
    // The profile is left as this version of the program leaves one it has opened, so that
    // its next open takes no update backup.
    QCoreApplication::setApplicationVersion(QLatin1String(kApplicationVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes a large profile with a fixed seed into a new documents folder."));
    parser.addHelpOption();
    const QCommandLineOption documentsOption(QStringLiteral("documents"),
                                             QStringLiteral("The documents folder to write."),
                                             QStringLiteral("DIR"));
    const QCommandLineOption sizeOption(
        QStringLiteral("size"), QStringLiteral("Registered transactions (default 100000)."),
        QStringLiteral("N"), QString::number(ProfileMaker::kDefaultTransactionCount));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"), QStringLiteral("The seed (default 20)."), QStringLiteral("S"),
        QString::number(ProfileMaker::kDefaultSeed));
    parser.addOptions({documentsOption, sizeOption, seedOption});
    // Qt ends the process inside this call for --help or an unknown option, so nothing below runs
    // then.
    parser.process(application);

    bool sizeOk = false;
    bool seedOk = false;
    // An omitted option yields its default string, which goes through the same conversion. Text
    // such as "abc" gives 0 with the flag false, so the flag, not the number, tells a bad value
    // from a real 0.
    const int size = parser.value(sizeOption).toInt(&sizeOk);
    const quint64 seed = parser.value(seedOption).toULongLong(&seedOk);
    if (!parser.isSet(documentsOption) || !seedOk) {
        std::fprintf(stderr, "usage: dorvask-make-profile --documents DIR [--size N] [--seed S]\n");
        return 2;
    }
    if (!sizeOk || size < ProfileMaker::kMinTransactionCount ||
        size > ProfileMaker::kMaxTransactionCount) {
        std::fprintf(stderr,
                     "dorvask-make-profile: the size must be a whole number from %d to %d\n",
                     ProfileMaker::kMinTransactionCount, ProfileMaker::kMaxTransactionCount);
        return 2;
    }
    const QString documents = QDir(parser.value(documentsOption)).absolutePath();
    // mkpath also succeeds when the folder already exists, and it creates missing parents.
    if (!QDir().mkpath(documents)) {
        std::fprintf(stderr, "dorvask-make-profile: cannot create %s\n", qPrintable(documents));
        return 1;
    }

    // The user's own settings and keychain stay out of it: the profile has no PIN, and the
    // device identifier the journal records carry comes from the seed.
    QTemporaryDir scratch;
    // The folder is deleted when scratch goes out of scope, so it must live until main returns.
    if (!scratch.isValid()) {
        std::fprintf(stderr, "dorvask-make-profile: no temporary folder\n");
        return 1;
    }
    UserDefaults::useFileForTesting(scratch.filePath(QStringLiteral("UserDefaults.ini")));
    KeychainItem::setBackend(std::make_shared<InMemoryKeychainBackend>());
    DocumentsFolder::setPath(documents);
    registerLogics();

    // Times the making alone, without the setup above.
    QElapsedTimer timer;
    timer.start();
    const ProfileMaker::Result result = ProfileMaker::make(size, seed);
    if (!result.ok) {
        std::fprintf(stderr, "dorvask-make-profile: %s\n", qPrintable(result.error));
        return 1;
    }
    // The path has the first line of standard output to itself, while errors go to stderr. Elapsed
    // milliseconds become seconds: 12300 prints as 12.3.
    std::printf("%s\n%d transactions and %d of the household's plan, seed %llu, %.1f s\n",
                qPrintable(result.databasePath), size, ProfileMaker::planTransactionCount(),
                static_cast<unsigned long long>(seed), static_cast<double>(timer.elapsed()) / 1000);
    return 0;
}
