/*
 * Drives the alerts through real widgets, with mouse clicks and key events, and checks what
 * reaches the user, the caller and the mail. Before each test, init makes fresh recording doubles
 * for the shell hooks, the modal presenter and the mail composer current, and some tests then put
 * a KitShellHooks in place of the recording hooks. Most report tests go through answerReport,
 * which shows the question, clicks a button and waits until the alert is destroyed; they then read
 * the composer's lists and the shared alert's fields. That shared alert outlives a single test, so
 * cleanup has to empty it.
 */
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "platform/MailComposer.h"
#include "support/TestDocuments.h"
#include "ui/kit/KitShellHooks.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/kit/UICustomAlertView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <optional>
#include <tuple>

using namespace dorvask;

// Lets the status travel through a test data column and QFETCH. It stands at global scope and
// ahead of the first addColumn that uses the type, as Qt's macro requires.
Q_DECLARE_METATYPE(MailResult::Status)

namespace {

// Keeps every mail it is given; answers only when the test says so.
class FakeMailComposer final : public MailComposer
{
public:
    bool canSendMail() const override { return canSend; }
    // Reports nothing back by itself: the callback is stored, so a mail stays under way until a
    // test calls it. That lets a test look at the state both before and after the mail finishes.
    void send(const MailMessage& message, QObject* parent, Finished finished) override
    {
        messages.append(message);
        parents.append(parent);
        pending.append(std::move(finished));
    }

    bool canSend = true;
    // send appends to these three lists together, so entries at the same position belong to the
    // same mail.
    QList<MailMessage> messages;
    QList<QObject*> parents;
    QList<Finished> pending;
};

// Notes, at each hide, how many alerts were already on the screen.
class OrderCheckingHooks final : public RecordingShellHooks
{
public:
    void hideWaitWindow() override;
    // One entry per hide. A 0 means no alert was visible yet when the wait window was told to go.
    QList<int> alertsVisibleAtHide;
};

// Collects the alerts among the top-level windows, leaving out hidden ones, such as an answered
// alert still waiting to be deleted. Qt promises no order for its list, so a test expecting
// several alerts must sort what it reads.
QList<UICustomAlertView*> visibleAlerts()
{
    QList<UICustomAlertView*> alerts;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* alert = qobject_cast<UICustomAlertView*>(widget);
        if (alert && alert->isVisible())
            alerts.append(alert);
    }
    return alerts;
}

void OrderCheckingHooks::hideWaitWindow()
{
    // Counted before the base class does its part, so the number describes the screen at the
    // moment the hide was asked for.
    alertsVisibleAtHide.append(int(visibleAlerts().size()));
    RecordingShellHooks::hideWaitWindow();
}

} // namespace

// Qt Test runs the private slots as tests, initTestCase once and init and cleanup around every
// data row. A slot ending in _data fills the rows for the slot of the same name without that
// ending, so the two must be renamed together.
class AlertsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void plainAlertTakesTheWaitWindowDownFirst();
    void reportWithoutDataOrLogSendsAMailWithoutAttachments();
    void reportWithoutScreenIsPresentedFromTheModalPresenter();
    void dontSendSendsNothingAndKeepsTheLogPath();
    void mailThatCannotGoShowsEmailNotConfigured();
    void attachmentsHideUserIdsAndPasswords_data();
    void attachmentsHideUserIdsAndPasswords();
    void finishedMailDropsTheReportAndTellsWhatWentWrong_data();
    void finishedMailDropsTheReportAndTellsWhatWentWrong();
    void kitHooksShowAlertsAboveTheWaitWindow();
    void offerAnswersOnceWithTagAndIndex_data();
    void offerAnswersOnceWithTagAndIndex();
    void secureTextFieldTakesTheKeysBetweenTextsAndButtons_data();
    void secureTextFieldTakesTheKeysBetweenTextsAndButtons();
    void offerWithSecureFieldAnswersWithTheTypedText_data();
    void offerWithSecureFieldAnswersWithTheTypedText();
    void kitHooksOfferTheReportWithTheLogAttached();
    void maskedBackgroundPaintsEachMaskInItsColour_data();
    void maskedBackgroundPaintsEachMaskInItsColour();

private:
    // Shows a report question and answers it with the given button.
    void answerReport(const std::optional<QByteArray>& data, QWidget* screen,
                      const QString& logFileName, int buttonIndex);

    std::unique_ptr<test::TestDocuments> m_documents;
    // The fixture keeps its own pointer to each double so that tests can read the records after
    // the double has been made current.
    std::shared_ptr<OrderCheckingHooks> m_hooks;
    std::shared_ptr<RecordingModalPresenter> m_presenter;
    std::shared_ptr<FakeMailComposer> m_composer;
};

void AlertsTest::initTestCase()
{
    // The report mail ends with this name and version, so the expected body in
    // reportWithoutDataOrLogSendsAMailWithoutAttachments must change along with them.
    QCoreApplication::setApplicationName("Dorvask");
    QCoreApplication::setApplicationVersion("1.2.3");
}

// New doubles for each row mean that message lists and hide counts start empty, so the tests can
// compare whole lists and exact sizes.
void AlertsTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    m_hooks = std::make_shared<OrderCheckingHooks>();
    ShellHooks::setCurrent(m_hooks);
    m_presenter = std::make_shared<RecordingModalPresenter>();
    ModalPresenter::setCurrent(m_presenter);
    m_composer = std::make_shared<FakeMailComposer>();
    MailComposer::setCurrent(m_composer);
}

void AlertsTest::cleanup()
{
    // Some tests leave alerts unanswered, for example the one about unconfigured mail. They are
    // deleted at once rather than later, so the next test counts only its own. The loop runs over
    // a returned list, which the deletions don't change.
    for (UICustomAlertView* alert : visibleAlerts())
        delete alert;
    UICustomAlertView* shared = UICustomAlertView::sharedUICustomAlertView();
    shared->clearClassFields();
    // The log path is emptied separately because it is meant to outlast a report: the tests below
    // expect it to be still there after the other report fields are gone.
    shared->setLogFileName({});
    MailComposer::setCurrent(nullptr);
    ModalPresenter::setCurrent(nullptr);
    ShellHooks::setCurrent(nullptr);
    m_documents.reset();
}

// Index 0 declines and index 1 sends, which the title checks confirm before the click. The
// question is held in a QPointer because it destroys itself once answered, and the pointer turning
// null is the sign that it is gone.
void AlertsTest::answerReport(const std::optional<QByteArray>& data, QWidget* screen,
                              const QString& logFileName, int buttonIndex)
{
    QPointer<UICustomAlertView> question = UICustomAlertView::showBugReportAlertWithMessage(
        "The bank did not answer.", "Status 2000", data, screen, logFileName);
    QVERIFY(question->isVisible());
    QCOMPARE(question->buttonTitleAtIndex(0), Strings::text("BugReportDoNotSendButtonTitle"));
    QCOMPARE(question->buttonTitleAtIndex(1), Strings::text("BugReportSendButtonTitle"));
    QTest::mouseClick(question->buttonAtIndex(buttonIndex), Qt::LeftButton);
    // Deletion needs the event loop, which this macro keeps running while it polls. It goes on as
    // soon as the pointer is null; 60000 milliseconds is only the upper limit.
    QTRY_VERIFY_WITH_TIMEOUT(question.isNull(), 60000);
}

void AlertsTest::plainAlertTakesTheWaitWindowDownFirst()
{
    // There has to be a wait window on the screen first, or its removal by the alert would prove
    // nothing.
    m_hooks->showWaitWindowWithType(1);
    QList<int> answers;

    QPointer<UICustomAlertView> alert =
        UICustomAlertView::showAlertWithMessage("Saved.", [&](int index) { answers << index; });

    // Exactly one hide, with no alert visible at that time. Had the alert been shown before the
    // hide, the entry would be 1.
    QCOMPARE(m_hooks->alertsVisibleAtHide, QList<int>{0});
    QVERIFY(!m_hooks->isWaitWindowShown());
    QCOMPARE(visibleAlerts(), QList<UICustomAlertView*>{alert.data()});
    QVERIFY(alert->title().isEmpty());
    QCOMPARE(alert->text(), "Saved.");
    QCOMPARE(alert->numberOfButtons(), 1);
    // With no cancel button the index is -1, and the single OK button takes index 0.
    QCOMPARE(alert->cancelButtonIndex(), -1);
    QCOMPARE(alert->buttonTitleAtIndex(0), Strings::text("OkButtonTitle"));

    QTest::mouseClick(alert->buttonAtIndex(0), Qt::LeftButton);
    // The click is delivered synchronously, so the answer can be checked right away, while the
    // deletion below has to be waited for.
    QCOMPARE(answers, QList<int>{0});
    QTRY_VERIFY_WITH_TIMEOUT(alert.isNull(), 60000);
}

void AlertsTest::reportWithoutDataOrLogSendsAMailWithoutAttachments()
{
    // The address is stored before the question is answered, and the mail's only recipient is
    // expected to be this value.
    UserDefaults::standard().setObject("help@example.org", UICustomAlertView::kSupportAddressKey);
    QWidget screen;
    m_hooks->showWaitWindowWithType(2);

    answerReport(std::nullopt, &screen, {}, 1);

    QVERIFY(!m_hooks->isWaitWindowShown());
    QCOMPARE(m_composer->messages.size(), 1);
    const MailMessage& mail = m_composer->messages.constFirst();
    QVERIFY(mail.attachments.isEmpty());
    QCOMPARE(mail.recipients, QStringList{"help@example.org"});
    QCOMPARE(mail.subject, Strings::text("BugReportSubject"));
    // The body is compared to the character: the blank after the error text and the one before the
    // application name are both part of the format.
    QCOMPARE(mail.body, Strings::text("BugReportBody") + "\n" + Strings::text("ErrorDialogTitle") +
                            ":\n\tStatus 2000 \n Dorvask 1.2.3");
    QCOMPARE(m_composer->parents, QList<QObject*>{&screen});
    // A screen given by the caller becomes the mail's parent directly, so the presenter must not
    // have been asked for anything.
    QVERIFY(m_presenter->calls().isEmpty());
}

void AlertsTest::reportWithoutScreenIsPresentedFromTheModalPresenter()
{
    QWidget mainScreen;
    m_presenter->setControllerForPresentModal(&mainScreen);

    answerReport(QByteArray("report"), nullptr, {}, 1);

    QCOMPARE(m_composer->parents, QList<QObject*>{&mainScreen});
    // The mail has not been finished here, so the shared alert still holds the screen it took from
    // the presenter. Once a mail is finished the field is null, as
    // finishedMailDropsTheReportAndTellsWhatWentWrong checks.
    QCOMPARE(UICustomAlertView::sharedUICustomAlertView()->viewController(), &mainScreen);
}

void AlertsTest::dontSendSendsNothingAndKeepsTheLogPath()
{
    QWidget screen;

    answerReport(QByteArray("report"), &screen, "/logs/ofx.log", 0);

    QVERIFY(m_composer->messages.isEmpty());
    UICustomAlertView* shared = UICustomAlertView::sharedUICustomAlertView();
    // Declining drops the data, the message and the screen at once, without any mail callback.
    // Only the log path stays.
    QCOMPARE(shared->reportData(), std::nullopt);
    QVERIFY(shared->reportMessage().isEmpty());
    QCOMPARE(shared->viewController(), nullptr);
    QCOMPARE(shared->logFileName(), "/logs/ofx.log");
    QVERIFY(visibleAlerts().isEmpty());
}

void AlertsTest::mailThatCannotGoShowsEmailNotConfigured()
{
    m_composer->canSend = false;
    QWidget screen;

    answerReport(QByteArray("report"), &screen, {}, 1);

    QVERIFY(m_composer->messages.isEmpty());
    // The question is already destroyed when answerReport returns, so the one alert left is the
    // notice that replaced the mail.
    const QList<UICustomAlertView*> alerts = visibleAlerts();
    QCOMPARE(alerts.size(), 1);
    QCOMPARE(alerts.constFirst()->text(), Strings::text("EmailNotConfiguredMessage"));
    QCOMPARE(UICustomAlertView::sharedUICustomAlertView()->reportData(), std::nullopt);
}

void AlertsTest::attachmentsHideUserIdsAndPasswords_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("attached");

    // SGML values may have no end tag: the user id stops at the line end and the password at the
    // next tag, and both that tag and the line breaks must survive. The mask is eight x's whatever
    // the length, so the seven-character password doesn't show its size.
    QTest::newRow("sgml request")
        << QByteArray("OFXHEADER:100\r\n<SIGNONMSGSRQV1><SONRQ>\r\n<USERID>jane.doe\r\n"
                      "<USERPASS>hunter2<LANGUAGE>ENG\r\n")
        << QByteArray("OFXHEADER:100\r\n<SIGNONMSGSRQV1><SONRQ>\r\n<USERID>xxxxxxxx\r\n"
                      "<USERPASS>xxxxxxxx<LANGUAGE>ENG\r\n");
    // In XML the value runs to its end tag, so a password with a blank in it must be replaced
    // whole. The new password has a tag of its own and is masked too, its three characters also
    // becoming eight x's.
    QTest::newRow("xml request")
        << QByteArray("<?OFX OFXHEADER=\"200\"?>\n<SONRQ><USERID>jane.doe</USERID>\n"
                      "<USERPASS>hun ter2</USERPASS><NEWUSERPASS>n3w</NEWUSERPASS></SONRQ>")
        << QByteArray("<?OFX OFXHEADER=\"200\"?>\n<SONRQ><USERID>xxxxxxxx</USERID>\n"
                      "<USERPASS>xxxxxxxx</USERPASS><NEWUSERPASS>xxxxxxxx</NEWUSERPASS></SONRQ>");
}

void AlertsTest::attachmentsHideUserIdsAndPasswords()
{
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, attached);
    const QString logPath = m_documents->filePath("ofx.log");
    QFile file(logPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(log);
    // Closing writes the buffered bytes out, so the whole log is on disk before the report reads
    // it.
    file.close();
    QWidget screen;

    // The report may quote the same exchange.
    answerReport(log, &screen, logPath, 1);

    QCOMPARE(m_composer->messages.size(), 1);
    // The report comes first and the log second, under fixed names that don't depend on the log's
    // path.
    const QList<MailAttachment> expected = {{"bugReport.txt", "text/plain", attached},
                                            {"ofxLog.txt", "text/plain", attached}};
    QCOMPARE(m_composer->messages.constFirst().attachments, expected);
    // Masking applies to the attached copy only; the log on disk must keep its original bytes.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), log);
}

void AlertsTest::finishedMailDropsTheReportAndTellsWhatWentWrong_data()
{
    // The second column holds the texts of all alerts expected after the mail ends: none when
    // sent, the path of the saved file when saved, the error text when failed.
    QTest::addColumn<MailResult::Status>("status");
    QTest::addColumn<QStringList>("alerts");

    QTest::newRow("sent") << MailResult::Status::Sent << QStringList();
    QTest::newRow("saved") << MailResult::Status::Saved
                           << QStringList{
                                  Strings::text("MailSavedMessage").arg("/docs/report.eml")};
    QTest::newRow("failed") << MailResult::Status::Failed << QStringList{"Disk full"};
}

void AlertsTest::finishedMailDropsTheReportAndTellsWhatWentWrong()
{
    QFETCH(MailResult::Status, status);
    QFETCH(QStringList, alerts);
    QWidget screen;
    answerReport(QByteArray("report"), &screen, "/logs/ofx.log", 1);
    UICustomAlertView* shared = UICustomAlertView::sharedUICustomAlertView();
    // The data has to be kept while the mail is under way; it is dropped only when the callback
    // below runs.
    QCOMPARE(shared->reportData(), QByteArray("report"));

    QCOMPARE(m_composer->pending.size(), 1);
    // Every row passes both a path and an error text, so the status alone must decide which of
    // them, if either, is shown.
    m_composer->pending.constFirst()(MailResult{status, "/docs/report.eml", "Disk full"});

    QStringList shown;
    for (const UICustomAlertView* alert : visibleAlerts())
        shown << alert->text();
    QCOMPARE(shown, alerts);
    QCOMPARE(shared->reportData(), std::nullopt);
    QCOMPARE(shared->viewController(), nullptr);
    QCOMPARE(shared->logFileName(), "/logs/ofx.log");
}

void AlertsTest::kitHooksShowAlertsAboveTheWaitWindow()
{
    auto hooks = std::make_shared<KitShellHooks>();
    ShellHooks::setCurrent(hooks);
    hooks->showWaitWindowWithType(1);

    hooks->showAlertWithMessage("Plain");
    QVERIFY(!hooks->isWaitWindowShown());
    // The first alert took the wait window down, so it is put up again to check that the error
    // alert does the same by itself.
    hooks->showWaitWindowWithType(1);
    hooks->showErrorAlertWihMessage("Titled");
    QVERIFY(!hooks->isWaitWindowShown());

    QStringList shown;
    for (const UICustomAlertView* alert : visibleAlerts())
        shown << alert->title() + "|" + alert->message() + "|" + alert->buttonTitleAtIndex(0);
    // The alerts come in no fixed order. Sorted by code point, "Titled||" precedes "|Plain|",
    // since T is 0x54 and the bar is 0x7c. The joined form also shows that one call fills only the
    // title and the other only the message.
    shown.sort();
    const QString ok = Strings::text("OkButtonTitle");
    QCOMPARE(shown, QStringList({"Titled||" + ok, "|Plain|" + ok}));
}

void AlertsTest::offerAnswersOnceWithTagAndIndex_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected");

    // The last character of a "click" row is the index of the button to press. Escape and closing
    // the window have no button of their own and must count as cancel, index 0.
    QTest::newRow("second button") << "click 1" << 1;
    QTest::newRow("third button") << "click 2" << 2;
    QTest::newRow("cancel button") << "click 0" << 0;
    QTest::newRow("escape key") << "escape" << 0;
    QTest::newRow("window closed") << "close" << 0;
}

void AlertsTest::offerAnswersOnceWithTagAndIndex()
{
    QFETCH(QString, how);
    QFETCH(int, expected);
    auto hooks = std::make_shared<KitShellHooks>();
    ShellHooks::setCurrent(hooks);
    QList<QPair<int, int>> answers;
    AlertOffer offer;
    offer.title = "Forgot your PIN?";
    offer.message = "We can mail it.";
    offer.cancelButtonTitle = "No";
    offer.otherButtonTitles = QStringList{"Mail it", "Later"};
    offer.tag = 7;
    offer.answer = [&](int tag, int index) { answers << qMakePair(tag, index); };

    hooks->showAlertOffer(offer);
    QCOMPARE(visibleAlerts().size(), 1);
    QPointer<UICustomAlertView> alert = visibleAlerts().constFirst();
    QCOMPARE(alert->buttonTitleAtIndex(1), "Mail it");
    if (how.startsWith("click"))
        QTest::mouseClick(alert->buttonAtIndex(how.back().digitValue()), Qt::LeftButton);
    else if (how == "escape")
        QTest::keyClick(alert, Qt::Key_Escape);
    else
        alert->close();

    // Waiting for the deletion before comparing means a second answer, sent while the alert
    // closes, would be in the list too and fail the test. It also ensures that the handler, which
    // refers to a local list, is done with it.
    QTRY_VERIFY_WITH_TIMEOUT(alert.isNull(), 60000);
    QCOMPARE(answers, (QList<QPair<int, int>>{{7, expected}}));
}

void AlertsTest::secureTextFieldTakesTheKeysBetweenTextsAndButtons_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("expected");

    QTest::newRow("message only, ok") << ""
                                      << "click 1" << 1;
    QTest::newRow("title and message, ok") << "Delete profile"
                                           << "click 1" << 1;
    QTest::newRow("escape key") << ""
                                << "escape" << 0;
}

void AlertsTest::secureTextFieldTakesTheKeysBetweenTextsAndButtons()
{
    QFETCH(QString, title);
    QFETCH(QString, how);
    QFETCH(int, expected);
    auto* alert = new UICustomAlertView(title, "Enter the PIN.", "Cancel", {"OK"});
    // The alert has no parent and is never deleted here, so it must remove itself after the
    // answer; the wait at the end of the test relies on that.
    alert->setDeleteWhenAnswered(true);
    QVERIFY(!alert->textField());
    QLineEdit* field = alert->addSecureTextField("PIN");
    // Asking again must return the existing line instead of adding a second one.
    QCOMPARE(alert->addSecureTextField("PIN"), field);
    QCOMPARE(alert->textField(), field);
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QCOMPARE(field->placeholderText(), "PIN");
    // The handler may still read the line: the alert goes only after the answer.
    QList<QPair<int, QString>> answers;
    connect(alert, &UICustomAlertView::clickedButtonAtIndex, this, [&answers, alert](int index) {
        answers << qMakePair(index, alert->textField()->text());
    });

    alert->showAlert();
    // Positions and keyboard focus can be relied on only once the window is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(alert));
    QPointer<UICustomAlertView> shown(alert);
    // Below every text of the alert, above its buttons.
    const int fieldTop = field->mapTo(alert, QPoint(0, 0)).y();
    const int fieldBottom = fieldTop + field->height();
    // Labels may sit inside nested widgets, so their lower edges are mapped to the alert's
    // coordinates before comparing. Hidden and empty labels are skipped because they show no text
    // to the user, as with the rows that have no title.
    for (const QLabel* label : alert->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty())
            QVERIFY(label->mapTo(alert, QPoint(0, label->height())).y() <= fieldTop);
    }
    const auto* buttons = alert->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QVERIFY(fieldBottom <= buttons->mapTo(alert, QPoint(0, 0)).y());

    // The keys go into the line without a click into it first.
    QTest::keyClicks(QApplication::focusWidget(), "2468");
    QCOMPARE(field->text(), "2468");
    if (how == "escape")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        QTest::mouseClick(alert->buttonAtIndex(how.back().digitValue()), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(shown.isNull(), 60000);
    // Escape gives index 0 but still carries the typed text, so cancelling doesn't empty the line
    // before the handler reads it.
    QCOMPARE(answers, (QList<QPair<int, QString>>{{expected, "2468"}}));
}

void AlertsTest::offerWithSecureFieldAnswersWithTheTypedText_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("ok") << 1;
    QTest::newRow("cancel") << 0;
}

void AlertsTest::offerWithSecureFieldAnswersWithTheTypedText()
{
    QFETCH(int, button);
    auto hooks = std::make_shared<KitShellHooks>();
    ShellHooks::setCurrent(hooks);
    QList<std::tuple<int, int, QString>> answers;
    AlertOffer offer;
    offer.title = "Account: Checking";
    offer.message = "Enter the bank password.";
    offer.cancelButtonTitle = "Cancel";
    offer.otherButtonTitles = QStringList{"OK"};
    offer.tag = 3;
    offer.hasSecureTextField = true;
    offer.secureTextPlaceholder = "Password";
    // An offer with a secure field is answered through this handler, which gets the typed text
    // besides the tag and index. Cancel reports the text as well, as the second row checks.
    offer.answerWithText = [&answers](int tag, int index, const QString& typed) {
        answers << std::make_tuple(tag, index, typed);
    };

    hooks->showAlertOffer(offer);
    QCOMPARE(visibleAlerts().size(), 1);
    QPointer<UICustomAlertView> alert = visibleAlerts().constFirst();
    QVERIFY(QTest::qWaitForWindowExposed(alert));
    QLineEdit* field = alert->textField();
    QVERIFY(field);
    QCOMPARE(field->placeholderText(), "Password");
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QTest::keyClicks(field, "s3cret");
    QTest::mouseClick(alert->buttonAtIndex(button), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(alert.isNull(), 60000);
    QCOMPARE(answers, (QList<std::tuple<int, int, QString>>{{3, button, "s3cret"}}));
}

void AlertsTest::kitHooksOfferTheReportWithTheLogAttached()
{
    auto hooks = std::make_shared<KitShellHooks>();
    ShellHooks::setCurrent(hooks);
    // The file name differs from the attachment's on purpose of the check below: the mail must
    // carry the log as ofxLog.txt whatever the file is called.
    const QString logPath = m_documents->filePath(".OfxLogABC.txt");
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write("<SONRQ><USERID>jane.doe</USERID></SONRQ>");
    log.close();
    hooks->showWaitWindowWithType(1);

    // The first text is what the question shows; the second appears only in the mail body. The
    // data and the log path become the two attachments.
    hooks->showBugReportAlertWithMessage(
        {"The bank failed.", "Connection refused", QByteArray("Error in download"), logPath});

    QVERIFY(!hooks->isWaitWindowShown());
    QCOMPARE(visibleAlerts().size(), 1);
    QPointer<UICustomAlertView> question = visibleAlerts().constFirst();
    QCOMPARE(question->text(), "The bank failed.");
    QCOMPARE(question->buttonTitleAtIndex(1), Strings::text("BugReportSendButtonTitle"));
    QTest::mouseClick(question->buttonAtIndex(1), Qt::LeftButton);

    QTRY_VERIFY_WITH_TIMEOUT(question.isNull(), 60000);
    QCOMPARE(m_composer->messages.size(), 1);
    const MailMessage& mail = m_composer->messages.constFirst();
    const QList<MailAttachment> expected = {
        {"bugReport.txt", "text/plain", "Error in download"},
        {"ofxLog.txt", "text/plain", "<SONRQ><USERID>xxxxxxxx</USERID></SONRQ>"}};
    QCOMPARE(mail.attachments, expected);
    QVERIFY(mail.body.contains("Connection refused"));
}

// The number says how many colours are taken from the front of the test's list, which runs shadow,
// panel, rim, title band. With two there is no rim or band, so both places are expected in the
// panel's green.
void AlertsTest::maskedBackgroundPaintsEachMaskInItsColour_data()
{
    QTest::addColumn<int>("colours");
    QTest::addColumn<QColor>("rim");
    QTest::addColumn<QColor>("top");

    const QColor panel(0, 160, 0);
    const QColor rim(0, 0, 220);
    QTest::newRow("no colours: the desktop's look") << 0 << QColor() << QColor();
    QTest::newRow("shadow and panel") << 2 << panel << panel;
    QTest::newRow("all four masks") << 4 << rim << QColor(255, 220, 0);
}

void AlertsTest::maskedBackgroundPaintsEachMaskInItsColour()
{
    QFETCH(int, colours);
    QFETCH(QColor, rim);
    QFETCH(QColor, top);

    const QList<QColor> all = {QColor(200, 0, 0), QColor(0, 160, 0), QColor(0, 0, 220),
                               QColor(255, 220, 0)};
    UICustomAlertView alert(QString(), QStringLiteral("Saved"), QString(), {QStringLiteral("OK")});
    alert.resize(300, 200);
    alert.customizeWithColors(all.first(colours));

    // The alert's own painting alone, without the window's fill and without its texts.
    QImage image(alert.size(), QImage::Format_ARGB32);
    // Starting from full transparency, a pixel with alpha 0 afterwards is one the alert did not
    // paint, which is what the row without colours expects.
    image.fill(Qt::transparent);
    alert.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    if (colours == 0) {
        QCOMPARE(image.pixelColor(150, 100).alpha(), 0);
        QCOMPARE(image.pixelColor(1, 100).alpha(), 0);
        return;
    }
    // The panel fills the middle; outside it only the shadow shows, faint and in its colour.
    QCOMPARE(image.pixelColor(150, 100), all.at(1));
    const QColor shadow = image.pixelColor(1, 100);
    QVERIFY(shadow.alpha() > 0 && shadow.alpha() < 200);
    // The shadow is red and the panel green, so any green here would mean that the panel reaches
    // too far out.
    QCOMPARE(shadow.green(), 0);
    // On the panel's edge the rim, near the top the title band over the panel.
    const QColor edge = image.pixelColor(6, 100);
    // The margin of 40 allows for an edge pixel blended with its neighbours. It still tells the
    // rim, with blue 220, from the panel, with blue 0 and green 160.
    QVERIFY2(qAbs(edge.blue() - rim.blue()) < 40 && qAbs(edge.green() - rim.green()) < 40,
             qPrintable(edge.name()));
    // The band fades downwards: near the top it is well on its way from the panel's colour
    // to its own.
    const QColor band = image.pixelColor(150, 8);
    if (top == all.at(1))
        QCOMPARE(band, top);
    else
        QVERIFY2(band.red() > top.red() / 3 && band.blue() < 40, qPrintable(band.name()));
    // The band keeps its own height: below it the panel shows as it is.
    QCOMPARE(image.pixelColor(150, 60), all.at(1));
}

// Makes the main function with a QApplication, which widgets need. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(AlertsTest)
#include "tst_alerts.moc"
