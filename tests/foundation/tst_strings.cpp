/*
 * Checks which language Strings picks, what text it answers and what a change of language stores
 * and announces. Strings, the standard UserDefaults and the default NotificationCenter are shared
 * by the whole process, so init() gives a test a temporary documents folder and a reset Strings,
 * and cleanup() resets Strings again. A test then stores a choice, names system languages or calls
 * setLanguage() or loadLanguage(), and reads the result back through text(), localizedBundle() and
 * currentLanguage(). The order matters: the language is settled on first use, so stored values and
 * system languages have to be in place before the first text() call.
 */
#include "foundation/NotificationCenter.h"
#include "foundation/NotificationNames.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "support/TestDocuments.h"

#include <QTest>

#include <memory>
#include <thread>
#include <vector>

using namespace dorvask;

namespace {

// Tests write this key to play an earlier choice of the user, and read it to see what
// setLanguage() stored.
const QString kChoiceKey = QStringLiteral("localizedBundle");

// Counts "changeLanguage" posts while it lives.
class LanguageChangeCounter : public QObject
{
public:
    // The lambda writes to count through `this`, so the registration must not outlive the counter;
    // that is why the counter passes itself as the observer.
    LanguageChangeCounter()
    {
        (void)NotificationCenter::defaultCenter().addObserver(
            notifications::kChangeLanguage, this, [this](const Notification&) { ++count; });
    }
    int count = 0;
};

} // namespace

class StringsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this pair around every data row too, so rows of one test don't see each other's
    // language.
    void init();
    void cleanup();

    void englishAnswersItsKeys();
    void unknownLanguageKeepsEnglish();
    void keyWithoutTextStandsForItself();
    void missingTextsFallBackToEnglishThenToTheKey_data();
    void missingTextsFallBackToEnglishThenToTheKey();
    void storedChoiceIsUsedOnFirstUse();
    void withoutAChoiceTheSystemLanguageIsUsed_data();
    void withoutAChoiceTheSystemLanguageIsUsed();
    void storedPreferredLanguagesStandForTheSystems();
    void settingAnAvailableLanguageStoresItAndSwitchesTexts();
    void settingAnUnknownLanguageStoresNothingAndFollowsTheSystem();
    void firstUseFromManyThreadsAnswersOneLanguage();
    void allLocalizedArrayNamesEachLanguageInItself();

private:
    std::unique_ptr<test::TestDocuments> m_documents;
};

void StringsTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    // A fixed system language keeps the results independent of the machine the tests run on.
    Strings::resetForTesting(QStringList{QStringLiteral("en-US")});
}

void StringsTest::cleanup()
{
    // Without a list, the en-US given in init() no longer applies.
    Strings::resetForTesting();
    m_documents.reset();
}

void StringsTest::englishAnswersItsKeys()
{
    QVERIFY(Strings::loadLanguage(QStringLiteral("en")));
    // The table's text holds a place marker that arg() fills in, so this also fails if a
    // translation loses the marker.
    QCOMPARE(Strings::text("VersionTitle").arg(QStringLiteral("1.2")),
             QStringLiteral("Version 1.2"));
    QVERIFY(Strings::availableLanguages().startsWith(QStringLiteral("en")));
}

void StringsTest::unknownLanguageKeepsEnglish()
{
    // A refused load has to leave the lookup working: the title is still answered afterwards.
    QVERIFY(!Strings::loadLanguage(QStringLiteral("xx")));
    QCOMPARE(Strings::text("AppTitle"), QStringLiteral("Dorvask"));
}

void StringsTest::keyWithoutTextStandsForItself()
{
    QVERIFY(Strings::loadLanguage(QStringLiteral("en")));
    QCOMPARE(Strings::text("NoSuchKeyMessage"), QStringLiteral("NoSuchKeyMessage"));
}

void StringsTest::missingTextsFallBackToEnglishThenToTheKey_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("expected");
    // With German set, the three rows stop at the three stages of the lookup: the German table,
    // the English table, and the key itself.
    QTest::newRow("German has it") << QByteArray("JanuaryTitle") << QStringLiteral("Januar");
    QTest::newRow("only English has it")
        << QByteArray("ContactImproveLocalizationMessage")
        << QStringLiteral(
               "I would like to help improve the translation of Dorvask into my language.");
    QTest::newRow("neither has it")
        << QByteArray("NoSuchKeyMessage") << QStringLiteral("NoSuchKeyMessage");
}

void StringsTest::missingTextsFallBackToEnglishThenToTheKey()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, expected);

    Strings::setLanguage(QStringLiteral("de"));
    QCOMPARE(Strings::text(key.constData()), expected);
}

void StringsTest::storedChoiceIsUsedOnFirstUse()
{
    // Has to come before any text() call of this test. A lookup made earlier would already have
    // settled on English from the en-US list.
    UserDefaults::standard().setObject(QStringLiteral("de"), kChoiceKey);
    QVERIFY(UserDefaults::standard().synchronize());

    QCOMPARE(Strings::text("JanuaryTitle"), QStringLiteral("Januar"));
    QCOMPARE(Strings::localizedBundle(), QStringLiteral("de"));
    QCOMPARE(Strings::currentLanguage(), QStringLiteral("de"));
}

void StringsTest::withoutAChoiceTheSystemLanguageIsUsed_data()
{
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<QString>("january");

    QTest::newRow("region falls back to the language")
        << QStringList{QStringLiteral("de-AT"), QStringLiteral("de")} << QStringLiteral("de")
        << QStringLiteral("Januar");
    // fr-FR has no table, and de-DE leads to the table "de", so the search ends before en-US is
    // reached.
    QTest::newRow("first language with a table wins")
        << QStringList{QStringLiteral("fr-FR"), QStringLiteral("de-DE"), QStringLiteral("en-US")}
        << QStringLiteral("de") << QStringLiteral("Januar");
    QTest::newRow("no language with a table gives English")
        << QStringList{QStringLiteral("fr-FR")} << QStringLiteral("en")
        << QStringLiteral("January");
    QTest::newRow("system names none")
        << QStringList{} << QStringLiteral("en") << QStringLiteral("January");
}

void StringsTest::withoutAChoiceTheSystemLanguageIsUsed()
{
    QFETCH(QStringList, system);
    QFETCH(QString, bundle);
    QFETCH(QString, january);

    // Replaces the en-US list from init() before the first lookup.
    Strings::resetForTesting(system);
    QCOMPARE(Strings::text("JanuaryTitle"), january);
    QCOMPARE(Strings::localizedBundle(), bundle);
    // The current language is the first one the system names, unchanged, whichever table is in
    // use: for fr-FR alone the bundle is "en" but the current language stays "fr-FR". value(0)
    // gives an empty string for the empty list, where at(0) would assert.
    QCOMPARE(Strings::currentLanguage(), system.value(0));
}

void StringsTest::storedPreferredLanguagesStandForTheSystems()
{
    UserDefaults::standard().setObject(QVariantList{QStringLiteral("de_AT"), QStringLiteral("de")},
                                       QStringLiteral("AppleLanguages"));
    QVERIFY(UserDefaults::standard().synchronize());
    // Reset without a list, so that the stored one is looked up. It is written with an underscore,
    // and currentLanguage() hands back "de_AT" in that same form.
    Strings::resetForTesting();

    QCOMPARE(Strings::text("JanuaryTitle"), QStringLiteral("Januar"));
    QCOMPARE(Strings::localizedBundle(), QStringLiteral("de"));
    QCOMPARE(Strings::currentLanguage(), QStringLiteral("de_AT"));
}

void StringsTest::settingAnAvailableLanguageStoresItAndSwitchesTexts()
{
    // Settles on English first, so the German text below can only come from the switch.
    QCOMPARE(Strings::text("JanuaryTitle"), QStringLiteral("January"));

    LanguageChangeCounter changes;
    // Filled from inside the notification. It holds "Januar" only if the texts were switched
    // before the post, and it is compared right after setLanguage(), so the post has to arrive
    // before that call returns.
    QString textSeenByObserver;
    QObject observer;
    (void)NotificationCenter::defaultCenter().addObserver(
        notifications::kChangeLanguage, &observer,
        [&](const Notification&) { textSeenByObserver = Strings::text("JanuaryTitle"); });

    Strings::setLanguage(QStringLiteral("de"));

    QCOMPARE(changes.count, 1);
    QCOMPARE(textSeenByObserver, QStringLiteral("Januar"));
    QCOMPARE(Strings::localizedBundle(), QStringLiteral("de"));
    QCOMPARE(Strings::currentLanguage(), QStringLiteral("de"));
    QCOMPARE(UserDefaults::standard().stringForKey(kChoiceKey), QStringLiteral("de"));
}

void StringsTest::settingAnUnknownLanguageStoresNothingAndFollowsTheSystem()
{
    // The system says German while English is loaded, so staying with the loaded language and
    // following the system give different texts.
    Strings::resetForTesting(QStringList{QStringLiteral("de-DE")});
    QVERIFY(Strings::loadLanguage(QStringLiteral("en")));
    LanguageChangeCounter changes;

    Strings::setLanguage(QStringLiteral("xx"));

    QCOMPARE(changes.count, 1);
    // An invalid variant means that nothing is stored under the key, as opposed to an empty text.
    QVERIFY(!UserDefaults::standard().objectForKey(kChoiceKey).isValid());
    QCOMPARE(Strings::localizedBundle(), QStringLiteral("de"));
    QCOMPARE(Strings::text("JanuaryTitle"), QStringLiteral("Januar"));
}

void StringsTest::firstUseFromManyThreadsAnswersOneLanguage()
{
    // Leaves Strings unloaded, so the threads below compete for the first use.
    Strings::resetForTesting(QStringList{QStringLiteral("de-DE")});

    constexpr int kThreads = 8;
    // Sized in advance: each thread writes its own element, so the vector never grows while they
    // run and needs no lock.
    std::vector<QString> answers(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&answers, i] { answers[i] = Strings::text("JanuaryTitle"); });
    // All threads are joined before the first comparison, because a failing QCOMPARE returns from
    // the function, and destroying a joinable std::thread ends the program.
    for (std::thread& thread : threads)
        thread.join();

    for (const QString& answer : answers)
        QCOMPARE(answer, QStringLiteral("Januar"));
}

void StringsTest::allLocalizedArrayNamesEachLanguageInItself()
{
    // The order of the list counts, English before German; inside an entry it doesn't, since a map
    // sorts its keys.
    const QList<QVariantMap> expected{
        {{QStringLiteral("key"), QStringLiteral("en")},
         {QStringLiteral("name"), QStringLiteral("English")}},
        {{QStringLiteral("key"), QStringLiteral("de")},
         {QStringLiteral("name"), QStringLiteral("Deutsch")}},
    };
    QCOMPARE(Strings::allLocalizedArray(), expected);
}

QTEST_GUILESS_MAIN(StringsTest)
#include "tst_strings.moc"
