/*
 * Checks three helpers that tests build on: waiting for a serial queue and the main thread to run
 * dry, a documents folder that lasts as long as one object, and screenshots that depend on an
 * environment variable. The documents path and the environment belong to the whole process, so the
 * tests also look at what is left behind.
 */
#include "foundation/Dispatch.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/SerialQueue.h"
#include "support/Screenshots.h"
#include "support/TestDocuments.h"
#include "support/WaitForIdle.h"

#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace dorvask;

class TestSupportTest : public QObject
{
    Q_OBJECT

private slots:
    void waitForIdleFollowsWorkBetweenQueueAndMainThread();
    void testDocumentsPointsTheProgramAtATemporaryFolder();
    void screenshotIsWrittenOnlyWhenAFolderIsNamed();
};

void TestSupportTest::waitForIdleFollowsWorkBetweenQueueAndMainThread()
{
    SerialQueue queue;
    std::atomic<int> hops{0};
    // queue -> main -> queue -> main: each hop is posted only when the one before ran.
    queue.async([&] {
        ++hops;
        onMain([&] {
            ++hops;
            queue.async([&] {
                ++hops;
                onMain([&] { ++hops; });
            });
        });
    });

    // The lambdas refer to queue and hops on this stack, so all four hops must have run before the
    // function returns.
    QVERIFY(test::waitForIdle(queue));
    QCOMPARE(hops.load(), 4);
}

void TestSupportTest::testDocumentsPointsTheProgramAtATemporaryFolder()
{
    const QString before = DocumentsFolder::path();
    QString during;
    {
        test::TestDocuments documents;
        QVERIFY(documents.isValid());
        during = DocumentsFolder::path();
        QCOMPARE(during, documents.path());
        QVERIFY(QFileInfo(during).isDir());
    }
    QCOMPARE(DocumentsFolder::path(), before);
    QVERIFY(!QFileInfo::exists(during));
}

void TestSupportTest::screenshotIsWrittenOnlyWhenAFolderIsNamed()
{
    QLabel label(QStringLiteral("Dorvask"));
    label.resize(120, 40);

    // A folder named in the environment of the test run would otherwise make the first call write
    // a picture.
    qunsetenv("DORVASK_SCREENSHOTS");
    QVERIFY(test::saveScreenshot(&label, QStringLiteral("label")).isEmpty());

    QTemporaryDir folder;
    qputenv("DORVASK_SCREENSHOTS", folder.path().toUtf8());
    const QString file = test::saveScreenshot(&label, QStringLiteral("label"));
    // Cleared before the checks, since a failing one returns at once and would leave the variable
    // set for later code.
    qunsetenv("DORVASK_SCREENSHOTS");
    QCOMPARE(file, folder.filePath(QStringLiteral("label.png")));
    QVERIFY(QFileInfo(file).size() > 0);
}

QTEST_MAIN(TestSupportTest)
#include "tst_testsupport.moc"
