// The bank editor: its checks and what each failure tells, how an address is stored (with the
// warning for a plain-http one), a preset shown read-only, Cancel, the analytics event, a failed
// store, and the help page.

#include "BankScreenFixture.h"
#include "foundation/Strings.h"
#include "support/Screenshots.h"
#include "ui/accounts/DirectConnectInfoButton.h"
#include "ui/kit/UITextEditTableViewCell.h"
#include "ui/kit/UITextField.h"
#include "ui/kit/UIThemeButton.h"

#include <QSignalSpy>
#include <QTest>

using namespace dorvask;

namespace {

using Row = BankInfoViewController::Row;

// The editor of the bank (or a new one) pushed over the search, as the search opens it.
BankInfoViewController* openEditor(test::BankScreenFixture& fixture,
                                   const std::optional<OfxBankInfo>& bank)
{
    // A stored bank of the user's and a new one go through the search's own entry points; a
    // preset's editor is pushed directly. The result is null if the top screen is not an editor,
    // so callers check it first.
    BankSearchViewController* search = fixture.showSearch();
    if (bank && !bank->isPreset())
        search->showBankInfo(*bank);
    else if (!bank)
        search->addButtonClick();
    else
        fixture.stack->pushViewController(new BankInfoViewController(bank), false);
    return qobject_cast<BankInfoViewController*>(fixture.stack->topViewController());
}

// Replaces the whole content of the field, and does so without key events.
void type(BankInfoViewController* editor, Row row, const QString& text)
{
    // Set rather than typed: a typed tab would move the focus instead.
    editor->cell(row)->textField()->setText(text);
}

} // namespace

// Each test builds its own fixture, opens an editor with openEditor() and reads the outcome from
// the top screen of the stack, the shell's alerts, the itemSelected signal or the bank read back
// from the store.
class BankInfoEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void checksStopAtTheFirstFailure_data();
    void checksStopAtTheFirstFailure();
    void addressIsStored_data();
    void addressIsStored();
    void presetIsShownReadOnly();
    void cancelKeepsTheStoredBank();
    void saveReportsTheFiveValues();
    void aFailedStoreKeepsWhatWasTyped();
    void infoButtonOpensTheHelpPage();
};

// An empty alert means that the save is expected to go through. rowAfter is the field's text after
// a refused save, already trimmed. Plain literals fit the QString columns because QTestData stores
// a const char* as a QString.
void BankInfoEditorTest::checksStopAtTheFirstFailure_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QString>("rowAfter");

    const QString duplicate =
        Strings::text("ErrorDublicateItem").arg(Strings::text("BankCellTitle"));
    const auto empty = [](const char* title) {
        return Strings::text("ErrorEmptyItem").arg(Strings::text(title));
    };
    QTest::newRow("another stored bank's name")
        << int(Row::kBankNameRow) << "Credit Union of Oak" << duplicate << "Credit Union of Oak";
    // Names are compared with the presets too, not only with the banks the user has stored.
    QTest::newRow("a preset's name")
        << int(Row::kBankNameRow) << "UNION TRUST" << duplicate << "UNION TRUST";
    // The bank being edited must not count as its own duplicate. The padding of spaces and tabs is
    // cut, so the name is stored as "Oak Savings".
    QTest::newRow("its own name, padded")
        << int(Row::kBankNameRow) << " \tOak Savings\t " << QString() << "Oak Savings";
    // Trimming comes before the check for emptiness: two spaces, a tab and a space leave nothing,
    // and the empty-name message follows.
    QTest::newRow("name of spaces and a tab")
        << int(Row::kBankNameRow) << "  \t " << empty("BankCellTitle") << "";
    QTest::newRow("empty FI id") << int(Row::kFiIdRow) << " " << empty("FIIDCellTitle") << "";
    QTest::newRow("empty organisation")
        << int(Row::kFiOrgRow) << "\t" << empty("FIOrgCellTitle") << "";
    QTest::newRow("empty address") << int(Row::kFiUrlRow) << "" << empty("FIUrlCellTitle") << "";
    // The broker id is the one field of the five that may stay empty.
    QTest::newRow("empty broker id passes") << int(Row::kFiBrokerIdRow) << "  " << QString() << "";
}

// Changes a single field of a bank that is otherwise complete, so that an alert can only come from
// that field.
void BankInfoEditorTest::checksStopAtTheFirstFailure()
{
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QString, alert);
    QFETCH(QString, rowAfter);
    test::BankScreenFixture fixture;
    QVERIFY(fixture.isValid());
    BankInfoViewController* editor = openEditor(fixture, fixture.oakSavings);
    QVERIFY(editor);
    // Attached before the save, since a spy records only what is emitted after its creation.
    QSignalSpy answers(editor, &UIBaseViewController::itemSelected);
    type(editor, Row(row), typed);
    editor->saveButtonClick();

    // The accepted rows: no alert, one answer, and the editor has left the stack.
    if (alert.isEmpty()) {
        QCOMPARE(fixture.shell->alerts(), QStringList());
        QCOMPARE(answers.size(), 1);
        QVERIFY(fixture.stack->topViewController() != editor);
        const std::optional<OfxBankInfo> stored = fixture.reread(fixture.oakSavings);
        QVERIFY(stored);
        QCOMPARE(stored->bankName, QStringLiteral("Oak Savings"));
        // Only the broker id row changes this value, from BRK to empty; the padded name row must
        // leave it alone.
        QCOMPARE(stored->fiBrokerId, row == Row::kFiBrokerIdRow ? rowAfter : "BRK");
        return;
    }
    // One message, the first failure's; the editor stays and nothing is stored.
    QCOMPARE(fixture.shell->alerts(), QStringList{alert});
    QCOMPARE(answers.size(), 0);
    QCOMPARE(fixture.stack->topViewController(), editor);
    QCOMPARE(editor->rowText(Row(row)), rowAfter);
    // Read from the store and not from the editor, whose field already holds the refused text.
    QCOMPARE(fixture.reread(fixture.oakSavings)->bankName, QStringLiteral("Oak Savings"));
    // A field that ended up empty is also opened for typing, so the user can fill it at once.
    if (rowAfter.isEmpty())
        QVERIFY(editor->cell(Row(row))->textField()->isEditing());
}

// An address without a scheme gets https put in front. One typed with http is kept as it is,
// capitals included, but the user is warned, so the scheme has to be recognised in either case.
void BankInfoEditorTest::addressIsStored_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("warned");
    QTest::newRow("without scheme") << "ofx.example.org/ofx"
                                    << "https://ofx.example.org/ofx" << false;
    QTest::newRow("plain http, as typed") << "http://ofx.example.org/ofx"
                                          << "http://ofx.example.org/ofx" << true;
    QTest::newRow("plain http in capitals") << "HTTP://ofx.example.org/ofx"
                                            << "HTTP://ofx.example.org/ofx" << true;
    QTest::newRow("https") << "https://ofx.example.org/ofx"
                           << "https://ofx.example.org/ofx" << false;
}

void BankInfoEditorTest::addressIsStored()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, warned);
    test::BankScreenFixture fixture;
    QVERIFY(fixture.isValid());
    BankInfoViewController* editor = openEditor(fixture, fixture.creditUnion);
    QVERIFY(editor);
    QSignalSpy answers(editor, &UIBaseViewController::itemSelected);
    type(editor, Row::kFiUrlRow, typed);
    editor->saveButtonClick();

    QCOMPARE(fixture.reread(fixture.creditUnion)->fiUrl, stored);
    QCOMPARE(answers.size(), 1);
    // The answer must carry the address as stored, with the added scheme, and not as typed;
    // whoever opened the editor would otherwise hold a bank that differs from the store.
    QCOMPARE(answers.at(0).at(1).value<QVariant>().value<OfxBankInfo>().fiUrl, stored);
    // Unlike a failed check, the warning does not stop the save: the bank is stored, the answer
    // sent and the editor closed all the same.
    QCOMPARE(fixture.shell->alerts(),
             warned ? QStringList{Strings::text("DirectConnectInsecureAddressMessage")}
                    : QStringList());
    QVERIFY(fixture.stack->topViewController() != editor);
}

void BankInfoEditorTest::presetIsShownReadOnly()
{
    test::BankScreenFixture fixture;
    QVERIFY(fixture.isValid());
    BankInfoViewController* editor = openEditor(fixture, fixture.unionTrust);
    QVERIFY(editor);
    QVERIFY(editor->isReadOnly());
    test::saveScreenshot(fixture.stack, QStringLiteral("bank-editor-preset"));
    // Either way will do, a save button that was never made or one that is hidden.
    QVERIFY(editor->saveButton() == nullptr || editor->saveButton()->isHidden());
    QCOMPARE(editor->cancelButton()->text(), Strings::text("BackButtonTitle"));
    QCOMPARE(editor->rowText(Row::kFiUrlRow), fixture.unionTrust.fiUrl);
    for (UITextEditTableViewCell* cell : editor->cells()) {
        QVERIFY(cell->textField()->isReadOnly());
        // Being read-only is not enough: the field must also refuse to become the one being
        // edited.
        QVERIFY(!cell->textField()->becomeFirstResponder());
    }
    // Real key events and not the type() helper, because setting the text from code does not show
    // whether the field turns typing away.
    QTest::keyClicks(editor->cell(Row::kBankNameRow)->textField(), QStringLiteral("X"));
    QCOMPARE(editor->rowText(Row::kBankNameRow), QStringLiteral("UNION TRUST"));
    // Save does nothing even when asked directly.
    editor->saveButtonClick();
    QCOMPARE(fixture.stack->topViewController(), editor);
    // With nothing to discard, the cancel button serves as the way back, hence its other title.
    editor->cancelButton()->click();
    QVERIFY(fixture.stack->topViewController() != editor);
    QCOMPARE(fixture.reread(fixture.unionTrust)->bankName, QStringLiteral("UNION TRUST"));
}

// Changes one field to a valid value and empties another that may not be empty. Cancel has to skip
// the checks, so the empty FI id brings no alert, and neither change reaches the store.
void BankInfoEditorTest::cancelKeepsTheStoredBank()
{
    test::BankScreenFixture fixture;
    QVERIFY(fixture.isValid());
    BankInfoViewController* editor = openEditor(fixture, fixture.creditUnion);
    QVERIFY(editor);
    QCOMPARE(editor->cancelButton()->text(), Strings::text("CancelButtonTitle"));
    QSignalSpy answers(editor, &UIBaseViewController::itemSelected);
    type(editor, Row::kBankNameRow, QStringLiteral("Renamed"));
    type(editor, Row::kFiIdRow, QStringLiteral(""));
    editor->cancelButton()->click();

    QCOMPARE(answers.size(), 0);
    QCOMPARE(fixture.shell->alerts(), QStringList());
    QVERIFY(fixture.stack->topViewController() != editor);
    const std::optional<OfxBankInfo> stored = fixture.reread(fixture.creditUnion);
    QCOMPARE(stored->bankName, fixture.creditUnion.bankName);
    QCOMPARE(stored->fiId, fixture.creditUnion.fiId);
    // The analytics event belongs to a save; a cancelled edit sends none.
    QVERIFY(!fixture.analytics->events().size());
}

void BankInfoEditorTest::saveReportsTheFiveValues()
{
    test::BankScreenFixture fixture;
    QVERIFY(fixture.isValid());
    BankInfoViewController* editor = openEditor(fixture, std::nullopt);
    QVERIFY(editor);
    // The name and the broker id are typed with padding, to show that the event and the stored
    // bank both get the trimmed values.
    type(editor, Row::kBankNameRow, QStringLiteral("River Bank "));
    type(editor, Row::kFiIdRow, QStringLiteral("1234"));
    type(editor, Row::kFiOrgRow, QStringLiteral("RIVER"));
    type(editor, Row::kFiUrlRow, QStringLiteral("https://ofx.river.example"));
    type(editor, Row::kFiBrokerIdRow, QStringLiteral("\tbroker.example "));
    editor->saveButtonClick();

    const QList<AnalyticsEvent> events = fixture.analytics->events();
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().name, QStringLiteral("Add New OfxBank"));
    // The whole map is compared, so a missing, renamed or additional parameter fails the test.
    const AnalyticsParameters expected = {{"bankName", "River Bank"},
                                          {"fiId", "1234"},
                                          {"fiOrg", "RIVER"},
                                          {"fiUrl", "https://ofx.river.example"},
                                          {"fiBrokerId", "broker.example"}};
    QCOMPARE(events.first().parameters, expected);
    const QList<OfxBankInfo> own = fixture.banks->getUserBankInfoArray();
    // The two banks the user had before plus the new one, which comes last, at index 2.
    QCOMPARE(own.size(), 3);
    QCOMPARE(own.at(2).bankName, QStringLiteral("River Bank"));
    QCOMPARE(own.at(2).institutionId, -1);
    QCOMPARE(own.at(2).fiBrokerId, QStringLiteral("broker.example"));
}

void BankInfoEditorTest::aFailedStoreKeepsWhatWasTyped()
{
    test::BankScreenFixture fixture;
    QVERIFY(fixture.isValid());
    BankInfoViewController* editor = openEditor(fixture, fixture.oakSavings);
    QVERIFY(editor);
    // The trigger makes SQLite abort any UPDATE of the table. The typed name passes the editor's
    // checks, so the failure comes from the store alone. It is created after the editor was
    // opened.
    QVERIFY(fixture.profile->exec(
        QStringLiteral("CREATE TRIGGER refuseBankEdit BEFORE UPDATE ON `ofxBankInfo` "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    QSignalSpy answers(editor, &UIBaseViewController::itemSelected);
    type(editor, Row::kBankNameRow, QStringLiteral("Oak Savings and Loan"));
    editor->saveButtonClick();
    // Gives an error alert that was queued its turn before the counts are read.
    QCoreApplication::processEvents();

    QCOMPARE(answers.size(), 0);
    QCOMPARE(fixture.stack->topViewController(), editor);
    QCOMPARE(editor->rowText(Row::kBankNameRow), QStringLiteral("Oak Savings and Loan"));
    QCOMPARE(fixture.reread(fixture.oakSavings)->bankName, QStringLiteral("Oak Savings"));
    // Store failures arrive in errorAlerts(), apart from the alerts() that the checks of the
    // fields use.
    QCOMPARE(fixture.shell->errorAlerts().size(), 1);
}

void BankInfoEditorTest::infoButtonOpensTheHelpPage()
{
    test::BankScreenFixture fixture;
    QVERIFY(fixture.isValid());
    BankInfoViewController* editor = openEditor(fixture, fixture.creditUnion);
    QVERIFY(editor);
    // Lets the layout run first, so that the button has its place and is visible.
    QCoreApplication::processEvents();
    DirectConnectInfoButton* info = editor->infoButton();
    QVERIFY(info && info->isVisible());
    test::saveScreenshot(fixture.stack, QStringLiteral("bank-editor"));
    // In the bottom-right corner, also after the screen changed its size.
    fixture.stack->resize(400, 500);
    QCoreApplication::processEvents();
    // Both right edges come from QRect, which counts to the last pixel (x + width - 1), so the
    // ones cancel out and the difference is the true gap, at most 12 pixels. The same goes for the
    // bottom edges.
    QVERIFY(editor->rect().bottomRight().x() - info->geometry().right() <= 12);
    QVERIFY(editor->rect().bottomRight().y() - info->geometry().bottom() <= 12);
    info->click();
    QCOMPARE(fixture.openedPages.size(), 1);
    QCOMPARE(fixture.openedPages.first(), DirectConnectLinks::helpAddress());
    // Accepts http and https alike, since both schemes begin this way.
    QVERIFY(fixture.openedPages.first().scheme().startsWith(QLatin1String("http")));
}

QTEST_MAIN(BankInfoEditorTest)
#include "tst_bankinfoeditor.moc"
