#include "Journey.h"
#include "app/AppDelegate.h"
#include "app/TabBarViewController.h"
#include "foundation/Strings.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QTabBar>
#include <QWindow>
#include <QtTest>

#include <algorithm>

using namespace dorvask;
using dorvask::journey::Journey;
using dorvask::journey::Target;

// The shell as a new user meets it: the program starts on the bills, and each tab of the tab
// bar brings its screen up with the controls it is there for.
class ShellJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void firstStartShowsTheBills();
    void windowCarriesTheDesktopEntryAndItsIcon();
    void eachTabShowsItsScreen_data();
    void eachTabShowsItsScreen();
    void eachTabFillsTheSmallestWindow();
    // Last: it restarts the program at a place of its own.
    void reopensWhereItWasClosed();

private:
    // The tab of the tab bar with this title: the screens often carry the same text as their
    // title, and a click there does nothing.
    [[nodiscard]] bool clickTab(const QString& title);
    // Waits for a control other than the tab bar to show the text: a screen's own button often
    // carries its tab's title.
    [[nodiscard]] bool waitForControl(const QString& text);

    Journey m_journey;
};

void ShellJourney::initTestCase()
{
    STEP(m_journey, m_journey.start());
}

void ShellJourney::cleanupTestCase()
{
    m_journey.quit();
}

void ShellJourney::cleanup()
{
    if (QTest::currentTestFailed())
        m_journey.recover();
}

bool ShellJourney::clickTab(const QString& title)
{
    for (const Target& target : m_journey.findAll(title)) {
        if (qobject_cast<QTabBar*>(target.widget.data()) != nullptr)
            return m_journey.click(target);
    }
    return m_journey.click(title);
}

bool ShellJourney::waitForControl(const QString& text)
{
    return m_journey.waitUntil(
        [this, text] {
            const QList<Target> targets = m_journey.findAll(text);
            return std::any_of(targets.begin(), targets.end(), [](const Target& target) {
                return qobject_cast<QTabBar*>(target.widget.data()) == nullptr;
            });
        },
        QStringLiteral("\"%1\" to show on the screen").arg(text));
}

void ShellJourney::firstStartShowsTheBills()
{
    // A first start has one profile without a PIN: no login, straight into the bills.
    STEP(m_journey,
         m_journey.waitUntil([this] { return m_journey.program()->tabBarController() != nullptr; },
                             QStringLiteral("the tab bar")));
    TabBarViewController* tabs = m_journey.program()->tabBarController();
    QCOMPARE(tabs->currentIndex(), TabBarViewController::kBillMainderTab);
    for (const char* key : {"TransactionsPageTitle", "BalancePageTitle", "InOutcomePageTitle",
                            "ReportsPageTitle", "AdditionalPageTitle"})
        STEP(m_journey, m_journey.waitForText(Strings::text(key)));
    STEP(m_journey, m_journey.waitForText(Strings::text("Today")));
    STEP(m_journey, m_journey.audit(QStringLiteral("bills")));
}

void ShellJourney::windowCarriesTheDesktopEntryAndItsIcon()
{
    // Docks and task switchers find the window's entry by this name: it must be the installed
    // desktop entry's, whose icon the theme holds under the same name.
    const QString entryId = QGuiApplication::desktopFileName();
    const QString entry =
        QDir(QStringLiteral(DORVASK_PACKAGING_DIR)).filePath(entryId + QStringLiteral(".desktop"));
    QFile desktopEntry(entry);
    QVERIFY2(desktopEntry.open(QIODevice::ReadOnly | QIODevice::Text),
             qPrintable(entry + QStringLiteral(" is no desktop entry")));
    const QStringList lines = QString::fromUtf8(desktopEntry.readAll()).split(QLatin1Char('\n'));
    QVERIFY(lines.contains(QStringLiteral("Icon=") + entryId));

    // Not Qt's generic picture: the program's own, on the window the window system shows.
    QMainWindow* window = m_journey.window();
    QVERIFY(!window->windowIcon().isNull());
    QVERIFY(!window->windowIcon().pixmap(48, 48).isNull());
    QVERIFY(window->windowHandle() != nullptr);
    QVERIFY(!window->windowHandle()->icon().pixmap(48, 48).isNull());
}

void ShellJourney::eachTabShowsItsScreen_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("shows");
    QTest::newRow("bills") << Strings::text("TransactionsPageTitle")
                           << int(TabBarViewController::kBillMainderTab)
                           << QStringList{Strings::text("Today")};
    QTest::newRow("accounts") << Strings::text("BalancePageTitle")
                              << int(TabBarViewController::kBalanceTab)
                              << QStringList{Strings::text("AssetsTitle"),
                                             Strings::text("LiabilitiesTitle")};
    QTest::newRow("budget") << Strings::text("InOutcomePageTitle")
                            << int(TabBarViewController::kBudgetTab)
                            << QStringList{Strings::text("IncomeTitle"),
                                           Strings::text("OutcomeTitle")};
    QTest::newRow("reports") << Strings::text("ReportsPageTitle")
                             << int(TabBarViewController::kReportsTab)
                             << QStringList{Strings::text("ReportsPageTitle")};
    QTest::newRow("tools") << Strings::text("AdditionalPageTitle")
                           << int(TabBarViewController::kToolsTab)
                           << QStringList{Strings::text("AboutButtonTitle"),
                                          Strings::text("ExportPageTitle"),
                                          Strings::text("OfxTitle"), Strings::text("AccountTitle")};
}

void ShellJourney::eachTabShowsItsScreen()
{
    QFETCH(QString, tab);
    QFETCH(int, index);
    QFETCH(QStringList, shows);
    STEP(m_journey, clickTab(tab));
    STEP(m_journey, m_journey.waitUntil(
                        [this, index] {
                            return m_journey.program()->tabBarController()->currentIndex() == index;
                        },
                        QStringLiteral("the tab to open")));
    for (const QString& text : shows)
        STEP(m_journey, waitForControl(text));
    STEP(m_journey, m_journey.audit(QTest::currentDataTag()));
}

void ShellJourney::eachTabFillsTheSmallestWindow()
{
    // The lowest window the pages are laid out for, lower than the first start's.
    STEP(m_journey, m_journey.resizeWindow(QSize(1024, 700)));
    const QList<QPair<const char*, int>> tabs{
        {"TransactionsPageTitle", TabBarViewController::kBillMainderTab},
        {"BalancePageTitle", TabBarViewController::kBalanceTab},
        {"InOutcomePageTitle", TabBarViewController::kBudgetTab},
        {"ReportsPageTitle", TabBarViewController::kReportsTab},
        {"AdditionalPageTitle", TabBarViewController::kToolsTab}};
    for (const auto& [key, index] : tabs) {
        STEP(m_journey, clickTab(Strings::text(key)));
        STEP(m_journey, m_journey.waitUntil(
                            [this, index = index] {
                                return m_journey.program()->tabBarController()->currentIndex() ==
                                       index;
                            },
                            QStringLiteral("the tab to open")));
        STEP(m_journey, m_journey.audit(QStringLiteral("%1 at 1024x700").arg(QLatin1String(key))));
    }
    STEP(m_journey, m_journey.resizeWindow(journey::windowSize()));
}

void ShellJourney::reopensWhereItWasClosed()
{
    // Somewhere a user might leave it: another size, away from the screen's corner.
    const QRect place(QPoint(37, 41), QSize(1100, 720));
    STEP(m_journey, m_journey.resizeWindow(place.size()));
    STEP(m_journey, m_journey.moveWindow(place.topLeft()));
    STEP(m_journey, m_journey.restart(Journey::Placement::ProgramsOwn));
    QMainWindow* window = m_journey.window();
    QCOMPARE(QRect(window->pos(), window->size()), place);
    STEP(m_journey, m_journey.audit(QStringLiteral("reopened")));
}

QTEST_MAIN(ShellJourney)
#include "tst_shelljourney.moc"
