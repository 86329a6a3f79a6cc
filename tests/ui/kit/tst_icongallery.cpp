/*
 * Drives the icon gallery inside a navigation stack and checks what it shows, what it answers and
 * which image files remain. init() sets up the documents, the recording hooks and the profile
 * database; a test then adds any custom icons, calls pushGallery() and acts on the gallery it
 * returns. Results come back along three paths: the itemSelected spy for a picked icon, the
 * recorded alert offers for delete questions, and the profile's image folder for stored files.
 * Tags link the parts: 101 to 140 are the program's icons, and custom ones follow from 141.
 */
#include "foundation/ShellHooks.h"
#include "foundation/Strings.h"
#include "model/UserAccount.h"
#include "schema/DatabaseProvider.h"
#include "support/Screenshots.h"
#include "support/TestDocuments.h"
#include "support/TestProfile.h"
#include "support/WaitForIdle.h"
#include "ui/kit/ImagePickerController.h"
#include "ui/kit/NavigationController.h"
#include "ui/kit/SelectImageViewController.h"
#include "ui/kit/UIBarButtonItem.h"
#include "ui/kit/UIBaseNavigationItem.h"
#include "ui/kit/UIBaseViewController.h"
#include "ui/kit/UIIconPickerViewController.h"
#include "ui/kit/UIImageButton.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <memory>

using namespace dorvask;

namespace {

QImage picture(const QSize& size, const QColor& colour = Qt::darkMagenta)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Writes through a database connection of its own, beside the provider. Without SQLITE_OPEN_CREATE
// a wrong path fails instead of making a new file, and the statement is skipped when opening
// fails.
bool execute(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    const bool done =
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
            SQLITE_OK &&
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // SQLite can hand back a handle even when opening fails, so it is closed on both paths;
    // closing a null handle does nothing.
    sqlite3_close(db);
    return done;
}

QList<int> tags(const QList<UIImageButton*>& buttons)
{
    QList<int> answer;
    for (UIImageButton* button : buttons)
        answer.append(button->tag());
    return answer;
}

QList<int> tagRange(int first, int count)
{
    QList<int> answer;
    for (int tag = first; tag < first + count; ++tag)
        answer.append(tag);
    return answer;
}

} // namespace

class IconGalleryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void profileFindsTheProgramsIconsByName();
    void gridHoldsTheProgramsIconsThenTheProfiles_data();
    void gridHoldsTheProgramsIconsThenTheProfiles();
    void clickOnAnIcon_data();
    void clickOnAnIcon();
    void editModeShowsBadgesOfCustomIconsAndHidesTheToolbar();
    void deleteRemovesTheIconOnlyOnYes_data();
    void deleteRemovesTheIconOnlyOnYes();
    void deleteQuestionWarnsWhenAnItemShowsTheIcon_data();
    void deleteQuestionWarnsWhenAnItemShowsTheIcon();
    void makerResultBecomesACustomIconAndEndsEditMode_data();
    void makerResultBecomesACustomIconAndEndsEditMode();

private:
    // The gallery pushed over an editor that takes its answer.
    SelectImageViewController* pushGallery();
    QStringList addCustomIcons(int count);
    [[nodiscard]] int customFileCount() const;

    std::unique_ptr<test::TestDocuments> m_documents;
    std::shared_ptr<RecordingShellHooks> m_hooks;
    std::shared_ptr<DatabaseProvider> m_provider;
    std::unique_ptr<test::ScopedOpenProfile> m_open;
    std::unique_ptr<NavigationController> m_stack;
    std::unique_ptr<QSignalSpy> m_answers;
};

void IconGalleryTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    QVERIFY(m_documents->isValid());
    m_hooks = std::make_shared<RecordingShellHooks>();
    // The recorder becomes current before any screen exists, so a delete question is kept in
    // offers() for the test to inspect and answer.
    ShellHooks::setCurrent(m_hooks);
    m_provider = DatabaseProvider::createForDatabase(UserAccount().primaryKey());
    QVERIFY(m_provider);
    m_open = std::make_unique<test::ScopedOpenProfile>(m_provider);
}

void IconGalleryTest::cleanup()
{
    // The spy goes before the gallery it watches, and the stack before the profile its screens
    // read from.
    m_answers.reset();
    m_stack.reset();
    ImagePickerController::setFileChooser({});
    m_open.reset();
    m_provider.reset();
    // Background work must finish while the recording hooks are still current and the documents
    // still exist; both go in the lines below.
    QVERIFY(test::waitForBackgroundIdle());
    ShellHooks::setCurrent(nullptr);
    m_documents.reset();
}

SelectImageViewController* IconGalleryTest::pushGallery()
{
    // The plain controller is the root, so there is a screen to return to when the gallery closes
    // after an answer.
    m_stack = std::make_unique<NavigationController>(new UIBaseViewController);
    m_stack->resize(320, 540);
    m_stack->show();
    auto* gallery = new SelectImageViewController;
    m_answers = std::make_unique<QSignalSpy>(gallery, &UIBaseViewController::itemSelected);
    m_stack->pushViewController(gallery, false);
    return gallery;
}

// Callers run this before pushGallery(), so the gallery finds the icons when it is built. The
// names come back without the .png ending, in the order the gallery uses for tags 141 and up.
QStringList IconGalleryTest::addCustomIcons(int count)
{
    for (int i = 0; i < count; ++i)
        (void)m_provider->addGuideImage(picture(QSize(60, 60)));
    return m_provider->getGuideImageNameArray();
}

int IconGalleryTest::customFileCount() const
{
    return int(QDir(m_provider->getGuideImagesPath()).entryList(QDir::Files).size());
}

void IconGalleryTest::profileFindsTheProgramsIconsByName()
{
    // What an account or category shows for its icon name.
    for (const QString& name : {QStringLiteral("101"), QStringLiteral("140")}) {
        const QImage picture = m_provider->getImageByName(name);
        QVERIFY2(!picture.isNull(), qPrintable(name));
        QCOMPARE(picture.size(), QSize(60, 60));
    }
    // 101 and 140 are the ends of the program's range, so 141 has no picture by that name. In the
    // gallery 141 is only a tag, the place of the first custom icon.
    QVERIFY(m_provider->getImageByName(QStringLiteral("141")).isNull());
}

void IconGalleryTest::gridHoldsTheProgramsIconsThenTheProfiles_data()
{
    QTest::addColumn<int>("custom");
    QTest::addColumn<int>("height");
    // Cells are 60 wide with gaps of 16, a step of 76, four to a row: 4 * 76 + 16 = 320. The
    // height is 16 + (n / 4 + 1) * 76 in whole numbers, so 40 icons give 11 rows, 852, while 44
    // and 45 both give 12 rows, 928. A full last row is thus followed by an empty one. The row
    // numbers in the names count from 0.
    QTest::newRow("none") << 0 << 852;
    QTest::newRow("four fill row 10") << 4 << 928;
    QTest::newRow("five reach row 11") << 5 << 928;
}

void IconGalleryTest::gridHoldsTheProgramsIconsThenTheProfiles()
{
    QFETCH(int, custom);
    QFETCH(int, height);
    const QStringList names = addCustomIcons(custom);
    SelectImageViewController* gallery = pushGallery();

    const QList<UIImageButton*> buttons = gallery->iconButtons();
    QCOMPARE(tags(buttons), tagRange(101, 40) + tagRange(141, custom));
    QCOMPARE(gallery->customImageNameArray(), names);
    QCOMPARE(gallery->contentSize(), QSize(320, height));
    QCOMPARE(buttons.at(0)->frame(), QRectF(16, 16, 60, 60));
    // Index 39 is row 9, column 3: x = 16 + 3 * 76 = 244 and y = 16 + 9 * 76 = 700.
    QCOMPARE(buttons.at(39)->frame(), QRectF(244, 700, 60, 60));
    if (custom > 0)
        QCOMPARE(buttons.at(40)->frame(), QRectF(16, 776, 60, 60));
    test::saveScreenshot(gallery->scrollView()->widget(),
                         QStringLiteral("icongallery-%1").arg(QTest::currentDataTag()));
    for (UIImageButton* button : buttons) {
        QVERIFY(!button->showBackground());
        QVERIFY(!button->image().isNull());
        QVERIFY(button->isDeleteButtonHidden());
    }
}

void IconGalleryTest::clickOnAnIcon_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<int>("tag");
    QTest::addColumn<bool>("answers");
    QTest::newRow("first program icon") << false << 101 << true;
    QTest::newRow("last program icon") << false << 140 << true;
    QTest::newRow("custom icon") << false << 141 << true;
    QTest::newRow("program icon in edit mode") << true << 101 << false;
}

void IconGalleryTest::clickOnAnIcon()
{
    QFETCH(bool, editing);
    QFETCH(int, tag);
    QFETCH(bool, answers);
    const QStringList names = addCustomIcons(1);
    SelectImageViewController* gallery = pushGallery();
    gallery->setEditing(editing, false);

    QTest::mouseClick(gallery->buttonWithTag(tag), Qt::LeftButton);

    // No row may raise a delete question, not even the one in edit mode, because its icon belongs
    // to the program.
    QVERIFY(m_hooks->offers().isEmpty());
    if (!answers) {
        QVERIFY(m_answers->isEmpty());
        QCOMPARE(m_stack->topViewController(), gallery);
        return;
    }
    QCOMPARE(m_answers->size(), 1);
    // A program icon answers with its tag as text. A custom icon answers with its stored name,
    // since its tag is only its place in the grid and shifts when an earlier icon is deleted.
    const QString expected = tag > 140 ? names.first() : QString::number(tag);
    QCOMPARE(m_answers->first().at(1).value<QVariant>().toString(), expected);
    QVERIFY(m_stack->topViewController() != gallery);
}

void IconGalleryTest::editModeShowsBadgesOfCustomIconsAndHidesTheToolbar()
{
    addCustomIcons(2);
    SelectImageViewController* gallery = pushGallery();
    QVERIFY(!m_stack->isToolbarHidden());

    gallery->editButtonClick();
    QVERIFY(gallery->isEditing());
    QVERIFY(m_stack->isToolbarHidden());
    // The tag alone tells the two kinds apart: up to 140 the badge stays hidden, from 141 it
    // shows.
    for (UIImageButton* button : gallery->iconButtons())
        QCOMPARE(button->isDeleteButtonHidden(), button->tag() <= 140);
    // In edit mode the right side of the navigation item holds the Done button, and the click
    // below must leave the mode through it.
    auto* done = qobject_cast<QAbstractButton*>(gallery->topNavigationItemView()->rightView());
    QVERIFY(done);
    QCOMPARE(done->text(), Strings::text("DoneButtonTitle"));

    done->click();
    QVERIFY(!gallery->isEditing());
    QVERIFY(!m_stack->isToolbarHidden());
    for (UIImageButton* button : gallery->iconButtons())
        QVERIFY(button->isDeleteButtonHidden());
}

void IconGalleryTest::deleteRemovesTheIconOnlyOnYes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    // The answer is a button index: 0 is the cancel button, No, and 1 is the first of the other
    // buttons, Yes.
    QTest::newRow("No") << 0 << false;
    QTest::newRow("Yes") << 1 << true;
}

void IconGalleryTest::deleteRemovesTheIconOnlyOnYes()
{
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    const QStringList names = addCustomIcons(2);
    SelectImageViewController* gallery = pushGallery();
    gallery->setEditing(true, false);
    // Copied now, because the button itself may be gone or moved once its icon is deleted.
    const QRectF firstCustomCell = gallery->buttonWithTag(141)->frame();

    QTest::mouseClick(gallery->buttonWithTag(141), Qt::LeftButton);
    QCOMPARE(m_hooks->offers().size(), 1);
    const AlertOffer offer = m_hooks->offers().first();
    QCOMPARE(offer.tag, 141);
    QCOMPARE(offer.cancelButtonTitle, Strings::text("NoButtonTitle"));
    QCOMPARE(offer.otherButtonTitles, QStringList{Strings::text("YesButtonTitle")});
    QVERIFY(m_hooks->answerOffer(0, answer));

    const QString firstFile = m_provider->getFullGuideImagePath(names.first() + ".png");
    QCOMPARE(QFileInfo::exists(firstFile), !deleted);
    // Whatever the answer, the other icon's file must stay, and a click in edit mode must not
    // count as picking an icon.
    QVERIFY(QFileInfo::exists(m_provider->getFullGuideImagePath(names.last() + ".png")));
    QVERIFY(m_answers->isEmpty());
    if (!deleted) {
        QCOMPARE(gallery->customImageNameArray(), names);
        return;
    }
    // The second icon moves up into the freed cell and takes the first custom tag.
    QCOMPARE(gallery->customImageNameArray(), QStringList{names.last()});
    QCOMPARE(tags(gallery->iconButtons()), tagRange(101, 41));
    QCOMPARE(gallery->buttonWithTag(141)->frame(), firstCustomCell);
    QVERIFY(!gallery->buttonWithTag(141)->isDeleteButtonHidden());
}

void IconGalleryTest::deleteQuestionWarnsWhenAnItemShowsTheIcon_data()
{
    QTest::addColumn<bool>("usedByCategory");
    QTest::addColumn<QString>("message");
    QTest::newRow("used by a category") << true << "DeleteUsedGuideImageMessage";
    QTest::newRow("unused") << false << "DeleteGuideImageMessage";
}

void IconGalleryTest::deleteQuestionWarnsWhenAnItemShowsTheIcon()
{
    QFETCH(bool, usedByCategory);
    QFETCH(QString, message);
    const QStringList names = addCustomIcons(1);
    // The category refers to the icon by its stored name, without .png. The row is written before
    // the gallery opens, so it is in place when the question is asked.
    if (usedByCategory)
        QVERIFY(execute(m_provider->databasePath(),
                        QStringLiteral("INSERT INTO category (primaryKey, name, imageName) "
                                       "VALUES ('c1', 'Food', '%1')")
                            .arg(names.first())));
    SelectImageViewController* gallery = pushGallery();
    gallery->setEditing(true, false);

    QTest::mouseClick(gallery->buttonWithTag(141), Qt::LeftButton);
    QCOMPARE(m_hooks->offers().size(), 1);
    QCOMPARE(m_hooks->offers().first().message, Strings::text(message.toLatin1().constData()));
    QVERIFY(m_hooks->offers().first().title.isEmpty());
}

void IconGalleryTest::makerResultBecomesACustomIconAndEndsEditMode_data()
{
    QTest::addColumn<bool>("select");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Select") << true;
}

void IconGalleryTest::makerResultBecomesACustomIconAndEndsEditMode()
{
    QFETCH(bool, select);
    SelectImageViewController* gallery = pushGallery();
    gallery->addItemClick();
    auto* maker = qobject_cast<UIIconPickerViewController*>(m_stack->topViewController());
    QVERIFY(maker);
    // Edit mode is switched on while the maker covers the gallery; otherwise the later check that
    // it is off would pass without proving anything.
    gallery->setEditing(true, false);
    // The picture is handed to the maker directly, so the test needs no file dialog.
    maker->imagePickerControllerDidFinishPickingImage(
        picture(UIIconPickerViewController::kImageFrame.size()));

    if (select)
        maker->selectItem()->button()->click();
    else
        maker->cancelItem()->button()->click();

    QCOMPARE(m_stack->topViewController(), gallery);
    QVERIFY(!gallery->isEditing());
    QVERIFY(!m_stack->isToolbarHidden());
    QVERIFY(m_answers->isEmpty());
    QCOMPARE(customFileCount(), select ? 1 : 0);
    // The gallery stayed in the stack beneath the maker, so a count of 41 shows that it brought
    // its grid up to date after Select.
    QCOMPARE(gallery->iconButtons().size(), select ? 41 : 40);
    if (select) {
        const QString name = gallery->customImageNameArray().value(0);
        const QImage stored(m_provider->getFullGuideImagePath(name + ".png"));
        QCOMPARE(stored.size(), QSize(320, 320));
    }
}

QTEST_MAIN(IconGalleryTest)
#include "tst_icongallery.moc"
