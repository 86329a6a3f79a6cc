// The memo words the statement import learned: whether a word is one.

#include "LogicTestProfile.h"
#include "logic/CategoryLogic.h"
#include "logic/KeyWordLogic.h"
#include "logic/LogicRegistry.h"
#include "model/Categories.h"
#include "model/KeyWord.h"

#include <QtTest>

#include <memory>

using namespace dorvask;

class KeyWordLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void aWordIsOneWhenItsRowIsStored_data();
    void aWordIsOneWhenItsRowIsStored();
};

// Each row runs against a newly made profile with the same two stored words.
void KeyWordLogicTest::aWordIsOneWhenItsRowIsStored_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("isKeyWord");

    // Stored: "Bakery" for a category, "Kiosk" for a category erased since.
    QTest::newRow("stored") << "Bakery" << true;
    QTest::newRow("stored, its category gone") << "Kiosk" << true;
    // The lookup has to compare letters exactly; one that ignores case would find Bakery.
    QTest::newRow("letter case counts") << "bakery" << false;
    QTest::newRow("not stored") << "Butcher" << false;
    QTest::newRow("empty") << "" << false;
    // Under LIKE this would match Bakery, so the row proves that the word is compared for
    // equality.
    QTest::newRow("a pattern is no word") << "Bak%" << false;
}

void KeyWordLogicTest::aWordIsOneWhenItsRowIsStored()
{
    QFETCH(QString, word);
    QFETCH(bool, isKeyWord);

    test::LogicTestProfile profile(registerLogics);
    QVERIFY(profile.isValid());
    // The lookup by type returns a general logic, so the cast gives null if another kind is
    // registered, and the check below stops the test.
    auto* keyWords = dynamic_cast<KeyWordLogic*>(profile.provider().getLogicForType(
        KeyWord::staticClassName(), KeyWord::staticGetClassLogic()));
    auto* categories = profile.provider().logicFor<CategoryLogic, Categories>();
    QVERIFY(keyWords != nullptr && categories != nullptr);
    // The category is stored before the words that refer to it.
    auto food = std::make_shared<Categories>();
    food->setName(QStringLiteral("Food"));
    food->setFlowType(Categories::kExpense);
    QVERIFY(categories->addObject(food));
    QVERIFY(keyWords->addObject(std::make_shared<KeyWord>(QStringLiteral("Bakery"), food)));
    QVERIFY(keyWords->addObject(std::make_shared<KeyWord>(QStringLiteral("Kiosk"), food)));
    // Written straight into the table, so the word keeps its row but points at a category id that
    // has none.
    QVERIFY(profile.exec(QStringLiteral("UPDATE `keyWords` SET `categoryId` = 'ERASED' WHERE "
                                        "`keyWord` = 'Kiosk'")));

    QCOMPARE(keyWords->isKeyWord(word), isKeyWord);
}

QTEST_GUILESS_MAIN(KeyWordLogicTest)
#include "tst_keywordlogic.moc"
