// The other machine of the two-process device sync tests. It opens the last profile of its own
// documents folder (user defaults and keychain its own too) and follows commands read line by
// line from its input while its event loop runs; every answer ends with a line holding ".".
//
//     device_sync_helper <documents folder>
//
// Commands: key, pair <device id> <count>, add <count> <name>, payees, connect <port>, wait,
// quit. The user it plays accepts every peer, confirms every code and merges on a first sync.

#include "FakeSyncUi.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/ShellHooks.h"
#include "foundation/UserDefaults.h"
#include "logic/LogicRegistry.h"
#include "logic/PayeeLogic.h"
#include "model/Payee.h"
#include "model/UserAccount.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItem.h"
#include "schema/DatabaseProvider.h"
#include "storage/AccountDataProvider.h"
#include "storage/OpenProfile.h"
#include "sync/DeviceSyncLogic.h"
#include "sync/DeviceSyncRegistry.h"
#include "sync/SyncPicker.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QSignalSpy>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

using namespace dorvask;

namespace {

// Writes an answer and its closing dot. It is called from the command handler and also from
// reportDone, when a sync ends after wait was asked.
void answer(const QStringList& lines)
{
    for (const QString& line : lines)
        std::printf("%s\n", line.toUtf8().constData());
    std::printf(".\n");
    // Without the flush a piped answer would stay in the buffer while the test waits for it.
    std::fflush(stdout);
}

// The installation identifier of this machine, lesser than the test's.
const QString kInstallation = QStringLiteral("00000000-0000-4000-8000-000000000000");

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2)
        return 2;
    DocumentsFolder::setPath(arguments.at(1));
    UserDefaults::useFileForTesting(
        QDir(arguments.at(1)).filePath(QStringLiteral("HelperDefaults.ini")));
    KeychainItem::setBackend(std::make_shared<InMemoryKeychainBackend>());
    ShellHooks::setCurrent(std::make_shared<RecordingShellHooks>());
    // The logics are registered before the provider is opened, which is later asked for two of
    // them through logicFor.
    registerLogics();
    registerDeviceSyncLogics();
    auto list = std::make_shared<AccountDataProvider>();
    OpenProfile::setAccountProvider(list);
    const auto account = list->lastAccount();
    // With no last account, or one whose database does not open, the provider stays null and the
    // helper ends with code 3.
    std::shared_ptr<DatabaseProvider> provider =
        account ? DatabaseProvider::open(account->primaryKey()) : nullptr;
    if (!provider)
        return 3;
    OpenProfile::setDataProvider(provider);
    auto* payees = provider->logicFor<PayeeLogic, Payee>();
    auto* peers = provider->logicFor<DeviceSyncLogic, DeviceSync>();

    // The picker gets a pointer to this object. Being declared first, it is destroyed after the
    // picker and the spy.
    test::FakeSyncUi ui;
    std::unique_ptr<SyncPicker> picker;
    std::unique_ptr<QSignalSpy> done;
    // True while a wait command is still owed its answer.
    bool waiting = false;
    // Answers a pending wait with the first argument of the first finished signal. The spy must
    // hold a signal already, and the flag is cleared first so that a later signal does not answer
    // again.
    const auto reportDone = [&] {
        waiting = false;
        answer({done->first().first().toBool() ? QStringLiteral("1") : QStringLiteral("0")});
    };

    const auto handle = [&](const QString& line) {
        const QStringList words = line.split(QLatin1Char(' '));
        const QString command = words.value(0);
        if (command == QLatin1String("key")) {
            answer({provider->accountPrimaryKey()});
        } else if (command == QLatin1String("pair")) {
            DeviceSync pair;
            pair.deviceId = words.value(1);
            // A count that is missing or not a number is stored as 0.
            pair.syncCount = words.value(2).toInt();
            answer({peers->storePairCount(pair, pair.syncCount) ? QStringLiteral("1")
                                                                : QStringLiteral("0")});
        } else if (command == QLatin1String("add")) {
            const int count = words.value(1).toInt();
            const QString name = words.mid(2).join(QLatin1Char(' '));
            bool added = true;
            for (int i = 0; i < count && added; ++i) {
                auto payee = std::make_shared<Payee>();
                // "add 1 Anna" makes "Anna", while "add 3 Anna" makes "Anna 0", "Anna 1" and "Anna
                // 2". The loop stops at the first failure, keeping those already added, and a
                // count of 0 adds nothing and answers 1.
                payee->setName(count == 1 ? name : QStringLiteral("%1 %2").arg(name).arg(i));
                added = payees->addObject(payee);
            }
            answer({added ? QStringLiteral("1") : QStringLiteral("0")});
        } else if (command == QLatin1String("payees")) {
            QStringList names;
            for (const auto& object : payees->arrayObject()) {
                if (const auto payee = std::dynamic_pointer_cast<Payee>(object))
                    names.append(payee->name());
            }
            names.sort();
            answer(names);
        } else if (command == QLatin1String("connect")) {
            SyncPickerContext context;
            context.provider = provider;
            context.installationId = kInstallation;
            context.deviceName = QStringLiteral("helper");
            // The old picker is destroyed before the new one is built on the same user interface;
            // assignment alone would let both exist for a moment.
            picker.reset();
            picker = std::make_unique<SyncPicker>(&ui, context);
            // The spy must be connected before the lambda below. Slots run in the order of
            // connection, so the signal is already recorded when reportDone reads it.
            done = std::make_unique<QSignalSpy>(picker.get(), &SyncPicker::finished);
            QObject::connect(picker.get(), &SyncPicker::finished, &app, [&] {
                if (waiting)
                    reportDone();
            });
            picker->startPicker();
            // The peer is on this same computer, and only its port varies. The answer 1 means that
            // a session exists, not that the connection succeeded; the outcome comes through wait.
            if (ui.session)
                ui.session->connectToPeer(QStringLiteral("127.0.0.1"),
                                          quint16(words.value(1).toUInt()));
            answer({ui.session ? QStringLiteral("1") : QStringLiteral("0")});
        } else if (command == QLatin1String("wait")) {
            // If the sync has already finished, the answer goes out at once. Otherwise the command
            // returns without one, the event loop keeps the sync going, and the finished handler
            // answers later.
            waiting = true;
            if (done && !done->isEmpty())
                reportDone();
        } else if (command == QLatin1String("quit")) {
            // The answer goes out before the profile is released, so only the end of the process
            // shows that this is complete.
            answer({});
            // The picker's context shares ownership of the provider, so the picker goes first,
            // then the reference in OpenProfile, then the local one. No command may follow, as
            // payees and peers point into the provider.
            picker.reset();
            OpenProfile::setDataProvider(nullptr);
            provider.reset();
            app.quit();
        } else {
            answer({QStringLiteral("unknown")});
        }
    };

    // Commands arrive on their own thread and are carried out on the main one, so the sync's
    // event loop keeps running between them.
    std::thread reader([&app, &handle] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString command = QString::fromStdString(line).trimmed();
            // Queued, not blocking: the reader goes on at once, and the commands run on the main
            // thread in the order they were read.
            QMetaObject::invokeMethod(
                &app, [&handle, command] { handle(command); }, Qt::QueuedConnection);
            if (command == QLatin1String("quit"))
                return;
        }
        // Lost input ends the helper as well, behind any commands still queued.
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    const int result = app.exec();
    // The reader refers to handle and app, which are locals of main, so it must end before they
    // do.
    reader.join();
    OpenProfile::setAccountProvider(nullptr);
    return result;
}
