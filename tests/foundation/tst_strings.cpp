#include "foundation/Strings.h"

#include <QTest>

using namespace dorvask;

class StringsTest : public QObject
{
    Q_OBJECT

private slots:
    void englishAnswersItsKeys();
    void unknownLanguageKeepsEnglish();
    void keyWithoutTextStandsForItself();
};

void StringsTest::englishAnswersItsKeys()
{
    QVERIFY(Strings::loadLanguage(QStringLiteral("en")));
    QCOMPARE(Strings::text("VersionTitle").arg(QStringLiteral("1.2")),
             QStringLiteral("Version 1.2"));
    QVERIFY(Strings::availableLanguages().startsWith(QStringLiteral("en")));
}

void StringsTest::unknownLanguageKeepsEnglish()
{
    QVERIFY(!Strings::loadLanguage(QStringLiteral("xx")));
    QCOMPARE(Strings::text("AppTitle"), QStringLiteral("Dorvask"));
}

void StringsTest::keyWithoutTextStandsForItself()
{
    QVERIFY(Strings::loadLanguage(QStringLiteral("en")));
    QCOMPARE(Strings::text("NoSuchKeyMessage"), QStringLiteral("NoSuchKeyMessage"));
}

QTEST_GUILESS_MAIN(StringsTest)
#include "tst_strings.moc"
