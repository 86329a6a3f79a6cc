#include "KeyStrokes.h"
#include "foundation/Clock.h"
#include "foundation/KeyedObject.h"
#include "foundation/Strings.h"
#include "model/Periodicity.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "schema/ReportProvider.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "support/WaitForIdle.h"
#include "ui/kit/DateEditViewController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/PeriodTableViewCell.h"
#include "ui/kit/PeriodicityViewController.h"
#include "ui/kit/SelectPeriodViewController.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIBaseTableView.h"
#include "ui/kit/UICustomSwitch.h"
#include "ui/kit/UILabel.h"
#include "ui/kit/UINumberEditTableViewCell.h"
#include "ui/kit/UISwitchTableViewCell.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QPointer>
#include <QtTest>

#include <limits>
#include <memory>

using namespace dorvask;

namespace {

// A stack with a root screen under the editor, recording what the editor delivers.
struct EditorStack
{
    NavigationController stack{new UIBaseViewController};
    QVariantList delivered;

    EditorStack() { stack.resize(768, 700); }

    void push(UIBaseViewController* editor)
    {
        QObject::connect(
            editor, &UIBaseViewController::itemSelected, &stack,
            [this](UIBaseViewController*, const QVariant& item) { delivered.append(item); });
        stack.show();
        stack.pushViewController(editor, false);
    }
    [[nodiscard]] bool popped() const { return stack.viewControllers().size() == 1; }
};

void click(UIBarButtonItem* item)
{
    QVERIFY(item && item->button());
    QTest::mouseClick(item->button(), Qt::LeftButton);
}

void toggle(UISwitchTableViewCell* cell)
{
    QTest::mouseClick(cell->customSwitch(), Qt::LeftButton);
}

// The kinds the type rows offer, top to bottom, and the checked one.
QList<qint32> shownTypes(PeriodicityViewController& editor, qint32* checked)
{
    QList<qint32> types;
    UIBaseTableView* table = editor.tableView();
    for (int row = 0; row < table->numberOfRowsInSection(1); ++row) {
        UIBaseTableViewCell* cell = table->cellForRowAtIndexPath({1, row});
        for (qint32 type : {1, 2, 4, 5})
            if (cell && cell == editor.periodicityTypeCell(type)) {
                types.append(type);
                if (cell->accessoryType() == UIBaseTableViewCell::AccessoryType::Checkmark)
                    *checked = type;
            }
    }
    return types;
}

std::shared_ptr<Periodicity> rule(qint32 type, bool custom, qint32 count)
{
    auto made = std::make_shared<Periodicity>();
    made->setPeriodicityType(type);
    made->setIsCustom(custom);
    made->setCount(count);
    return made;
}

} // namespace

class SmallEditors : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void repetitionEditorOpensAsTheRuleIs();
    void switchShowsAndHidesCountAndDayRows();
    void kindNotOfferedOpensMonthly_data();
    void kindNotOfferedOpensMonthly();
    void savedCount_data();
    void savedCount();

    void reportDateScreenShowsTheReportPeriod_data();
    void reportDateScreenShowsTheReportPeriod();
    void reportDateCancelDeliversOnlyAChange_data();
    void reportDateCancelDeliversOnlyAChange();

    void dateEditorSavesTheWheelsDate();
    void dateScreensTakeATypedDate_data();
    void dateScreensTakeATypedDate();

private:
    std::unique_ptr<test::TestDocuments> m_documents;
};

void SmallEditors::init()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
}

void SmallEditors::cleanup()
{
    QVERIFY(test::waitForBackgroundIdle());
    m_documents.reset();
}

void SmallEditors::repetitionEditorOpensAsTheRuleIs()
{
    EditorStack screens;
    auto* editor = new PeriodicityViewController(rule(Periodicity::TypeMonthly, false, 3));
    screens.push(editor);
    QCOMPARE(editor->titleText(), Strings::text("PeriodicityTitle"));
    QVERIFY(!editor->isCustomCell()->isOn());
    QCOMPARE(editor->isCustomCell()->textLabel()->text(), QStringLiteral("Настраиваимый"));
    QCOMPARE(editor->tableView()->numberOfRowsInSection(0), 1);
    qint32 checked = 0;
    QCOMPARE(shownTypes(*editor, &checked), (QList<qint32>{2, 4, 5}));
    QCOMPARE(checked, 4);

    // Switched on and off again, a day kind falls back to weekly, and Save writes it all into
    // the rule it was given.
    toggle(editor->isCustomCell());
    QVERIFY(editor->isCustomCell()->isOn());
    QTest::mouseClick(editor->tableView()->cellForRowAtIndexPath({1, 0}), Qt::LeftButton);
    QCOMPARE(editor->periodicityType(), 1);
    toggle(editor->isCustomCell());
    QCOMPARE(editor->periodicityType(), 2);
    QCOMPARE(shownTypes(*editor, &checked), (QList<qint32>{2, 4, 5}));
    QCOMPARE(checked, 2);

    const std::shared_ptr<Periodicity> edited = editor->item();
    click(editor->saveButton());
    QCOMPARE(screens.delivered.size(), 1);
    QCOMPARE(keyedobject::fromVariant(screens.delivered.first()), edited);
    QCOMPARE(edited->periodicityType(), 2);
    QVERIFY(!edited->isCustom());
    QCOMPARE(edited->count(), 3);
    QVERIFY(screens.popped());
}

void SmallEditors::switchShowsAndHidesCountAndDayRows()
{
    EditorStack screens;
    auto* editor = new PeriodicityViewController(rule(Periodicity::TypeWeekly, false, 4));
    screens.push(editor);
    toggle(editor->isCustomCell());
    UIBaseTableView* table = editor->tableView();
    QCOMPARE(table->numberOfRowsInSection(0), 2);
    QCOMPARE(table->cellForRowAtIndexPath({0, 1}), editor->countCell());
    QCOMPARE(editor->countCell()->value(), 4.0);
    qint32 checked = 0;
    QCOMPARE(shownTypes(*editor, &checked), (QList<qint32>{1, 2, 4, 5}));
    QCOMPARE(checked, 2);

    // A kind chosen while custom stays when nothing else changes.
    QTest::mouseClick(table->cellForRowAtIndexPath({1, 3}), Qt::LeftButton);
    click(editor->saveButton());
    QCOMPARE(editor->item()->periodicityType(), 5);
    QVERIFY(editor->item()->isCustom());
}

void SmallEditors::kindNotOfferedOpensMonthly_data()
{
    QTest::addColumn<bool>("noRule");
    QTest::addColumn<qint32>("type");
    QTest::newRow("no rule") << true << qint32(0);
    QTest::newRow("once") << false << qint32(Periodicity::TypeOnce);
    QTest::newRow("old fortnightly kind") << false << qint32(Periodicity::TypeNoUnit);
}

void SmallEditors::kindNotOfferedOpensMonthly()
{
    QFETCH(bool, noRule);
    QFETCH(qint32, type);
    EditorStack screens;
    auto* editor = new PeriodicityViewController(noRule ? nullptr : rule(type, false, 1));
    screens.push(editor);
    qint32 checked = 0;
    QCOMPARE(shownTypes(*editor, &checked), (QList<qint32>{2, 4, 5}));
    QCOMPARE(checked, 4);
    click(editor->saveButton());
    QCOMPARE(editor->item()->periodicityType(), 4);
    QCOMPARE(screens.delivered.size(), 1);
}

void SmallEditors::savedCount_data()
{
    QTest::addColumn<double>("typed");
    QTest::addColumn<qint32>("saved");

    QTest::newRow("zero saves as one") << 0.0 << 1;
    QTest::newRow("whole count") << 12.0 << 12;
    QTest::newRow("largest count") << 2147483647.0 << std::numeric_limits<qint32>::max();
    QTest::newRow("past a 32-bit count") << 5000000000.0 << std::numeric_limits<qint32>::max();
    QTest::newRow("top of the amount range") << 1e12 << std::numeric_limits<qint32>::max();
}

void SmallEditors::savedCount()
{
    QFETCH(double, typed);
    QFETCH(qint32, saved);
    EditorStack screens;
    auto* editor = new PeriodicityViewController(rule(Periodicity::TypeMonthly, true, 2));
    screens.push(editor);
    editor->countCell()->setValue(typed);
    click(editor->saveButton());
    QCOMPARE(editor->item()->count(), saved);
}

void SmallEditors::reportDateScreenShowsTheReportPeriod_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("title");

    QTest::newRow("begin") << 0 << "BeginPeriodTitle"
                           << "May 1, 2024"
                           << "InOutcomePeriodBeginTitle";
    QTest::newRow("end") << 1 << "EndPeriodTitle"
                         << "May 31, 2024"
                         << "InOutcomePeriodEndTitle";
}

void SmallEditors::reportDateScreenShowsTheReportPeriod()
{
    QFETCH(int, type);
    QFETCH(QString, label);
    QFETCH(QString, date);
    QFETCH(QString, title);
    const ScopedFixedClock clock(QDateTime(QDate(2024, 5, 15), QTime(10, 30)));
    const std::shared_ptr<DatabaseProvider> provider =
        DatabaseProvider::open(UserAccount().primaryKey());
    QVERIFY(provider);
    const test::ScopedOpenProfile open(provider);

    EditorStack screens;
    auto* editor = new SelectPeriodViewController(type);
    screens.push(editor);
    // Named after the date it sets, never after the repeat rule.
    QCOMPARE(editor->titleText(), Strings::text(title.toLatin1().constData()));
    QCOMPARE(editor->dateCell()->labell()->text(), Strings::text(label.toLatin1().constData()));
    QCOMPARE(editor->dateCell()->dateLabell()->text(), date);
    QCOMPARE(editor->datePicker()->date(), editor->date().date());
}

void SmallEditors::reportDateCancelDeliversOnlyAChange_data()
{
    QTest::addColumn<bool>("turn");
    QTest::newRow("untouched") << false;
    QTest::newRow("after a wheel turn") << true;
}

void SmallEditors::reportDateCancelDeliversOnlyAChange()
{
    QFETCH(bool, turn);
    const ScopedFixedClock clock(QDateTime(QDate(2024, 5, 15), QTime(10, 30)));
    const std::shared_ptr<DatabaseProvider> provider =
        DatabaseProvider::open(UserAccount().primaryKey());
    QVERIFY(provider);
    const test::ScopedOpenProfile open(provider);

    EditorStack screens;
    auto* editor = new SelectPeriodViewController(SelectPeriodViewController::kTypeEnd);
    screens.push(editor);
    if (turn) {
        editor->datePicker()->setDate(QDate(2024, 6, 30));
        QCOMPARE(editor->dateCell()->dateLabell()->text(), QStringLiteral("June 30, 2024"));
    }
    click(editor->cancelButton());
    if (turn)
        QCOMPARE(screens.delivered, QVariantList{QDate(2024, 6, 30).startOfDay()});
    else
        QVERIFY(screens.delivered.isEmpty());
    QVERIFY(screens.popped());
    // The screen hands the date back; the report period itself is the receiver's to change.
    QCOMPARE(provider->reportProvider()->endDate(), QDate(2024, 5, 31).startOfDay());
}

void SmallEditors::dateEditorSavesTheWheelsDate()
{
    EditorStack screens;
    auto* editor = new DateEditViewController(QDate(2024, 2, 29).startOfDay());
    screens.push(editor);
    QCOMPARE(editor->titleText(), Strings::text("DateItem"));
    QCOMPARE(editor->dateCell()->textLabel()->text(), QStringLiteral("February 29, 2024"));
    // A turn of the wheel shows in the row; nothing goes out before Save.
    editor->datePicker()->setDate(QDate(2025, 3, 1));
    QCOMPARE(editor->dateCell()->textLabel()->text(), QStringLiteral("March 1, 2025"));
    QVERIFY(screens.delivered.isEmpty());
    click(editor->saveButton());
    QCOMPARE(screens.delivered, QVariantList{QDate(2025, 3, 1).startOfDay()});
    QVERIFY(screens.popped());
}

void SmallEditors::dateScreensTakeATypedDate_data()
{
    QTest::addColumn<bool>("reportPeriod");
    QTest::addColumn<QString>("strokes");
    QTest::addColumn<QVariantList>("delivered");

    QTest::newRow("date editor: typed date and Return")
        << false << "3/1/2025\u23ce" << QVariantList{QDate(2025, 3, 1).startOfDay()};
    QTest::newRow("date editor: Up steps the month")
        << false << "\u2191\u23ce" << QVariantList{QDate(2024, 3, 29).startOfDay()};
    QTest::newRow("date editor: Escape leaves without a report")
        << false << "3/1/2025\u238b" << QVariantList{};
    QTest::newRow("report period: typed date and Return")
        << true << "6/30/2024\u23ce" << QVariantList{QDate(2024, 6, 30).startOfDay()};
    // The Cancel button hands a moved date back; Escape drops it.
    QTest::newRow("report period: Escape drops the typed date")
        << true << "6/30/2024\u238b" << QVariantList{};
}

void SmallEditors::dateScreensTakeATypedDate()
{
    QFETCH(bool, reportPeriod);
    QFETCH(QString, strokes);
    QFETCH(QVariantList, delivered);
    // Without an open profile the report period's screen starts on today.
    const ScopedFixedClock clock(QDateTime(QDate(2024, 2, 29), QTime(10, 30)));

    EditorStack screens;
    UIBaseViewController* editor = nullptr;
    if (reportPeriod)
        editor = new SelectPeriodViewController(SelectPeriodViewController::kTypeEnd);
    else
        editor = new DateEditViewController(QDate(2024, 2, 29).startOfDay());
    screens.push(editor);
    screens.stack.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&screens.stack));
    // The wheel has the keyboard as the screen shows.
    QVERIFY(qobject_cast<QDateEdit*>(QApplication::focusWidget()));

    test::typeKeys(strokes);
    QCOMPARE(screens.delivered, delivered);
    QVERIFY(screens.popped());
}

QTEST_MAIN(SmallEditors)
#include "tst_smalleditors.moc"
