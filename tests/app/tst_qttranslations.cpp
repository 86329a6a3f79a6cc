#include "app/QtTranslations.h"
#include "foundation/Strings.h"
#include "support/TestDocuments.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

using namespace dorvask;

// Qt's own buttons and dialogs speak the interface language: German from Qt's translation folder
// once German is the language, whether it was chosen before the start or while the program runs,
// and English again when the user goes back to it.
class QtTranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void standardButtonsSpeakTheInterfaceLanguage_data();
    void standardButtonsSpeakTheInterfaceLanguage();

private:
    test::TestDocuments m_documents;
};

namespace {

QString cancelText()
{
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    return buttons.button(QDialogButtonBox::Cancel)->text();
}

} // namespace

void QtTranslationsTest::cleanup()
{
    Strings::setLanguage(QStringLiteral("en"));
}

void QtTranslationsTest::standardButtonsSpeakTheInterfaceLanguage_data()
{
    QTest::addColumn<QString>("atStart");
    QTest::addColumn<QString>("whileRunning");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("German chosen before the start") << "de" << QString() << "de"
                                                    << "Abbrechen";
    QTest::newRow("German chosen while running") << "en"
                                                 << "de"
                                                 << "de"
                                                 << "Abbrechen";
    QTest::newRow("back to English") << "de"
                                     << "en" << QString() << "Cancel";
    QTest::newRow("English throughout") << "en" << QString() << QString() << "Cancel";
}

void QtTranslationsTest::standardButtonsSpeakTheInterfaceLanguage()
{
    QFETCH(QString, atStart);
    QFETCH(QString, whileRunning);
    QFETCH(QString, loaded);
    QFETCH(QString, cancel);

    Strings::setLanguage(atStart);
    QtTranslations translations;
    if (!whileRunning.isEmpty())
        Strings::setLanguage(whileRunning);
    QCOMPARE(translations.language(), loaded);
    QCOMPARE(cancelText(), cancel);
}

QTEST_MAIN(QtTranslationsTest)
#include "tst_qttranslations.moc"
