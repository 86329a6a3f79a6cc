// The second installation of the profile tests: its own documents folder, user defaults and
// keychain, sharing only the cloud folder. Commands are read line by line; every answer ends with
// a line holding a single ".".
//
//     cloud_profile_helper <documents folder> <cloud folder> [state of the open profile]
//
// Commands: start, pass, add <name>, rename <key> <name>, pin <key> <pin>, delete <key>, list,
// payee <name>, payees, fetched <name> (a fetched copy of the open profile's database in which
// the payee "Before <name>" is named <name>, the profile waiting in state 1), replace,
// fix <seconds since 1970>, quit.

#include "CloudInstallation.h"
#include "CloudProfileFixture.h"
#include "foundation/Clock.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/SerialQueue.h"
#include "logic/UserAccountSyncLogic.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItem.h"
#include "storage/Backuper.h"
#include "support/WaitForIdle.h"
#include "sync/CloudUserAccountSyncLogic.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

using namespace dorvask;

namespace {

// Every command ends in one call of this, even if it has nothing to report; the lone dot then
// tells the test that the work is over.
void answer(const QStringList& lines)
{
    for (const QString& line : lines)
        std::printf("%s\n", line.toUtf8().constData());
    std::printf(".\n");
    // The test waits for the dot before it goes on, so the text must not stay in the output
    // buffer.
    std::fflush(stdout);
}

// "key|name|PIN digest|reset flag|database usable" of every local profile, in key order.
QStringList listProfiles(UserAccountSyncLogic& profiles)
{
    QStringList lines;
    for (const auto& account : profiles.arrayObject()) {
        const QString database =
            QDir(account->accountPath()).filePath(QStringLiteral("database.sql"));
        // For example "k1|Home||0|1" is a profile with an empty PIN digest, the reset flag off and
        // a database that passes the integrity test.
        lines.append(QStringList{
            account->primaryKey(), account->name(), account->hashPassword(),
            account->enableResetPassword() ? QStringLiteral("1") : QStringLiteral("0"),
            Backuper::testIntegritye(database) ? QStringLiteral("1") : QStringLiteral("0")}
                         .join(QLatin1Char('|')));
    }
    // Each line begins with the key, so sorting the text makes the result independent of the order
    // in which the logic holds the profiles.
    lines.sort();
    return lines;
}

// The open profile's database as another machine has it, fetched and waiting to replace it.
bool makeFetchedCopy(test::CloudInstallation& installation, CloudUserAccountSyncLogic& logic,
                     const QString& name)
{
    // The payee is added before the copy is taken, so both databases hold it under the same key.
    // Only the copy is then renamed: for the name "X" the open database says "Before X" and the
    // copy says "X", which shows later whether the replacement took place.
    const auto shared = installation.addPayee(QStringLiteral("Before ") + name);
    const auto account = installation.account();
    if (!shared || !account)
        return false;
    const QString copy = CloudUserAccountSyncLogic::localiCloudDatabase(account);
    QString error;
    // The error text is dropped; the test learns of a failed copy only through the answer 0.
    if (!Backuper::copyDatabaseFrom(installation.provider->databasePath(), copy, &error))
        return false;
    const bool renamed = test::renamePayeeAsEditedElsewhere(copy, shared->primaryKey(), name);
    auto* profiles = dynamic_cast<UserAccountSyncLogic*>(installation.list->accountLogic());
    // State 1 is set on the account object first and stored by editAccountFromiCloud below.
    account->setTypeDownloadDatabase(1);
    // The checks run from left to right: a failed rename keeps the state from being stored, and
    // the last call confirms that the cloud logic itself sees a database waiting to be replaced.
    return renamed && profiles != nullptr && profiles->editAccountFromiCloud(account) &&
           logic.needReplaceDownloadDatabase(account);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Four arguments mean that the optional state was given as well.
    if (arguments.size() != 3 && arguments.size() != 4)
        return 2;
    DocumentsFolder::setPath(arguments.at(1));
    UserDefaults::useFileForTesting(
        QDir(arguments.at(1)).filePath(QStringLiteral("HelperDefaults.ini")));
    KeychainItem::setBackend(std::make_shared<InMemoryKeychainBackend>());
    // Without the fourth argument the open profile gets state 2. Text that is not a number would
    // give 0.
    auto installation = std::make_unique<test::CloudInstallation>(
        arguments.at(2), arguments.size() == 4 ? arguments.at(3).toInt() : 2);
    if (!installation->provider)
        return 3;
    // The list hands out its logics as base types, while the commands need calls of these two
    // classes. Exit code 4 tells a wrong type from bad arguments (2) and a profile that did not
    // open (3).
    auto* logic = dynamic_cast<CloudUserAccountSyncLogic*>(installation->list->syncAccountLogic());
    auto* profiles = dynamic_cast<UserAccountSyncLogic*>(installation->list->accountLogic());
    if (logic == nullptr || profiles == nullptr)
        return 4;

    // The profile list hands records to the cloud work on the background pool.
    const auto settle = [&] {
        (void)test::waitForBackgroundIdle();
        // This wait must come second: work still on the pool can hand over records and so start
        // passes that an earlier wait would have missed.
        logic->waitForPasses();
    };
    // Runs on the main thread, one command at a time. Commands that change a profile settle before
    // they answer, so the next command meets the finished result.
    const auto handle = [&](const QString& line) {
        const QStringList words = line.split(QLatin1Char(' '));
        const QString command = words.value(0);
        // The lookup runs only when called, so commands whose second word is not a key never
        // perform it.
        const auto account = [&] { return profiles->getAccount(words.value(1)); };
        if (command == QLatin1String("start")) {
            logic->startiCloud();
            logic->waitForPasses();
            // The answer is whether the profile query is running after the start, not what
            // startiCloud returned.
            answer({logic->isProfileQueryRunning() ? QStringLiteral("1") : QStringLiteral("0")});
        } else if (command == QLatin1String("pass")) {
            logic->runPassNow();
            answer({});
        } else if (command == QLatin1String("add")) {
            auto made = std::make_shared<UserAccount>();
            made->setName(words.mid(1).join(QLatin1Char(' ')));
            // A failed add still settles and then answers with an empty line in place of the key.
            const bool added = profiles->addAccount(made, true);
            settle();
            answer({added ? made->primaryKey() : QString()});
        } else if (command == QLatin1String("rename")) {
            const auto found = account();
            if (found)
                found->setName(words.mid(2).join(QLatin1Char(' ')));
            // An unknown key skips the save and answers 0, but still settles.
            const bool saved = found && profiles->editAccount(found, true);
            settle();
            answer({saved ? QStringLiteral("1") : QStringLiteral("0")});
        } else if (command == QLatin1String("pin")) {
            const auto found = account();
            // The PIN is a single word, and the reset flag is switched on with it; both are saved
            // by the one editAccount call.
            if (found) {
                found->setPassword(words.value(2));
                found->setEnableResetPassword(true);
            }
            const bool saved = found && profiles->editAccount(found, true);
            settle();
            answer({saved ? QStringLiteral("1") : QStringLiteral("0")});
        } else if (command == QLatin1String("delete")) {
            const auto found = account();
            const bool deleted = found && profiles->deleteAccount(found, true);
            settle();
            answer({deleted ? QStringLiteral("1") : QStringLiteral("0")});
        } else if (command == QLatin1String("list")) {
            answer(listProfiles(*profiles));
        } else if (command == QLatin1String("payee")) {
            const auto payee = installation->addPayee(words.mid(1).join(QLatin1Char(' ')));
            answer({payee ? payee->primaryKey() : QString()});
        } else if (command == QLatin1String("payees")) {
            QStringList names;
            for (const auto& object : installation->payees().arrayObject()) {
                if (const auto payee = std::dynamic_pointer_cast<Payee>(object))
                    names.append(payee->name());
            }
            // Sorted, so that a test can compare the names without knowing the storage order.
            names.sort();
            answer(names);
        } else if (command == QLatin1String("fetched")) {
            const QString name = words.mid(1).join(QLatin1Char(' '));
            answer({makeFetchedCopy(*installation, *logic, name) ? QStringLiteral("1")
                                                                 : QStringLiteral("0")});
        } else if (command == QLatin1String("replace")) {
            logic->replaceDatabaseAccount(installation->account());
            // The state is read after the replacement, so the test can tell whether the profile
            // has left the waiting state 1.
            answer({QString::number(installation->account()->typeDownloadDatabase())});
        } else if (command == QLatin1String("fix")) {
            Clock::fix(QDateTime::fromSecsSinceEpoch(words.value(1).toLongLong()));
            answer({});
        } else if (command == QLatin1String("quit")) {
            // The cloud is stopped before the wait, and both come before the profile is closed, so
            // no pass is at work on a closing database.
            logic->stopiCloud();
            logic->waitForPasses();
            // A takeover queued by the open may still be at work on the loading queue, and it
            // waits for this thread to tell the profile list's observers.
            if (installation->provider) {
                // The flag is set by a task that goes through the loading queue and then through
                // onMain, the two places the takeover needs. The shared pointer keeps the flag
                // alive for both lambdas.
                auto done = std::make_shared<std::atomic<bool>>(false);
                installation->provider->q_loadData().async(
                    [done] { onMain([done] { done->store(true); }); });
                // Events must be handled while waiting. A plain block would hold up the calls the
                // takeover makes to this thread, and each side would wait for the other.
                while (!done->load())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            installation->closeAll();
            answer({});
            QCoreApplication::exit(0);
        } else {
            answer({QStringLiteral("unknown command")});
        }
    };

    std::thread reader([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line).trimmed();
            // Blocking the reader keeps the next line unread until this command, with its
            // settling, is over.
            QMetaObject::invokeMethod(
                &app, [&, text] { handle(text); }, Qt::BlockingQueuedConnection);
            // No further call may be posted once the loop has been told to exit, since nothing
            // would run it and join would hang.
            if (text == QLatin1String("quit"))
                return;
        }
        // End of input stops the loop too. The call is only queued, because the reader has nothing
        // left to wait for.
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    const int code = QCoreApplication::exec();
    // The thread uses app and handle by reference, so it is joined before anything they rely on is
    // torn down.
    reader.join();
    installation.reset();
    return code;
}
