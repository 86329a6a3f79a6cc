/*
 * Checks the Messager calls end to end: each variant puts up one alert with a single button, takes
 * the wait window down first, and passes the answer to a delegate only while its receiver is
 * alive. The alerts are found by scanning the application's widgets. init installs fresh recording
 * hooks as the current shell hooks before each test, and cleanup deletes leftover alerts so that
 * the next test counts from zero.
 */
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "support/TestDocuments.h"
#include "ui/kit/Messager.h"
#include "ui/kit/UICustomAlertView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include <memory>
#include <optional>

using namespace dorvask;

namespace {

enum class Variant
{
    Error,
    Titled,
    WithDelegate,
    WithTag,
};

// Only visible alerts carrying Messager's accessible name count, so a hidden alert that is still
// waiting to be deleted, or one put up by other code, is left out.
QList<UICustomAlertView*> messageAlerts()
{
    QList<UICustomAlertView*> alerts;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* alert = qobject_cast<UICustomAlertView*>(widget);
        if (alert && alert->isVisible() &&
            alert->accessibleName() == QLatin1String(Messager::kAccessibleName))
            alerts.append(alert);
    }
    return alerts;
}

// Notes, at each hide, how many messages were already on the screen.
class OrderCheckingHooks final : public RecordingShellHooks
{
public:
    void hideWaitWindow() override
    {
        // Counted before the base class handles the hide, with one entry per call, so the list
        // also tells how often a hide was asked for.
        alertsVisibleAtHide.append(int(messageAlerts().size()));
        RecordingShellHooks::hideWaitWindow();
    }
    QList<int> alertsVisibleAtHide;
};

struct Answer
{
    // -1 stands for "not answered", because 0 is a real tag and a real button index in these
    // tests.
    int tag = -1;
    int buttonIndex = -1;
    int calls = 0;
};

// Sends one table row to its Messager call. Only Titled uses second, only WithTag passes the tag
// on, and Error and Titled ignore the receiver and the delegate.
void show(Variant variant, const QString& first, const QString& second, QObject* receiver,
          Answer* answer, int tag)
{
    // The delegate holds a raw pointer, so the Answer has to outlive every call of it.
    const Messager::Delegate delegate = [answer](int answeredTag, int buttonIndex) {
        answer->tag = answeredTag;
        answer->buttonIndex = buttonIndex;
        ++answer->calls;
    };
    switch (variant) {
    case Variant::Error:
        Messager::showErrorAlertWihMessage(first);
        break;
    case Variant::Titled:
        Messager::showAlertWihTitle(first, second);
        break;
    case Variant::WithDelegate:
        Messager::showErrorAlertWihMessage(first, receiver, delegate);
        break;
    case Variant::WithTag:
        Messager::showErrorAlertWithMessage(first, receiver, delegate, tag);
        break;
    }
}

} // namespace

// Needed for the Variant data columns, which Qt Test stores by meta type.
Q_DECLARE_METATYPE(Variant)

class MessagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyVariantShowsOneOkButtonAfterTheWaitWindowGoes_data();
    void everyVariantShowsOneOkButtonAfterTheWaitWindowGoes();
    void delegateHearsTheTagAndButtonZero_data();
    void delegateHearsTheTagAndButtonZero();
    void closedReceiverHearsNothing();
    void disabledHidingKeepsTheWaitWindowUntilEnabledAndHidden();

private:
    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<OrderCheckingHooks> m_hooks;
};

void MessagerTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    m_hooks = std::make_shared<OrderCheckingHooks>();
    ShellHooks::setCurrent(m_hooks);
}

void MessagerTest::cleanup()
{
    // The loop walks a list built before the first delete, so destroying alerts does not disturb
    // it. The test with disabled hiding, for one, leaves two alerts on the screen.
    for (UICustomAlertView* alert : messageAlerts())
        delete alert;
    ShellHooks::setCurrent(nullptr);
    m_hooks.reset();
    m_documents.reset();
}

void MessagerTest::everyVariantShowsOneOkButtonAfterTheWaitWindowGoes_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("tag");

    const QString text = QStringLiteral("The profile could not be saved.");
    QTest::newRow("error: the text is the title") << Variant::Error << text << QString() << 0;
    QTest::newRow("titled") << Variant::Titled << QStringLiteral("Backup")
                            << QStringLiteral("The backup is ready.") << 0;
    QTest::newRow("with delegate: no title") << Variant::WithDelegate << QString() << text << 0;
    QTest::newRow("with tag") << Variant::WithTag << QString() << text << 42;
}

void MessagerTest::everyVariantShowsOneOkButtonAfterTheWaitWindowGoes()
{
    QFETCH(Variant, variant);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(int, tag);

    // The wait window has to be up first, or the closing check that it is gone would prove
    // nothing.
    m_hooks->showWaitWindowWithType(7);
    Answer answer;
    // Rows with an empty title carry their text in message, so that is handed over as first. The
    // error row is the reverse: its text is expected as the title, with an empty message.
    show(variant, title.isEmpty() ? message : title, message, nullptr, &answer, tag);

    const QList<UICustomAlertView*> alerts = messageAlerts();
    QCOMPARE(alerts.size(), 1);
    UICustomAlertView* alert = alerts.constFirst();
    QCOMPARE(alert->title(), title);
    QCOMPARE(alert->message(), message);
    QCOMPARE(alert->tag(), tag);
    QCOMPARE(alert->numberOfButtons(), 1);
    QCOMPARE(alert->cancelButtonIndex(), -1);
    QCOMPARE(alert->buttonTitleAtIndex(0), Strings::text("OkButtonTitle"));

    // The wait window went first, so nothing covered the message when it came up.
    QCOMPARE(m_hooks->alertsVisibleAtHide, QList<int>{0});
    QVERIFY(!m_hooks->isWaitWindowShown());
}

void MessagerTest::delegateHearsTheTagAndButtonZero_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<int>("tag");
    QTest::newRow("untagged") << Variant::WithDelegate << 0;
    QTest::newRow("tagged") << Variant::WithTag << 3;
}

void MessagerTest::delegateHearsTheTagAndButtonZero()
{
    QFETCH(Variant, variant);
    QFETCH(int, tag);

    QObject receiver;
    Answer answer;
    show(variant, QStringLiteral("Two profiles share this name."), QString(), &receiver, &answer,
         tag);
    QCOMPARE(messageAlerts().size(), 1);
    // A guarded pointer, because the alert is deleted some time after the click; it turns null
    // then, which ends the wait below.
    QPointer<UICustomAlertView> alert = messageAlerts().constFirst();
    QCOMPARE(answer.calls, 0);

    alert->buttonAtIndex(0)->click();
    QCOMPARE(answer.calls, 1);
    QCOMPARE(answer.tag, tag);
    QCOMPARE(answer.buttonIndex, 0);
    // Answered alerts go away by themselves.
    QTRY_VERIFY_WITH_TIMEOUT(alert.isNull(), 60000);
    // Looked at again once the alert is gone, so a second call made while it closes would be
    // noticed.
    QCOMPARE(answer.calls, 1);
}

void MessagerTest::closedReceiverHearsNothing()
{
    auto receiver = std::make_unique<QObject>();
    Answer answer;
    show(Variant::WithTag, QStringLiteral("Sync stopped."), QString(), receiver.get(), &answer, 5);
    QPointer<UICustomAlertView> alert = messageAlerts().constFirst();

    // The receiver dies while the alert is still up. The click must still close the alert, but the
    // delegate stays silent.
    receiver.reset();
    alert->buttonAtIndex(0)->click();
    QCOMPARE(answer.calls, 0);
    QTRY_VERIFY_WITH_TIMEOUT(alert.isNull(), 60000);
}

void MessagerTest::disabledHidingKeepsTheWaitWindowUntilEnabledAndHidden()
{
    m_hooks->showWaitWindowWithType(14);
    m_hooks->disableHideWaitWindow();
    m_hooks->disableHideWaitWindow();

    Messager::showErrorAlertWihMessage(QStringLiteral("A device left the sync."));
    Messager::showAlertWihTitle(QStringLiteral("Sync"), QStringLiteral("Still running."));
    QCOMPARE(messageAlerts().size(), 2);
    QVERIFY(m_hooks->isWaitWindowShown());

    // One enable undoes any number of disables.
    m_hooks->enableHideWaitWindow();
    // The hide is asked for again after enabling; the test does not count on the enable to carry
    // out earlier requests.
    m_hooks->hideWaitWindow();
    QVERIFY(!m_hooks->isWaitWindowShown());
}

QTEST_MAIN(MessagerTest)
#include "tst_messager.moc"
