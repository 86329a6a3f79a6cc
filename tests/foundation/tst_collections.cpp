/*
 * Tests the list helpers for QVariantList and the lockable MutableArray, using lists that mix
 * texts, numbers and keyed entities. Adding or removing through the free functions answers a new
 * list, while MutableArray methods change the array in place and are read back through snapshot(),
 * count() or at(). TestEntity supplies the key and the optional sort values, entity() and
 * sortable() wrap it in a QVariant, and keysOf() turns a result back into keys so that order can
 * be compared.
 */
#include "foundation/ArrayRemove.h"
#include "foundation/MutableArray.h"

#include <QMutexLocker>
#include <QTest>
#include <QTimeZone>

#include <thread>
#include <vector>

using namespace dorvask;
using namespace dorvask::arrayremove;

namespace {

// An entity with just a key and three sort values. The values start empty, so a plain entity() is
// one that no sort can read until they are set. The coder overrides do nothing, so an instance
// carries no data through an archive.
class TestEntity : public KeyedObject
{
public:
    explicit TestEntity(QString key)
        : m_key(std::move(key))
    {}

    QString archiveClassName() const override { return QStringLiteral("TestEntity"); }
    void encodeWithCoder(KeyedArchiver&) const override {}
    void initWithCoder(KeyedUnarchiver&) override {}
    QString primaryKey() const override { return m_key; }
    QString getClassLogic() const override { return {}; }
    std::optional<QDateTime> sortDate() const override { return m_date; }
    std::optional<QString> sortName() const override { return m_name; }
    std::optional<qint64> sortIndex() const override { return m_index; }

    std::optional<QDateTime> m_date;
    std::optional<QString> m_name;
    std::optional<qint64> m_index;

private:
    QString m_key;
};

// Every call makes a new object. Two calls with the same key therefore give entities that share
// the key but are not equal as elements, a difference many tests below depend on.
QVariant entity(const QString& key)
{
    return keyedobject::toVariant(std::make_shared<TestEntity>(key));
}

// An entity that every sort can read.
QVariant sortable(const QString& key, qint64 day, const QString& name, qint64 index)
{
    auto object = std::make_shared<TestEntity>(key);
    // Days count from 1 January 1970 UTC and may be negative: -2 gives 30 December 1969.
    object->m_date = QDateTime::fromSecsSinceEpoch(day * 86400, QTimeZone::utc());
    object->m_name = name;
    object->m_index = index;
    return keyedobject::toVariant(object);
}

// An element that is not an entity falls back to its text, so the text "K1" and an entity with key
// "K1" give the same result. Where that difference matters, compare the variants themselves.
QString keyOf(const QVariant& element)
{
    const KeyedObjectPtr object = keyedobject::fromVariant(element);
    return object ? object->primaryKey() : element.toString();
}

QStringList keysOf(const QVariantList& list)
{
    QStringList keys;
    for (const QVariant& element : list)
        keys.append(keyOf(element));
    return keys;
}

QVariant text(const char* value)
{
    return QVariant(QString::fromUtf8(value));
}

// Selects the sort function for a data row, so that one test body can cover all three.
enum class Sort
{
    Date,
    Name,
    Index
};

QVariantList sorted(Sort sort, const QVariantList& list, bool ascending)
{
    switch (sort) {
    case Sort::Date:
        return sortedByDate(list, ascending);
    case Sort::Name:
        return sortedByName(list, ascending);
    case Sort::Index:
        return sortedByIndex(list, ascending);
    }
    // Reached only by a value outside the enum; it keeps every path returning a list.
    return {};
}

} // namespace

// Lets a Sort travel through a test data column. The macro must stand at global scope, after the
// enum and before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(Sort)

class CollectionsTest : public QObject
{
    Q_OBJECT

private slots:
    void objectAtIndexAnswersNothingOutsideTheList_data();
    void objectAtIndexAnswersNothingOutsideTheList();
    void indexOfObjectFindsOnlyAnEqualElement_data();
    void indexOfObjectFindsOnlyAnEqualElement();
    void addingAnswersANewListAndIgnoresNone();
    void removeObjectDropsOnlyTheFirstEqualElement();
    void sortsOrderByTheirValue_data();
    void sortsOrderByTheirValue();
    void equalDatesOrderByKeyAscendingEitherWay_data();
    void equalDatesOrderByKeyAscendingEitherWay();
    void sortOverAnElementWithoutTheValueAnswersTheListUnchanged_data();
    void sortOverAnElementWithoutTheValueAnswersTheListUnchanged();
    void lookupsByKeySeeOnlyEntities();
    void withOutZeroArrayKeepsOnlyNonEmptyLists();

    void addObjectIfNeedKeepsOneObjectPerKey();
    void removeObjectByPrimaryKeyRemovesEveryEntityWithTheKey();
    void removeObjectIfNeedRemovesEveryEqualElement();
    void lockedOperationsRunWhileTheThreadHoldsTheLock();
    void concurrentAddsLeaveOneObjectPerKey();
};

void CollectionsTest::objectAtIndexAnswersNothingOutsideTheList_data()
{
    QTest::addColumn<QVariantList>("list");
    QTest::addColumn<qsizetype>("index");
    QTest::addColumn<QVariant>("expected");

    const QVariantList two{text("a"), 7};
    QTest::newRow("first") << two << qsizetype(0) << text("a");
    QTest::newRow("last") << two << qsizetype(1) << QVariant(7);
    QTest::newRow("index equal to the count") << two << qsizetype(2) << QVariant();
    // The answer of a failed search can be passed straight on as an index and yields an invalid
    // variant.
    QTest::newRow("far past the end") << two << kNotFound << QVariant();
    QTest::newRow("negative") << two << qsizetype(-1) << QVariant();
    QTest::newRow("empty list") << QVariantList() << qsizetype(0) << QVariant();
}

void CollectionsTest::objectAtIndexAnswersNothingOutsideTheList()
{
    QFETCH(QVariantList, list);
    QFETCH(qsizetype, index);
    QFETCH(QVariant, expected);

    const QVariant element = arrayObjectAtIndex(list, index);
    // Checking validity first tells a missing element apart from a wrong one when a row fails.
    QCOMPARE(element.isValid(), expected.isValid());
    QCOMPARE(element, expected);
}

void CollectionsTest::indexOfObjectFindsOnlyAnEqualElement_data()
{
    QTest::addColumn<QVariantList>("list");
    QTest::addColumn<QVariant>("object");
    QTest::addColumn<qsizetype>("expected");

    // Kept in a variable so that one row can search for this very object, while another searches
    // for a new entity with the same key and must not find it.
    const QVariant first = entity(QStringLiteral("K1"));
    const QVariantList list{text("a"), 1, first, text("a")};
    QTest::newRow("text, first of two") << list << text("a") << qsizetype(0);
    // The list holds the int 1 and the search uses the double 1.0: numbers match by value across
    // types.
    QTest::newRow("number by value") << list << QVariant(1.0) << qsizetype(1);
    QTest::newRow("the same entity") << list << first << qsizetype(2);
    QTest::newRow("another entity with the same key")
        << list << entity(QStringLiteral("K1")) << kNotFound;
    QTest::newRow("absent text") << list << text("b") << kNotFound;
    // The number 1 stands at index 1, so a comparison that converted between text and number would
    // answer 1 instead of kNotFound.
    QTest::newRow("a text never equals a number") << list << text("1") << kNotFound;
    QTest::newRow("a number never equals a text")
        << QVariantList{text("5")} << QVariant(5) << kNotFound;
}

void CollectionsTest::indexOfObjectFindsOnlyAnEqualElement()
{
    QFETCH(QVariantList, list);
    QFETCH(QVariant, object);
    QFETCH(qsizetype, expected);

    QCOMPARE(arrayIndexOfObject(list, object), expected);
}

void CollectionsTest::addingAnswersANewListAndIgnoresNone()
{
    const QVariantList source{text("a")};
    // A variant made from a null entity pointer must count as nothing to add, just like an invalid
    // variant.
    const QVariant nullEntity = keyedobject::toVariant(KeyedObjectPtr());

    QCOMPARE(addArrayObject(source, text("b")), (QVariantList{text("a"), text("b")}));
    QCOMPARE(addArrayObject(source, QVariant()), source);
    QCOMPARE(addArrayObject(source, nullEntity), source);
    QCOMPARE(addArrayObjectsFromArray(source, QVariantList{1, 2}), (QVariantList{text("a"), 1, 2}));
    // An absent list is allowed and adds nothing.
    QCOMPARE(addArrayObjectsFromArray(source, std::nullopt), source);
    // After five additions the source still holds its single element, so each result was a
    // separate list.
    QCOMPARE(source, QVariantList{text("a")});

    MutableArray array;
    array.addMutableArrayObject(QVariant());
    array.addMutableArrayObject(nullEntity);
    array.addMutableArrayObject(text("a"));
    // Of the three additions only the last one lands.
    QCOMPARE(array.snapshot(), source);
}

void CollectionsTest::removeObjectDropsOnlyTheFirstEqualElement()
{
    // The same object stands at indexes 0 and 2. Removing it must drop index 0 only, which leaves
    // the text followed by the second occurrence.
    const QVariant twice = entity(QStringLiteral("K1"));
    const QVariantList source{twice, text("x"), twice};

    const QVariantList removed = removeObject(source, twice);
    QCOMPARE(removed, (QVariantList{text("x"), twice}));
    QCOMPARE(source.size(), 3);
    QCOMPARE(removeObject(source, text("absent")), source);
}

void CollectionsTest::sortsOrderByTheirValue_data()
{
    QTest::addColumn<Sort>("sort");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QVariantList>("list");
    QTest::addColumn<QStringList>("expected");

    // Names compare by character code: upper case before lower case, "Ä" after "z".
    const QVariantList names{
        sortable(QStringLiteral("1"), 0, QStringLiteral("b"), 0),
        sortable(QStringLiteral("2"), 0, QStringLiteral("Ä"), 0),
        sortable(QStringLiteral("3"), 0, QStringLiteral("B"), 0),
        sortable(QStringLiteral("4"), 0, QStringLiteral("a"), 0),
    };
    // By character code "B" is 66, "a" 97, "b" 98 and "Ä" 196, which gives the keys 3, 4, 1, 2.
    QTest::newRow("names ascending")
        << Sort::Name << true << names << QStringList{"3", "4", "1", "2"};
    QTest::newRow("names descending")
        << Sort::Name << false << names << QStringList{"2", "1", "4", "3"};

    // The two entries of index 5 keep their order in both directions.
    const QVariantList indexes{
        sortable(QStringLiteral("1"), 0, {}, 5),
        sortable(QStringLiteral("2"), 0, {}, -3),
        sortable(QStringLiteral("3"), 0, {}, 5),
        sortable(QStringLiteral("4"), 0, {}, 10),
    };
    QTest::newRow("indexes ascending, stable")
        << Sort::Index << true << indexes << QStringList{"2", "1", "3", "4"};
    // Descending is not the ascending result reversed: that would give 4, 3, 1, 2 and swap the two
    // entries of index 5.
    QTest::newRow("indexes descending, stable")
        << Sort::Index << false << indexes << QStringList{"4", "1", "3", "2"};

    // Day -2 lies before 1970, so the row also covers negative timestamps.
    const QVariantList dates{
        sortable(QStringLiteral("1"), 3, {}, 0),
        sortable(QStringLiteral("2"), -2, {}, 0),
        sortable(QStringLiteral("3"), 10, {}, 0),
    };
    QTest::newRow("dates ascending") << Sort::Date << true << dates << QStringList{"2", "1", "3"};
    QTest::newRow("dates descending") << Sort::Date << false << dates << QStringList{"3", "1", "2"};
    QTest::newRow("empty list") << Sort::Date << true << QVariantList() << QStringList();
}

void CollectionsTest::sortsOrderByTheirValue()
{
    QFETCH(Sort, sort);
    QFETCH(bool, ascending);
    QFETCH(QVariantList, list);
    QFETCH(QStringList, expected);

    QCOMPARE(keysOf(sorted(sort, list, ascending)), expected);
}

void CollectionsTest::equalDatesOrderByKeyAscendingEitherWay_data()
{
    QTest::addColumn<bool>("ascending");
    QTest::newRow("ascending") << true;
    QTest::newRow("descending") << false;
}

void CollectionsTest::equalDatesOrderByKeyAscendingEitherWay()
{
    QFETCH(bool, ascending);
    const QVariantList list{
        sortable(QStringLiteral("C"), 1, {}, 0),
        sortable(QStringLiteral("A"), 1, {}, 0),
        sortable(QStringLiteral("Z"), 2, {}, 0),
        sortable(QStringLiteral("B"), 1, {}, 0),
    };

    // A, B and C share day 1 and Z has day 2. The direction turns only the dates around: reversing
    // the ascending result would give Z, C, B, A, but keys within one date stay ascending.
    const QStringList expected =
        ascending ? QStringList{"A", "B", "C", "Z"} : QStringList{"Z", "A", "B", "C"};
    QCOMPARE(keysOf(sortedByDate(list, ascending)), expected);
}

void CollectionsTest::sortOverAnElementWithoutTheValueAnswersTheListUnchanged_data()
{
    QTest::addColumn<Sort>("sort");
    QTest::addColumn<QVariantList>("list");

    // The later value goes first in every row, so an ascending sort that merely skipped the
    // unreadable element would move "early" ahead of "late" and be noticed.
    const QVariant late = sortable(QStringLiteral("late"), 9, QStringLiteral("z"), 9);
    const QVariant early = sortable(QStringLiteral("early"), 1, QStringLiteral("a"), 1);
    const QVariant bare = entity(QStringLiteral("bare"));
    for (Sort sort : {Sort::Date, Sort::Name, Sort::Index}) {
        const char* name = sort == Sort::Date ? "date" : sort == Sort::Name ? "name" : "index";
        // Three sorts with two rows each give six rows. The unreadable element stands in the
        // middle here and at the end in the next row, so its position must not matter.
        QTest::addRow("%s over a text", name) << sort << QVariantList{late, text("x"), early};
        QTest::addRow("%s over an entity without it", name)
            << sort << QVariantList{late, early, bare};
    }
}

void CollectionsTest::sortOverAnElementWithoutTheValueAnswersTheListUnchanged()
{
    QFETCH(Sort, sort);
    QFETCH(QVariantList, list);

    // A single unreadable element cancels the whole sort; there is no partly ordered result.
    QCOMPARE(sorted(sort, list, true), list);
}

void CollectionsTest::lookupsByKeySeeOnlyEntities()
{
    const QVariant first = entity(QStringLiteral("K"));
    // The text "K" comes first and two different entities share the key. The lookup must pass over
    // the text and answer the earlier entity, which the pointer comparison below tells from the
    // later one.
    const QVariantList list{text("K"), entity(QStringLiteral("other")), first,
                            entity(QStringLiteral("K"))};

    QVERIFY(!containsObjectByPrimaryKey(QVariantList{text("K")}, QStringLiteral("K")));
    QVERIFY(containsObjectByPrimaryKey(list, QStringLiteral("K")));
    QCOMPARE(objectByPrimaryKey(list, QStringLiteral("K")), keyedobject::fromVariant(first));
    QCOMPARE(objectByPrimaryKey(list, QStringLiteral("missing")), nullptr);

    // The members of MutableArray must give the same answers as the free functions above.
    const MutableArray array(list);
    QVERIFY(!MutableArray(QVariantList{text("K")}).containsObjectByPrimaryKey(QStringLiteral("K")));
    QVERIFY(array.containsObjectByPrimaryKey(QStringLiteral("K")));
    QCOMPARE(array.objectByPrimaryKey(QStringLiteral("K")), keyedobject::fromVariant(first));
    QCOMPARE(array.objectByPrimaryKey(QStringLiteral("missing")), nullptr);
}

void CollectionsTest::withOutZeroArrayKeepsOnlyNonEmptyLists()
{
    const QVariantList two{1, text("b")};
    const QVariantList list{QVariantList(), two, text("text"), QVariantList{3}};

    // The empty list goes, and so does the text, because it is not a list at all. The inner lists
    // that remain keep their order and content.
    QCOMPARE(arrayWithOutZeroArray(list), (QVariantList{two, QVariantList{3}}));
}

void CollectionsTest::addObjectIfNeedKeepsOneObjectPerKey()
{
    const QVariant stale = entity(QStringLiteral("K1"));
    const QVariant other = entity(QStringLiteral("K2"));
    // The old entity is in the array twice, so the addition has to clear both occurrences and not
    // just the first.
    MutableArray array(QVariantList{stale, other, text("K1"), stale});

    const QVariant reloaded = entity(QStringLiteral("K1"));
    // Replacing by key removes the old entities and appends the new one at the end, rather than
    // putting it in the old place. The text "K1" stays, since only entities have keys.
    array.addObjectIfNeed(reloaded);
    QCOMPARE(array.snapshot(), (QVariantList{other, text("K1"), reloaded}));

    // The object is already last, so the list looks the same whether it is left alone or removed
    // and appended again.
    array.addObjectIfNeed(reloaded);
    array.addObjectIfNeed(QVariant());
    QCOMPARE(array.snapshot(), (QVariantList{other, text("K1"), reloaded}));

    // Texts are added once too, and never displace an entity.
    array.addObjectIfNeed(text("K2"));
    // The text equals the key of the entity "K2", yet both stay: texts are matched against equal
    // elements, not against keys.
    array.addObjectIfNeed(text("K2"));
    QCOMPARE(array.snapshot(), (QVariantList{other, text("K1"), reloaded, text("K2")}));
}

void CollectionsTest::removeObjectByPrimaryKeyRemovesEveryEntityWithTheKey()
{
    const QVariant kept = entity(QStringLiteral("K2"));
    MutableArray array(
        QVariantList{entity(QStringLiteral("K1")), kept, text("K1"), entity(QStringLiteral("K1"))});

    // The result tells whether anything was removed: true here, where two entities go at once, and
    // false on the second call, when only the text "K1" is left.
    QVERIFY(array.removeObjectByPrimaryKey(QStringLiteral("K1")));
    QCOMPARE(array.snapshot(), (QVariantList{kept, text("K1")}));
    QVERIFY(!array.removeObjectByPrimaryKey(QStringLiteral("K1")));
    QCOMPARE(array.count(), 2);
}

void CollectionsTest::removeObjectIfNeedRemovesEveryEqualElement()
{
    const QVariant twice = entity(QStringLiteral("K1"));
    // Removing the shared entity drops indexes 0 and 3, and removing the number drops index 2.
    // What remains is the text "1" and the separate entity that merely has the same key.
    MutableArray array(QVariantList{twice, text("1"), 1, twice, entity(QStringLiteral("K1"))});

    array.removeObjectIfNeed(twice);
    array.removeObjectIfNeed(QVariant(1));
    QCOMPARE(array.count(), 2);
    // The text "1" stays although QVariant itself would call it equal to the number.
    QCOMPARE(array.at(0).typeId(), QMetaType::QString);
    QCOMPARE(keyOf(array.at(1)), QStringLiteral("K1"));
    // One past the two remaining elements, at() answers an invalid variant.
    QVERIFY(!array.at(2).isValid());
}

void CollectionsTest::lockedOperationsRunWhileTheThreadHoldsTheLock()
{
    MutableArray array;
    // Each call below runs while this thread already holds the mutex, so the methods must not
    // block on their own caller's lock. That lets a caller group several calls into one step that
    // other threads cannot interrupt. The locker is declared after the array, so it unlocks before
    // the array is destroyed.
    QMutexLocker locker(&array.mutex());
    array.addObjectIfNeed(entity(QStringLiteral("K")));
    QVERIFY(array.containsObjectByPrimaryKey(QStringLiteral("K")));
    QVERIFY(array.removeObjectByPrimaryKey(QStringLiteral("K")));
    QVERIFY(array.isEmpty());
}

void CollectionsTest::concurrentAddsLeaveOneObjectPerKey()
{
    // The expected keys at the end are written out as "0" to "7" and must change together with
    // this count.
    constexpr int keyCount = 8;
    MutableArray array;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // The lambda holds a reference to the array, so every thread has to be joined before the
        // array goes out of scope.
        threads.emplace_back([&array] {
            for (int i = 0; i < 300; ++i) {
                const QString key = QString::number(i % keyCount);
                // Six threads make 1800 additions over eight keys, each with a new object, so they
                // keep replacing one another's entities. Search, removal and appending must form
                // one step under the lock; otherwise two threads could both find a key absent and
                // both append it.
                array.addObjectIfNeed(entity(key));
                (void)array.objectByPrimaryKey(key);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    QStringList keys = keysOf(array.snapshot());
    // The final order depends on how the threads were scheduled, so the keys are sorted first. A
    // key left twice would make the list longer than eight and fail the comparison.
    keys.sort();
    QCOMPARE(keys, (QStringList{"0", "1", "2", "3", "4", "5", "6", "7"}));
}

QTEST_GUILESS_MAIN(CollectionsTest)
#include "tst_collections.moc"
