/*
 * Checks how the documents folder is chosen and how relative names are turned into paths inside
 * it. The first table passes arguments and an environment value straight to resolve, so the real
 * environment stays untouched. The second sets the folder through a static setter and expects an
 * empty result for names that do not lead to something below it.
 */
#include "foundation/DocumentsFolder.h"

#include <QDir>
#include <QTest>

using namespace dorvask;

class DocumentsFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void chosenFolderFollowsArgumentsThenEnvironmentThenHome_data();
    void chosenFolderFollowsArgumentsThenEnvironmentThenHome();
    void filePathStaysInsideTheFolder_data();
    void filePathStaysInsideTheFolder();
};

void DocumentsFolderTest::chosenFolderFollowsArgumentsThenEnvironmentThenHome_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("expected");

    const QString home = QDir::homePath();
    // Both sources are given with different folders, so the row shows that the option wins over
    // the environment.
    QTest::newRow("option with value")
        << QStringList{"dorvask", "--documents", "/data/books"} << "/env/books"
        << "/data/books";
    // The trailing slash is removed from the result.
    QTest::newRow("option with equals sign")
        << QStringList{"dorvask", "--documents=/data/books/"} << QString() << "/data/books";
    QTest::newRow("environment when no option") << QStringList{"dorvask"} << "/env/books"
                                                << "/env/books";
    // The option is the last argument, so there is nothing after it to read. It counts as not
    // given, and the environment decides.
    QTest::newRow("option without value falls back")
        << QStringList{"dorvask", "--documents"} << "/env/books"
        << "/env/books";
    QTest::newRow("home by default")
        << QStringList{"dorvask"} << QString() << home + "/Documents/Dorvask";
}

void DocumentsFolderTest::chosenFolderFollowsArgumentsThenEnvironmentThenHome()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environment);
    QFETCH(QString, expected);

    QCOMPARE(DocumentsFolder::resolve(arguments, environment), expected);
}

void DocumentsFolderTest::filePathStaysInsideTheFolder_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain file") << "export.csv"
                                << "/books/export.csv";
    QTest::newRow("profile folder") << ".ABC/database.sql"
                                    << "/books/.ABC/database.sql";
    QTest::newRow("climbing out") << "../secret" << QString();
    // The path starts inside the folder, but "a/.." cancels out and leaves "../secret". It has to
    // be judged after such steps are resolved, not by its first characters.
    QTest::newRow("climbing out through a folder") << "a/../../secret" << QString();
    // QDir::filePath returns an absolute path unchanged, so joining alone would not keep this one
    // inside.
    QTest::newRow("absolute path") << "/etc/passwd" << QString();
    QTest::newRow("the folder itself") << "." << QString();
    QTest::newRow("empty") << "" << QString();
}

void DocumentsFolderTest::filePathStaysInsideTheFolder()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);

    // The folder is static state shared by all rows, so it is set again in each run.
    DocumentsFolder::setPath(QStringLiteral("/books"));
    QCOMPARE(DocumentsFolder::filePath(relative), expected);
}

QTEST_GUILESS_MAIN(DocumentsFolderTest)
#include "tst_documentsfolder.moc"
