// The second installation of the two-machine tests. It opens the default profile of its own
// documents folder with the given cloud folder and follows commands read line by line from its
// input; every answer ends with a line holding a single ".".
//
//     cloud_installation_helper <documents folder> <cloud folder>
//
// Commands: start, add <name>, rename <key> <name>, delete <key>, name <key>, account <name>,
// renaccount <key> <name>, delaccount <key>, expense <account key> <sum>, resum <key> <sum>, deltx
// <key>, plan <category name> <sum>, replan <key> <sum>, delplan <key>, sums, settle, pass, write,
// dump, opened, device, fix <seconds since 1970>, offline, online, quit.

#include "CloudInstallation.h"
#include "foundation/Clock.h"
#include "foundation/DeviceGetId.h"
#include "foundation/DocumentsFolder.h"
#include "platform/KeychainBackend.h"
#include "platform/KeychainItem.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

using namespace dorvask;

namespace {

// Sends one answer: the lines in UTF-8, then the closing dot. An empty list sends only the dot,
// while a list with one empty string sends an empty line first, which is how a failed add reports
// that there is no key.
void answer(const QStringList& lines)
{
    for (const QString& line : lines)
        std::printf("%s\n", line.toUtf8().constData());
    std::printf(".\n");
    // Output into a pipe is buffered in blocks, so without the flush the test would wait for an
    // answer still held in this process.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The program name counts as the first argument, so three means both folders were given.
    if (arguments.size() != 3)
        return 2;
    const QString container = arguments.at(2);
    // Documents folder, defaults file and keychain backend are global settings and must be in
    // place before the installation below is built on them.
    DocumentsFolder::setPath(arguments.at(1));
    UserDefaults::useFileForTesting(
        QDir(arguments.at(1)).filePath(QStringLiteral("HelperDefaults.ini")));
    // The keychain items live in memory and vanish with the process, so a restarted helper begins
    // with an empty keychain.
    KeychainItem::setBackend(std::make_shared<InMemoryKeychainBackend>());
    auto installation = std::make_unique<test::CloudInstallation>(container);
    if (!installation->provider)
        return 3;

    // Carries out one command on the main thread. Each branch must answer exactly once, or the
    // test would pair later commands with the wrong answers.
    const auto handle = [&](const QString& line) {
        // Empty parts are kept, so joining the tail again restores a name with its inner spaces:
        // "rename k1 New Name" splits into four words and mid(2) gives back "New Name". A missing
        // word reads as an empty string through value().
        const QStringList words = line.split(QLatin1Char(' '));
        const QString command = words.value(0);
        test::CloudInstallation& b = *installation;
        if (command == QLatin1String("start")) {
            const bool started = b.cloud().startiCloud();
            // Handling events can start cloud work, and finished work can post new events, so the
            // two are alternated for a fixed five rounds. The answer reports only what startiCloud
            // returned.
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::processEvents();
                b.cloud().waitForIdle();
            }
            answer({started ? QStringLiteral("1") : QStringLiteral("0")});
        } else if (command == QLatin1String("add")) {
            const auto payee = b.addPayee(words.mid(1).join(QLatin1Char(' ')));
            answer({payee ? payee->primaryKey() : QString()});
        } else if (command == QLatin1String("rename")) {
            answer({b.renamePayee(words.value(1), words.mid(2).join(QLatin1Char(' ')))
                        ? QStringLiteral("1")
                        : QStringLiteral("0")});
        } else if (command == QLatin1String("delete")) {
            // A lookup that finds nothing answers 0 without calling deleteObject.
            const auto payee = b.payees().getObject(words.value(1));
            answer({payee && b.payees().deleteObject(payee) ? QStringLiteral("1")
                                                            : QStringLiteral("0")});
        } else if (command == QLatin1String("account")) {
            const auto account = b.addAccount(words.mid(1).join(QLatin1Char(' ')));
            answer({account ? account->primaryKey() : QString()});
        } else if (command == QLatin1String("renaccount")) {
            answer({b.renameAccount(words.value(1), words.mid(2).join(QLatin1Char(' ')))
                        ? QStringLiteral("1")
                        : QStringLiteral("0")});
        } else if (command == QLatin1String("delaccount")) {
            answer({b.deleteAccount(words.value(1)) ? QStringLiteral("1") : QStringLiteral("0")});
        } else if (command == QLatin1String("expense")) {
            const auto transaction = b.addExpense(words.value(1), words.value(2).toDouble());
            answer({transaction ? transaction->primaryKey() : QString()});
        } else if (command == QLatin1String("resum")) {
            answer({b.setExpenseSum(words.value(1), words.value(2).toDouble())
                        ? QStringLiteral("1")
                        : QStringLiteral("0")});
        } else if (command == QLatin1String("deltx")) {
            answer(
                {b.deleteTransaction(words.value(1)) ? QStringLiteral("1") : QStringLiteral("0")});
        } else if (command == QLatin1String("plan")) {
            // The category name is a single word here, because the sum is taken from the third
            // word: "plan PlanB3 103".
            answer({b.addPlanLine(words.value(1), words.value(2).toDouble())});
        } else if (command == QLatin1String("replan")) {
            answer({b.setPlanSum(words.value(1), words.value(2).toDouble()) ? QStringLiteral("1")
                                                                            : QStringLiteral("0")});
        } else if (command == QLatin1String("delplan")) {
            answer({b.deletePlanLine(words.value(1)) ? QStringLiteral("1") : QStringLiteral("0")});
        } else if (command == QLatin1String("sums")) {
            answer(b.accountSums());
        } else if (command == QLatin1String("name")) {
            answer({b.payeeName(words.value(1))});
        } else if (command == QLatin1String("settle")) {
            b.settle();
            answer({});
        } else if (command == QLatin1String("pass")) {
            // One round only, unlike start: run the passes, wait for their work, then deliver the
            // events it posted to this thread.
            b.cloud().runPassesNow();
            b.cloud().waitForIdle();
            QCoreApplication::processEvents();
            answer({});
        } else if (command == QLatin1String("write")) {
            // Nothing is waited for, so the answer says that the call returned, not that its work
            // is finished.
            b.cloud().writeToiCloud();
            answer({});
        } else if (command == QLatin1String("dump")) {
            answer(b.dump());
        } else if (command == QLatin1String("opened")) {
            answer({QString::number(b.cloud().filesOpened())});
        } else if (command == QLatin1String("device")) {
            answer({DeviceGetId::getDeviceId()});
        } else if (command == QLatin1String("fix")) {
            Clock::fix(QDateTime::fromSecsSinceEpoch(words.value(1).toLongLong()));
            answer({});
        } else if (command == QLatin1String("offline")) {
            // Both the stored folder setting and the container URL of the running cloud object are
            // emptied. setObject takes the value first and the key second.
            UserDefaults::standard().setObject(QString(), CloudContainer::folderKey());
            b.cloud().setUbiquityContainerUrl(QString());
            answer({});
        } else if (command == QLatin1String("online")) {
            // Only the setting is restored, and no pass is run here; the test asks for settle
            // afterwards.
            UserDefaults::standard().setObject(container, CloudContainer::folderKey());
            answer({});
        } else if (command == QLatin1String("quit")) {
            // Closing comes before the answer, so a test that has read the answer knows closeAll
            // has returned.
            installation->closeAll();
            answer({});
            QCoreApplication::exit(0);
        } else {
            answer({QStringLiteral("unknown command")});
        }
    };

    // getline blocks, so it gets its own thread and the main event loop can serve cloud work
    // between commands.
    std::thread reader([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line).trimmed();
            // The reader waits until the command is done, so commands never overlap. This works
            // only from a thread other than the main one; on the main thread the call would wait
            // for itself.
            QMetaObject::invokeMethod(
                &app, [&, text] { handle(text); }, Qt::BlockingQueuedConnection);
            // After quit the event loop is ending, and another blocking call might never be run,
            // leaving join waiting forever.
            if (text == QLatin1String("quit"))
                return;
        }
        // Input that ends without quit, as when the test process dies, also stops the helper.
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    const int code = QCoreApplication::exec();
    // The reader's lambdas refer to handle and the installation, so the thread must be finished
    // before the installation goes, which in turn happens while the application object still
    // exists.
    reader.join();
    installation.reset();
    return code;
}
