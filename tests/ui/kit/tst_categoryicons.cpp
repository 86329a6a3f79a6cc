/*
 * Checks that the built-in icons fit what they stand for, using the title inside each SVG picture
 * as the description of its motif. A table pairs every default category with the motif expected
 * for it; one test proves the table complete and another compares each row's icon. Categories are
 * found by their translated names, so the English texts must be loaded before any lookup. The last
 * test opens a new profile in temporary documents and checks the icons of its transaction types
 * and first account in the same way.
 */
#include "foundation/Strings.h"
#include "logic/BalanceLogic.h"
#include "logic/CategoryLogic.h"
#include "logic/LogicRegistry.h"
#include "logic/TransactionTypeLogic.h"
#include "model/Balance.h"
#include "model/Categories.h"
#include "model/TransactionType.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "support/WaitForIdle.h"

#include <QFile>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

using namespace dorvask;
using namespace Qt::StringLiterals;

namespace {

// What the built-in icon of that name shows, as its picture says in its title.
QString motifOf(const QString& imageName)
{
    // The icons are read from the program's resources, so image name 101 is :/icons/101.svg. A
    // name without a file gives an empty motif, which matches no row.
    QFile file(u":/icons/%1.svg"_s.arg(imageName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader svg(&file);
    // The first element is the svg root, which is entered and not skipped. Each of its children is
    // then either the title or skipped with all it contains, so a title nested deeper, say in a
    // group, is not taken for the picture's own.
    while (svg.readNextStartElement()) {
        if (svg.name() == u"title")
            return svg.readElementText();
        if (svg.name() != u"svg")
            svg.skipCurrentElement();
    }
    return {};
}

// The default category of that name key under the top-level category of that name key (none
// for a top-level one).
std::shared_ptr<Categories> defaultCategory(const CategoryLogic::CategoryList& tree,
                                            const QString& nameKey, const QString& parentKey)
{
    // The parent is looked up first, among top-level categories only, and from then on compared by
    // primary key. For a top-level category the key stays empty.
    QString parentPrimaryKey;
    if (!parentKey.isEmpty()) {
        for (const auto& category : tree) {
            if (!category->parentCategory() &&
                category->name() == Strings::text(parentKey.toLatin1().constData()))
                parentPrimaryKey = category->primaryKey();
        }
    }
    for (const auto& category : tree) {
        const auto parent = category->parentCategory();
        // The name alone is not enough: CategoryOutcome_11_2 stands under both CategoryOutcome_11
        // and CategoryOutcome_12, with a different icon in each place. A category without a parent
        // counts as having an empty parent key, which matches the empty key from above.
        if (category->name() == Strings::text(nameKey.toLatin1().constData()) &&
            (parent ? parent->primaryKey() : QString()) == parentPrimaryKey)
            return category;
    }
    return nullptr;
}

// The two keys together identify a category. They are keys for the text lookup and not the names
// shown to the user.
struct IconRow
{
    const char* nameKey;
    // The top-level category it stands under; empty for a top-level one.
    const char* parentKey;
    // Must equal the title in the SVG exactly, as the comparison is plain string equality.
    const char* motif;
};

// In English: what each default category is called and what its icon must show.
const IconRow kIconRows[] = {
    {"CategoryIncome_1", "", "briefcase"},  // Salary
    {"CategoryIncome_2", "", "star"},       // Bonus
    {"CategoryIncome_3", "", "piggy bank"}, // Interest
    {"CategoryIncome_4", "", "gift"},       // Gifts received
    {"CategoryIncome_5", "", "key"},        // Rental income
    {"CategoryIncome_6", "", "coins"},      // Investment income
    {"CategoryIncome_7", "", "wallet"},     // Refunds
    {"CategoryIncome_8", "", "banknote"},   // Other income
    {"CategoryOutcome_1", "", "knife and fork"},
    {"CategoryOutcome_1_1", "CategoryOutcome_1", "knife and fork"},
    {"CategoryOutcome_1_2", "CategoryOutcome_1", "knife and fork"},
    {"CategoryOutcome_1_3", "CategoryOutcome_1", "knife and fork"},
    {"CategoryOutcome_1_4", "CategoryOutcome_1", "knife and fork"},
    {"CategoryOutcome_1_5", "CategoryOutcome_1", "knife and fork"},
    {"CategoryOutcome_2", "", "car"},
    {"CategoryOutcome_2_1", "CategoryOutcome_2", "fuel pump"},
    {"CategoryOutcome_2_2", "CategoryOutcome_2", "wrench"},
    {"CategoryOutcome_2_3", "CategoryOutcome_2", "car"}, // Parking
    {"CategoryOutcome_3", "", "house"},
    {"CategoryOutcome_3_1", "CategoryOutcome_3", "house"},     // Rent
    {"CategoryOutcome_3_2", "CategoryOutcome_3", "house"},     // Furnishings
    {"CategoryOutcome_3_3", "CategoryOutcome_3", "wrench"},    // Repairs
    {"CategoryOutcome_3_4", "CategoryOutcome_3", "tree"},      // Garden
    {"CategoryOutcome_4", "", "light bulb"},                   // Utilities
    {"CategoryOutcome_4_1", "CategoryOutcome_4", "lightning"}, // Electricity
    {"CategoryOutcome_4_2", "CategoryOutcome_4", "water drop"},
    {"CategoryOutcome_4_3", "CategoryOutcome_4", "flame"}, // Heating
    {"CategoryOutcome_4_4", "CategoryOutcome_4", "phone"},
    {"CategoryOutcome_5", "", "umbrella"}, // Insurance
    {"CategoryOutcome_6", "", "first aid cross"},
    {"CategoryOutcome_6_1", "CategoryOutcome_6", "heart"}, // Doctor
    {"CategoryOutcome_6_2", "CategoryOutcome_6", "first aid cross"},
    {"CategoryOutcome_7", "", "shopping cart"},
    {"CategoryOutcome_7_1", "CategoryOutcome_7", "shirt"},
    {"CategoryOutcome_7_2", "CategoryOutcome_7", "shirt"}, // Shoes: what one wears
    {"CategoryOutcome_7_3", "CategoryOutcome_7", "phone"}, // Electronics
    {"CategoryOutcome_7_4", "CategoryOutcome_7", "shopping cart"},
    {"CategoryOutcome_8", "", "graduation cap"},
    {"CategoryOutcome_8_1", "CategoryOutcome_8", "graduation cap"}, // Tuition
    {"CategoryOutcome_8_2", "CategoryOutcome_8", "book"},
    {"CategoryOutcome_8_3", "CategoryOutcome_8", "graduation cap"}, // Courses
    {"CategoryOutcome_9", "", "ticket"},                            // Leisure
    {"CategoryOutcome_9_1", "CategoryOutcome_9", "dumbbell"},
    {"CategoryOutcome_9_2", "CategoryOutcome_9", "palette"}, // Hobbies
    {"CategoryOutcome_9_3", "CategoryOutcome_9", "clapperboard"},
    {"CategoryOutcome_9_4", "CategoryOutcome_9", "musical note"},
    {"CategoryOutcome_9_5", "CategoryOutcome_9", "game controller"},
    {"CategoryOutcome_9_6", "CategoryOutcome_9", "airplane"},
    {"CategoryOutcome_9_7", "CategoryOutcome_9", "key"}, // Hotels: the room key
    {"CategoryOutcome_9_8", "CategoryOutcome_9", "book"},
    {"CategoryOutcome_9_9", "CategoryOutcome_9", "paw"},
    {"CategoryOutcome_9_10", "CategoryOutcome_9", "ticket"}, // Events
    {"CategoryOutcome_10", "", "family"},
    {"CategoryOutcome_10_1", "CategoryOutcome_10", "family"},
    {"CategoryOutcome_10_2", "CategoryOutcome_10", "family"},
    {"CategoryOutcome_10_3", "CategoryOutcome_10", "gift"},
    {"CategoryOutcome_11", "", "coins"}, // Taxes & fees
    {"CategoryOutcome_11_1", "CategoryOutcome_11", "coins"},
    {"CategoryOutcome_11_2", "CategoryOutcome_11", "coins"},
    {"CategoryOutcome_12", "", "bank"}, // Finance
    {"CategoryOutcome_12_1", "CategoryOutcome_12", "bank"},
    {"CategoryOutcome_12_2", "CategoryOutcome_12", "bank card"}, // Bank charges
    {"CategoryOutcome_11_2", "CategoryOutcome_12", "bank"},      // Fees
    {"CategoryOutcome_13", "", "document"},                      // Other expenses
};

} // namespace

class CategoryIconsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyBuiltInIconSaysWhatItShows();
    void everyDefaultCategoryIsInTheTable();
    void iconOfEachDefaultCategoryShowsItsName_data();
    void iconOfEachDefaultCategoryShowsItsName();
    void iconsOfANewProfilesTypesAndAccountShowWhatTheyAre();
};

// Both steps come before every test: the logic classes must be registered for the profile opened
// later, and defaultCategory compares texts in the loaded language.
void CategoryIconsTest::initTestCase()
{
    registerLogics();
    QVERIFY(Strings::loadLanguage(u"en"_s));
}

// Covers icons 101 to 140, forty in all. No two may share a title; otherwise a wrong icon with the
// same title would pass the category test unnoticed.
void CategoryIconsTest::everyBuiltInIconSaysWhatItShows()
{
    QStringList motifs;
    for (int number = 101; number <= 140; ++number) {
        const QString motif = motifOf(QString::number(number));
        QVERIFY2(!motif.isEmpty(), qPrintable(QString::number(number)));
        QVERIFY2(!motifs.contains(motif), qPrintable(motif));
        motifs.append(motif);
    }
}

// Works in both directions. A row that finds no category fails at once under its name key, and a
// category without a row leaves the set smaller than the tree. Collecting primary keys in a set
// also shows up two rows that land on the same category, since they would count only once.
void CategoryIconsTest::everyDefaultCategoryIsInTheTable()
{
    const CategoryLogic::CategoryList tree = CategoryLogic::defaultCategoryArray();
    QSet<QString> covered;
    for (const IconRow& row : kIconRows) {
        const auto category = defaultCategory(tree, QString::fromLatin1(row.nameKey),
                                              QString::fromLatin1(row.parentKey));
        QVERIFY2(category, row.nameKey);
        covered.insert(category->primaryKey());
    }
    QCOMPARE(covered.size(), tree.size());
}

void CategoryIconsTest::iconOfEachDefaultCategoryShowsItsName_data()
{
    QTest::addColumn<QString>("nameKey");
    QTest::addColumn<QString>("parentKey");
    QTest::addColumn<QString>("motif");

    for (const IconRow& row : kIconRows) {
        const QString name = QString::fromLatin1(row.nameKey);
        const QString parent = QString::fromLatin1(row.parentKey);
        // Children are labelled with their parent too, so the two CategoryOutcome_11_2 rows can be
        // told apart in the results. The text behind qPrintable lives until the end of the
        // statement, and newRow copies it.
        QTest::newRow(parent.isEmpty() ? row.nameKey : qPrintable(u"%1 in %2"_s.arg(name, parent)))
            << name << parent << QString::fromLatin1(row.motif);
    }
}

void CategoryIconsTest::iconOfEachDefaultCategoryShowsItsName()
{
    QFETCH(QString, nameKey);
    QFETCH(QString, parentKey);
    QFETCH(QString, motif);
    const auto category =
        defaultCategory(CategoryLogic::defaultCategoryArray(), nameKey, parentKey);
    // Without this check a mistyped key in the table would end in a null pointer on the next line.
    QVERIFY(category);
    QCOMPARE(motifOf(category->imageName()), motif);
}

void CategoryIconsTest::iconsOfANewProfilesTypesAndAccountShowWhatTheyAre()
{
    // Declared outside the block below so that the folder outlives the provider and the open
    // profile, and is still there while background work finishes.
    const test::TestDocuments documents;
    QVERIFY(documents.isValid());
    {
        const std::shared_ptr<DatabaseProvider> provider =
            DatabaseProvider::open(UserAccount().primaryKey());
        QVERIFY(provider);
        const test::ScopedOpenProfile open(provider);

        // By identifier: expense, income, transfer, asset purchase, asset sale, borrowing,
        // repayment, opening balance, balance adjustment.
        const QStringList typeMotifs{u"document"_s,      u"banknote"_s,  u"transfer"_s,
                                     u"shopping cart"_s, u"price tag"_s, u"banknote"_s,
                                     u"document"_s,      u"wallet"_s,    u"wallet"_s};
        auto* types = provider->logicFor<TransactionTypeLogic, TransactionType>();
        QVERIFY(types);
        const QList<std::shared_ptr<TransactionType>> all = types->getArrayWithSystemTransaction();
        // The list is indexed by identifier, so the nine motifs stand for identifiers 0 to 8. A
        // new transaction type fails here until its motif is added.
        QCOMPARE(all.size(), typeMotifs.size());
        for (const auto& type : all) {
            // Checked before the identifier is used as an index, because QList::at must not be
            // called out of range.
            QVERIFY(type->identifier() >= 0 && type->identifier() < typeMotifs.size());
            QCOMPARE(motifOf(type->imageName()), typeMotifs.at(type->identifier()));
        }

        // The account every new profile starts with is the wallet.
        auto* balances = provider->logicFor<BalanceLogic, Balance>();
        QVERIFY(balances);
        const auto accounts = balances->arrayAllCashAssets();
        // A new profile has exactly one cash account. The size is checked before first(), which
        // needs a list that isn't empty.
        QCOMPARE(accounts.size(), 1);
        QCOMPARE(motifOf(accounts.first()->imageName()), u"wallet"_s);
    }
    // Comes after the block has closed the profile and before the documents are removed, so that
    // no background task is still working on their files.
    QVERIFY(test::waitForBackgroundIdle());
}

QTEST_MAIN(CategoryIconsTest)
#include "tst_categoryicons.moc"
