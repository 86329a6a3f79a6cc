/*
 * Searches the texts of the translation tables for words that don't suit the program. allTexts()
 * reads the tables anew on each call and flattens them into one list of sources and translations,
 * and the word tests collect the entries that contain a forbidden word. An empty list would pass
 * those tests, so tablesAreRead() makes sure that both tables were really found and read.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

struct Text
{
    QString file;
    QString id;
    QString text;
};

// Every source text and translation of every table, with where it stands.
QList<Text> allTexts()
{
    QList<Text> texts;
    const QDir folder(QStringLiteral(DORVASK_TRANSLATIONS_DIR));
    for (const QString& name : folder.entryList({u"dorvask_*.ts"_s}, QDir::Files)) {
        QFile file(folder.filePath(name));
        // One table that can't be opened or parsed empties the whole result, which tablesAreRead()
        // then reports, rather than quietly dropping that table's texts from the search.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QXmlStreamReader xml(&file);
        // Kept across elements: the id stands on the message, while source and translation come
        // after it as elements of their own.
        QString id;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // readElementText() raises an error on a child element, such as a plural form inside a
            // translation. The error ends the loop, and hasError() below then empties the result.
            if (xml.name() == u"message")
                id = xml.attributes().value(u"id"_s).toString();
            else if (xml.name() == u"source" || xml.name() == u"translation")
                texts.append({name, id, xml.readElementText()});
        }
        if (xml.hasError())
            return {};
    }
    return texts;
}

} // namespace

class TranslationTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void tablesAreRead();
    void noTextSpeaksOfAPhonesFileTransfer_data();
    void noTextSpeaksOfAPhonesFileTransfer();
    void noTextSpeaksOfTouch_data();
    void noTextSpeaksOfTouch();
};

void TranslationTextsTest::tablesAreRead()
{
    const QList<Text> texts = allTexts();
    QStringList files;
    for (const Text& text : texts) {
        if (!files.contains(text.file))
            files.append(text.file);
    }
    // Sorted, so the order of the folder listing doesn't matter. The list is exact: adding a table
    // means adding its name here.
    files.sort();
    QCOMPARE(files, QStringList({u"dorvask_de.ts"_s, u"dorvask_en.ts"_s}));
}

void TranslationTextsTest::noTextSpeaksOfAPhonesFileTransfer_data()
{
    QTest::addColumn<QString>("word");
    QTest::newRow("the phone's sync program") << u"iTunes"_s;
    QTest::newRow("file sharing, English") << u"File sharing"_s;
    QTest::newRow("file sharing, German") << u"Dateifreigabe"_s;
}

void TranslationTextsTest::noTextSpeaksOfAPhonesFileTransfer()
{
    QFETCH(QString, word);
    // Hits are gathered before failing, so one run shows every place to correct.
    QStringList found;
    for (const Text& text : allTexts()) {
        if (text.text.contains(word, Qt::CaseInsensitive))
            found.append(u"%1 %2: %3"_s.arg(text.file, text.id, text.text));
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

void TranslationTextsTest::noTextSpeaksOfTouch_data()
{
    // Whole words: "Tipp" (a hint) and "Tapete" are no gestures.
    QTest::addColumn<QString>("word");
    QTest::newRow("tap") << u"taps?|tapped|tapping"_s;
    QTest::newRow("touch") << u"touch(es)?"_s;
    QTest::newRow("swipe") << u"swipe"_s;
    QTest::newRow("pinch") << u"pinch"_s;
    QTest::newRow("tippen") << u"tippen|tippe|antippen"_s;
    QTest::newRow("berühren") << u"berühren|berührung"_s;
    QTest::newRow("wischen") << u"wischen"_s;
}

void TranslationTextsTest::noTextSpeaksOfTouch()
{
    QFETCH(QString, word);
    // The group makes both word borders apply to every alternative: "tapped" matches, "Tapete"
    // doesn't. Unicode properties count letters such as ü as part of a word, so there is no border
    // next to them.
    const QRegularExpression pattern(u"\\b(%1)\\b"_s.arg(word),
                                     QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::UseUnicodePropertiesOption);
    QStringList found;
    for (const Text& text : allTexts()) {
        if (pattern.match(text.text).hasMatch())
            found.append(u"%1 %2: %3"_s.arg(text.file, text.id, text.text));
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

QTEST_GUILESS_MAIN(TranslationTextsTest)
#include "tst_translationtexts.moc"
