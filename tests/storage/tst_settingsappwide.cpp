/*
 * Checks where app-wide settings are written and which store answers when they are read. init
 * installs a fake profile list, and with it in place the two mirrored flags go to both the user
 * defaults and the profile's row, while reads come from the row. Tests that reset m_open take the
 * list away, and the user defaults answer instead. The remaining tests cover values kept in the
 * user defaults alone, the language passed on to the texts, and feedback requests handed to a
 * client.
 */
#include "foundation/PeriodMethods.h"
#include "foundation/Strings.h"
#include "foundation/UserDefaults.h"
#include "platform/FeedbackClient.h"
#include "storage/OpenProfile.h"
#include "storage/SettingsHandler.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace dorvask;

namespace {

using FlagSetter = std::function<void(bool)>;
using FlagGetter = std::function<bool()>;
using RowFlag = std::function<bool(const AccountSystemInfo&)>;

// Shows nothing and keeps what it was given. Both lists grow together, so the same index in each
// belongs to one call.
class RecordingFeedbackClient : public FeedbackClient
{
public:
    void present(const FeedbackRequest& request, QObject* parent) override
    {
        requests.append(request);
        parents.append(parent);
    }

    QList<FeedbackRequest> requests;
    QList<QObject*> parents;
};

} // namespace

// Lets the function types travel through test data columns. The macro specialises a Qt template,
// so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(FlagSetter)
Q_DECLARE_METATYPE(FlagGetter)
Q_DECLARE_METATYPE(RowFlag)

class SettingsAppWideTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mirroredFlagsWriteDefaultsAndServiceRow_data();
    void mirroredFlagsWriteDefaultsAndServiceRow();
    void withoutProfileListFlagsAnswerUserDefaults();
    void registeredDefaultsAnswerUntilWritten();
    void userDefaultsOnlyValuesLeaveTheRowAlone();
    void languageChoiceGoesThroughToTheTexts();
    void feedbackRequestsCarryTheirFields();
    void feedbackGoesToTheClientWhenOneIsSet();

private:
    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<test::FakeProfileList> m_profileList;
    // Declared last so that it is destroyed first, before the profile list and the folder it was
    // set up over.
    std::unique_ptr<test::ScopedOpenProfile> m_open;
};

void SettingsAppWideTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    // Pins the texts to English, so neither the machine's language nor the German choice of
    // another test has a say.
    Strings::resetForTesting(QStringList{"en"});
    m_profileList = std::make_shared<test::FakeProfileList>();
    // Only a profile list is supplied; the first argument stays null because no test here needs an
    // open profile.
    m_open = std::make_unique<test::ScopedOpenProfile>(nullptr, m_profileList);
}

void SettingsAppWideTest::cleanup()
{
    // Undoes init in reverse: the open profile goes before the list it was given, and the folder
    // outlives both.
    m_open.reset();
    m_profileList.reset();
    // The current client is shared by the whole process, so one set by a test would otherwise
    // still be there for the next.
    FeedbackClient::setCurrent(nullptr);
    m_documents.reset();
    Strings::resetForTesting();
}

void SettingsAppWideTest::mirroredFlagsWriteDefaultsAndServiceRow_data()
{
    // The columns hold functions, so one test body serves both flags. Their names must match the
    // QFETCH names.
    QTest::addColumn<FlagSetter>("setter");
    QTest::addColumn<FlagGetter>("getter");
    QTest::addColumn<QString>("key");
    QTest::addColumn<RowFlag>("rowFlag");

    // RowFlag wraps a pointer to a member: called with a row, it returns that row's
    // autoUpdateCurrency.
    QTest::newRow("automatic rates")
        << FlagSetter(&SettingsHandler::setAutoUpdateCurrency)
        << FlagGetter(&SettingsHandler::autoUpdateCurrency) << "autoUpdateCurrency"
        << RowFlag(&AccountSystemInfo::autoUpdateCurrency);
    QTest::newRow("cloud") << FlagSetter(&SettingsHandler::setUseiCloud)
                           << FlagGetter(&SettingsHandler::useiCloud) << "useiCloud"
                           << RowFlag(&AccountSystemInfo::useiCloud);
}

void SettingsAppWideTest::mirroredFlagsWriteDefaultsAndServiceRow()
{
    QFETCH(FlagSetter, setter);
    QFETCH(FlagGetter, getter);
    QFETCH(QString, key);
    QFETCH(RowFlag, rowFlag);

    // A new row has both flags on, so switching off shows where the value went.
    setter(false);

    // Synchronised: another reader of the file sees it at once.
    const UserDefaults file(m_documents->filePath("../UserDefaults.ini"));
    // The key must exist first, so that the false below is a written value and not just a missing
    // one.
    QVERIFY(file.objectForKey(key).isValid());
    QVERIFY(!file.boolForKey(key));
    const QList<AccountSystemInfo> written = m_profileList->writtenRows();
    // One call to the setter must write the row exactly once.
    QCOMPARE(written.size(), 1);
    QVERIFY(!rowFlag(written.first()));

    // The row answers, not the user defaults.
    UserDefaults::standard().setBool(true, key);
    // The stores now disagree, true in the user defaults and false in the row, so a false answer
    // can only have come from the row.
    QVERIFY(!getter());
}

void SettingsAppWideTest::withoutProfileListFlagsAnswerUserDefaults()
{
    // Dropping this takes the account provider away, which the next line confirms before anything
    // is read.
    m_open.reset();
    QVERIFY(!OpenProfile::accountProvider());
    // The stored texts must read as booleans, "NO" as false and "YES" as true. The two flags get
    // opposite values, so a fixed answer cannot pass, and both are flipped below.
    UserDefaults::standard().setObject("NO", "autoUpdateCurrency");
    UserDefaults::standard().setObject("YES", "useiCloud");

    QVERIFY(!SettingsHandler::autoUpdateCurrency());
    QVERIFY(SettingsHandler::useiCloud());

    SettingsHandler::setAutoUpdateCurrency(true);
    SettingsHandler::setUseiCloud(false);
    QVERIFY(SettingsHandler::autoUpdateCurrency());
    QVERIFY(!SettingsHandler::useiCloud());
}

void SettingsAppWideTest::registeredDefaultsAnswerUntilWritten()
{
    m_open.reset();
    // Runs without a profile list, since a row would otherwise answer for the two flags and hide
    // the registered values.
    SettingsHandler::registerAppWideDefaults();
    UserDefaults& defaults = UserDefaults::standard();
    QVERIFY(SettingsHandler::autoUpdateCurrency());
    QVERIFY(!SettingsHandler::useiCloud());
    QVERIFY(defaults.boolForKey("showLocalNotifications"));
    QCOMPARE(defaults.integerForKey("notifiedSettings"), 3);
    // A reminder of a due date then comes one day ahead.
    const QDateTime due(QDate(2014, 5, 20), QTime(9, 0));
    // Due on 20 May 2014 at 9:00 gives 19 May at 9:00: the day moves and the time stays.
    QCOMPARE(periodmethods::dateByAddingSettingsDays(due), due.addDays(-1));

    // The registered value is true, so reading false afterwards shows that a written value takes
    // precedence.
    SettingsHandler::setAutoUpdateCurrency(false);
    QVERIFY(!SettingsHandler::autoUpdateCurrency());
}

void SettingsAppWideTest::userDefaultsOnlyValuesLeaveTheRowAlone()
{
    // The row starts with its cloud flag on, so false here shows that this getter does not consult
    // the row.
    QVERIFY(!SettingsHandler::useiCloudFromUserDefaults());
    QVERIFY(SettingsHandler::lastWhatsNewAppVersion().isNull());

    SettingsHandler::setUseiCloudFromUserDefaults(true);
    SettingsHandler::setLastWhatsNewAppVersion("3.2");

    QVERIFY(SettingsHandler::useiCloudFromUserDefaults());
    QVERIFY(UserDefaults::standard().objectForKey(SettingsHandler::useiCloudKey()).isValid());
    QCOMPARE(SettingsHandler::lastWhatsNewAppVersion(), QString("3.2"));
    // The profile list is installed in this test, so an empty list means that neither setter
    // touched it.
    QVERIFY(m_profileList->writtenRows().isEmpty());

    // Writing a null string brings back the state before any version was stored.
    SettingsHandler::setLastWhatsNewAppVersion(QString());
    QVERIFY(SettingsHandler::lastWhatsNewAppVersion().isNull());
}

void SettingsAppWideTest::languageChoiceGoesThroughToTheTexts()
{
    SettingsHandler::setLanguage("de");

    QCOMPARE(SettingsHandler::currentLanguage(), QString("de"));
    QCOMPARE(SettingsHandler::localizedBundle(), QString("de"));
    QCOMPARE(Strings::text("JanuaryTitle"), QString("Januar"));
    // Looks for "de" anywhere in the list, so adding or reordering languages does not break the
    // test.
    bool listsGerman = false;
    for (const QVariantMap& language : SettingsHandler::allLocalizedArray())
        listsGerman = listsGerman || language.value("key") == QString("de");
    QVERIFY(listsGerman);
}

void SettingsAppWideTest::feedbackRequestsCarryTheirFields()
{
    // Expected values are taken from the build configuration, so the test holds whatever a build
    // puts there.
    const FeedbackConfiguration build = FeedbackClient::buildConfiguration();
    QCOMPARE(SettingsHandler::feedbackURL(), build.site);
    QCOMPARE(SettingsHandler::feedbackCurrentDeviceKey(), build.consumerKey);
    QCOMPARE(SettingsHandler::feedbackCurrentDeviceSecret(), build.consumerSecret);

    const FeedbackRequest translation = SettingsHandler::contactImproveLocalizationRequest();
    QCOMPARE(translation.configuration, build);
    const QMap<QString, QString> translationFields{
        {"Type", "Translation"},
        {"Platform", "Mobile"},
        {"App", "Dorvask"},
        {"Text", "I would like to help improve the translation of Dorvask into my language."}};
    // The whole map is compared, so an extra field fails as surely as a missing one.
    QCOMPARE(translation.customFields, translationFields);
    QCOMPARE(translation.topicId, 11020);
    QCOMPARE(translation.form, FeedbackRequest::Form::ContactForm);

    const FeedbackRequest about = SettingsHandler::feedbackShowFromAboutRequest();
    QCOMPARE(about.configuration, build);
    const QMap<QString, QString> aboutFields{
        {"Type", "Support Request"}, {"Platform", "Mobile"}, {"App", "Dorvask"}};
    // Unlike the translation request, this one carries no "Text" field. It shares the topic but
    // opens the support interface instead of the contact form.
    QCOMPARE(about.customFields, aboutFields);
    QCOMPARE(about.topicId, 11020);
    QCOMPARE(about.form, FeedbackRequest::Form::SupportInterface);
}

void SettingsAppWideTest::feedbackGoesToTheClientWhenOneIsSet()
{
    QObject parent;
    // Nowhere to go yet: dropped without harm.
    SettingsHandler::feedbackShowFromAbout(&parent);

    auto client = std::make_shared<RecordingFeedbackClient>();
    FeedbackClient::setCurrent(client);
    SettingsHandler::contactImproveLocalization(&parent);
    SettingsHandler::feedbackShowFromAbout(&parent);

    // Two and not three: the request made before the client was set is dropped, not kept for later
    // delivery.
    QCOMPARE(client->requests.size(), 2);
    QCOMPARE(client->requests[0], SettingsHandler::contactImproveLocalizationRequest());
    QCOMPARE(client->requests[1], SettingsHandler::feedbackShowFromAboutRequest());
    // Both calls must pass on the caller's own object, so the same address is expected twice.
    QCOMPARE(client->parents, (QList<QObject*>{&parent, &parent}));
}

QTEST_GUILESS_MAIN(SettingsAppWideTest)
#include "tst_settingsappwide.moc"
