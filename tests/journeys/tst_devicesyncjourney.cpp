#include "../sync/FakeSyncUi.h"
#include "Journey.h"
#include "app/AppDelegate.h"
#include "foundation/Strings.h"
#include "logic/PayeeLogic.h"
#include "model/Payee.h"
#include "platform/PeerSession.h"
#include "schema/DatabaseProvider.h"
#include "sync/SyncPicker.h"

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

#include <sqlite3.h>

#include <memory>

using namespace dorvask;
using dorvask::journey::Journey;
using dorvask::journey::Target;

namespace {

const QString kPeerProfile = QStringLiteral("Second");

const QString kPayee = QStringLiteral("Made on this computer");
const QString kPeerPayee = QStringLiteral("Made on the other computer");

// How many payees of that name the profile holds.
int payeeCount(DatabaseProvider& profile, const QString& name)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(profile.database(), "SELECT count(*) FROM payee WHERE name = ?", -1,
                           &statement, nullptr) != SQLITE_OK)
        return -1;
    const QByteArray text = name.toUtf8();
    sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    return count;
}

} // namespace

// A device sync as a new user tries it: the screen opens from the profile sheet, the user types
// the other computer's address, accepts its code, meets the first-sync question, dismisses it,
// starts again and merges. The other computer is a second profile in this process, driven as a
// user who accepts every peer and confirms every code.
class DeviceSyncJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void waitingForTheOtherComputerCanBeCancelled();
    void dismissedQuestionEndsTheSyncOnBothSides();
    void startingAgainAndMergingBringsTheOtherRows();

private:
    [[nodiscard]] bool clickButton(const QString& text);
    [[nodiscard]] bool openSyncScreen();
    // Starts the other computer, types its address and confirms the code, up to the question.
    [[nodiscard]] bool reachFirstSyncQuestion();

    Journey m_journey;
    std::shared_ptr<DatabaseProvider> m_peerProfile;
    test::FakeSyncUi m_peerUi;
    std::unique_ptr<SyncPicker> m_peer;
    std::unique_ptr<QSignalSpy> m_peerDone;
};

void DeviceSyncJourney::initTestCase()
{
    STEP(m_journey, m_journey.start());
    STEP(m_journey,
         m_journey.waitUntil([this] { return m_journey.program()->tabBarController() != nullptr; },
                             QStringLiteral("the tab bar")));
    m_peerProfile =
        DatabaseProvider::open(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    QVERIFY(m_peerProfile);
    SyncPickerContext context;
    context.provider = m_peerProfile;
    context.installationId = QStringLiteral("00000000-0000-4000-8000-000000000000");
    context.deviceName = QStringLiteral("other-computer");
    context.profileName = kPeerProfile;
    m_peer = std::make_unique<SyncPicker>(&m_peerUi, context);
    m_peerDone = std::make_unique<QSignalSpy>(m_peer.get(), &SyncPicker::finished);
}

void DeviceSyncJourney::cleanupTestCase()
{
    m_peer.reset();
    m_peerProfile.reset();
    m_journey.quit();
}

void DeviceSyncJourney::cleanup()
{
    if (QTest::currentTestFailed())
        m_journey.recover();
}

bool DeviceSyncJourney::clickButton(const QString& text)
{
    for (const Target& target : m_journey.findAll(text)) {
        if (target.part.isEmpty() && qobject_cast<QAbstractButton*>(target.widget.data()))
            return m_journey.click(target);
    }
    return m_journey.click(text);
}

bool DeviceSyncJourney::openSyncScreen()
{
    return m_journey.click(Strings::text("AdditionalPageTitle")) &&
           m_journey.click(Strings::text("AccountTitle")) &&
           m_journey.waitForText(Strings::text("SyncLabelTitle")) &&
           m_journey.click(Strings::text("SyncLabelTitle")) &&
           m_journey.waitForText(Strings::text("PeerPickerTitle"));
}

bool DeviceSyncJourney::reachFirstSyncQuestion()
{
    m_peer->startPicker();
    if (!m_journey.expect(m_peerUi.session != nullptr, QStringLiteral("the other side listens")))
        return false;
    // The screen tells the other user where to reach this computer.
    const QList<QLabel*> labels = m_journey.visible<QLabel>();
    bool addressShown = false;
    for (const QLabel* label : labels) {
        addressShown =
            addressShown || QRegularExpression(QStringLiteral("\\d+\\.\\d+\\.\\d+\\.\\d+:\\d+"))
                                .match(label->text())
                                .hasMatch();
    }
    const QString peerAddress = QStringLiteral("127.0.0.1:%1").arg(m_peerUi.session->serverPort());
    return m_journey.expect(addressShown, QStringLiteral("this computer's address and port")) &&
           m_journey.fill(Strings::text("PeerPickerAddressPlaceholder"), peerAddress) &&
           clickButton(Strings::text("PeerPickerConnect")) &&
           m_journey.waitUntil(
               [this] {
                   return m_peerUi.session && !m_peerUi.session->code().isEmpty() &&
                          m_journey.isShown(
                              Strings::text("PeerPickerCodeTitle").arg(m_peerUi.session->code()));
               },
               QStringLiteral("the code")) &&
           clickButton(Strings::text("YesButtonTitle")) &&
           m_journey.waitUntil([this] { return m_peerUi.questionOpen; },
                               QStringLiteral("the other computer's question")) &&
           m_journey.waitForText(Strings::text("SyncMerge"));
}

void DeviceSyncJourney::waitingForTheOtherComputerCanBeCancelled()
{
    STEP(m_journey, openSyncScreen());
    // The other computer's user does not answer yet.
    m_peerUi.acceptsPeers = false;
    m_peer->startPicker();
    QVERIFY(m_peerUi.session);
    const QString peerAddress = QStringLiteral("127.0.0.1:%1").arg(m_peerUi.session->serverPort());
    STEP(m_journey, m_journey.fill(Strings::text("PeerPickerAddressPlaceholder"), peerAddress));
    STEP(m_journey, clickButton(Strings::text("PeerPickerConnect")));
    const QString waiting = Strings::text("PeerPickerWaitingForAccept").arg(peerAddress);
    STEP(m_journey, m_journey.waitForText(waiting));
    STEP(m_journey, m_journey.audit(QStringLiteral("waiting for the other computer")));
    m_journey.screenshot(QStringLiteral("look-waiting-for-accept"));
    // Cancel stops waiting; the picker stays for another try.
    STEP(m_journey, clickButton(Strings::text("CancelButtonTitle")));
    STEP(m_journey, m_journey.waitForNoText(waiting));
    STEP(m_journey, m_journey.isShown(Strings::text("PeerPickerConnect")) ||
                        m_journey.expect(false, QStringLiteral("the picker, still there")));
    // The other computer saw the caller go; its note shows in this window too.
    m_peerUi.acceptsPeers = true;
    STEP(m_journey, m_journey.waitUntil([this] { return m_peerUi.pickers >= 2; },
                                        QStringLiteral("the other computer's picker again")));
    while (m_journey.isShown(Strings::text("OkButtonTitle")))
        STEP(m_journey, clickButton(Strings::text("OkButtonTitle")));
    m_peer->clearSession();
}

void DeviceSyncJourney::dismissedQuestionEndsTheSyncOnBothSides()
{
    if (!m_journey.isShown(Strings::text("PeerPickerTitle")))
        STEP(m_journey, openSyncScreen());
    STEP(m_journey, m_journey.audit(QStringLiteral("device sync picker")));
    const qsizetype peerEndings = m_peerDone->size();
    STEP(m_journey, reachFirstSyncQuestion());
    // The whole question names both profiles and says what Replace does.
    STEP(m_journey, m_journey.isShown(Strings::text("SyncReplace").arg("User", kPeerProfile)) ||
                        m_journey.expect(false, QStringLiteral("the replace choice by name")));
    STEP(m_journey, m_journey.audit(QStringLiteral("first-sync question")));
    m_journey.screenshot(QStringLiteral("look-first-sync-question"));
    STEP(m_journey, m_journey.press(Qt::Key_Escape));
    // This screen says so, the other computer hears of it, and nothing waits.
    STEP(m_journey, m_journey.waitForText(Strings::text("SyncCancelledMessage")));
    STEP(m_journey,
         m_journey.waitUntil([this, peerEndings] { return m_peerDone->size() == peerEndings + 1; },
                             QStringLiteral("the other computer to end")));
    STEP(m_journey, m_journey.expect(m_peer->lastFailure() == SyncFailure::CancelledByPeer,
                                     QStringLiteral("the other computer told of the cancel")));
    STEP(m_journey, m_journey.waitForNoText(Strings::text("SyncMerge")));
    // The other computer lives in this process and shows its note in this window too.
    STEP(m_journey, m_journey.isShown(Strings::text("SyncCancelledByPeerMessage")) ||
                        m_journey.expect(false, QStringLiteral("the other computer's note")));
    while (m_journey.isShown(Strings::text("OkButtonTitle")))
        STEP(m_journey, clickButton(Strings::text("OkButtonTitle")));
    STEP(m_journey, m_journey.audit(QStringLiteral("device sync after a cancel")));
    STEP(m_journey, m_journey.isShown(Strings::text("SearchType")) ||
                        m_journey.expect(false, QStringLiteral("the sync button")));
}

void DeviceSyncJourney::startingAgainAndMergingBringsTheOtherRows()
{
    if (!m_journey.isShown(Strings::text("SearchType")))
        STEP(m_journey, openSyncScreen());
    else
        STEP(m_journey, clickButton(Strings::text("SearchType")));
    STEP(m_journey, m_journey.waitForText(Strings::text("PeerPickerTitle")));
    const qsizetype peerEndings = m_peerDone->size();
    // A payee of this profile's, as the payee screen would add it.
    auto* payees = m_journey.program()->dataProvider()->logicFor<PayeeLogic, Payee>();
    QVERIFY(payees);
    auto payee = std::make_shared<Payee>();
    payee->setName(kPayee);
    QVERIFY(payees->addObject(payee));
    // And one of the other computer's.
    auto* peerPayees = m_peerProfile->logicFor<PayeeLogic, Payee>();
    QVERIFY(peerPayees);
    auto peerPayee = std::make_shared<Payee>();
    peerPayee->setName(kPeerPayee);
    QVERIFY(peerPayees->addObject(peerPayee));
    STEP(m_journey, reachFirstSyncQuestion());
    STEP(m_journey, clickButton(Strings::text("SyncMerge")));
    STEP(m_journey, m_journey.waitForText(Strings::text("SyncCloseProfile"), 60000));
    STEP(m_journey,
         m_journey.waitUntil([this, peerEndings] { return m_peerDone->size() == peerEndings + 1; },
                             QStringLiteral("the other computer to finish"), 60000));
    STEP(m_journey, m_journey.expect(m_peerDone->last().first().toBool(),
                                     QStringLiteral("the other computer merged")));
    // Both computers' notes show in this one window: the other computer's OK reloads this
    // window's profile, so it waits until this side has merged too, as it would on its own screen.
    STEP(m_journey, m_journey.waitUntil(
                        [this] {
                            auto profile = m_journey.program()->dataProvider();
                            return profile && payeeCount(*profile, kPeerPayee) == 1;
                        },
                        QStringLiteral("the other computer's payee here"), 30000));
    STEP(m_journey, clickButton(Strings::text("OkButtonTitle")));
    while (m_journey.isShown(Strings::text("OkButtonTitle")))
        STEP(m_journey, clickButton(Strings::text("OkButtonTitle")));
    // This profile's payee reached the other computer, and the interface is built again on the
    // merged profile.
    STEP(m_journey, m_journey.expect(payeeCount(*m_peerProfile, kPayee) == 1,
                                     QStringLiteral("this profile's payee over there")));
    STEP(m_journey, m_journey.waitUntil(
                        [this] {
                            return m_journey.program()->dataProvider() &&
                                   m_journey.program()->tabBarController() != nullptr;
                        },
                        QStringLiteral("the profile to open again"), 60000));
    STEP(m_journey,
         m_journey.expect(payeeCount(*m_journey.program()->dataProvider(), kPeerPayee) == 1,
                          QStringLiteral("the other computer's payee kept here")));
    STEP(m_journey, m_journey.audit(QStringLiteral("after a device sync")));
}

QTEST_MAIN(DeviceSyncJourney)
#include "tst_devicesyncjourney.moc"
