/*
 * Runs the transaction editor through adding, removing, viewing, mailing and saving attachments.
 * The outside world is replaced through static setters: a recording presenter in init(), and a
 * file chooser, mail composer or document opener in the tests that need one; cleanup() takes them
 * all back. Viewer tests go through openPreview(), which clicks a thumbnail, shows the recorded
 * screen and waits for the action sheet, whose actions are then triggered by their translated
 * text. Removing an attachment moves it from the editor's picture or sound list to deleteArray(),
 * and the tests check both sides. Source files live in a temporary folder made anew for each row.
 */
#include "TransactionEditorFixture.h"
#include "foundation/DocumentsFolder.h"
#include "foundation/Strings.h"
#include "model/AudioAttachment.h"
#include "model/ImageAttachment.h"
#include "platform/MailComposer.h"
#include "ui/kit/ImagePickerController.h"
#include "ui/kit/ModalPresenter.h"
#include "ui/transactions/AttachmentMenu.h"
#include "ui/transactions/AttachmentPreviewController.h"
#include "ui/transactions/AttachmentsCell.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace dorvask;

namespace {

// Keeps every mail it is given and answers at once.
class FakeMailComposer final : public MailComposer
{
public:
    bool canSendMail() const override { return canSend; }
    void send(const MailMessage& message, QObject*, Finished finished) override
    {
        messages.append(message);
        // The callback may be empty, so it is tested first. The message is already stored by then,
        // and since the answer comes before send() returns, a test can check the result right
        // after triggering the action.
        if (finished)
            finished(MailResult{MailResult::Status::Sent, {}, {}});
    }

    // Set to false for the case in which mail isn't set up; messages then has to stay empty.
    bool canSend = true;
    QList<MailMessage> messages;
};

// One flat colour lets a single pixel tell pictures apart, and unequal sides let a size check
// notice a swapped width and height.
QImage picture(const QColor& colour)
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// True only if the file opened and took every byte. An existing file is overwritten, and the QFile
// closes on return, so the content can be read straight away.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A document attachment as a synchronised or imported transaction brings it: the file and its
// small preview beside it.
std::shared_ptr<ImageAttachment> documentIn(const QString& folder)
{
    const QString path = folder + QStringLiteral("/2024-03-05 10.00.00.pdf");
    // Both files have to be there, or the caller gets null and stops at its QVERIFY. The preview
    // is red, which is how a test recognises it later, and naming the format keeps the save
    // independent of the path's ending.
    if (!writeFile(path, QByteArrayLiteral("%PDF-1.4 a document")) ||
        !picture(Qt::red).save(BaseModelObject::attachmentPreviewPath(path), "PNG"))
        return nullptr;
    auto document = std::make_shared<ImageAttachment>();
    document->setPath(path);
    document->setDate(test::day(2024, 3, 5));
    return document;
}

// Finds an entry by its translated text, as the user would. It gives null when the sheet lacks the
// entry, and callers trigger the result directly, so ask only for entries the sheet is expected to
// offer.
QAction* sheetAction(QMenu* sheet, const char* key)
{
    for (QAction* action : sheet->actions()) {
        if (action->text() == Strings::text(key))
            return action;
    }
    return nullptr;
}

} // namespace

// QtTest pairs each X_data slot with X: the first fills a table and the second runs once per row,
// with init() and cleanup() around each of those runs.
class TransactionEditorAttachmentsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void twoPicturesPickedAndTheFirstRemoved();
    void thumbnailDeletePastTheListIsIgnored_data();
    void thumbnailDeletePastTheListIsIgnored();
    void sectionsFollowTheLists_data();
    void sectionsFollowTheLists();
    void playerDeleteKeepsTheNoteForTheSave();
    void textButtonOpensTheMemoSection();

    void actionSheetOffersWhatTheItemAllows_data();
    void actionSheetOffersWhatTheItemAllows();
    void mailGoesToTheComposerOrSaysWhyNot_data();
    void mailGoesToTheComposerOrSaysWhyNot();
    void saveToAlbumWritesAFreeNameOrTellsTheFailure_data();
    void saveToAlbumWritesAFreeNameOrTellsTheFailure();
    void documentShowsItsPreviewAndOpensOutside();

private:
    // Opens the viewer on the editor's pictures at `index` and brings up its action sheet.
    AttachmentPreviewController* openPreview(TransactionViewModalController* editor, int index);
    // True only when the editor then holds exactly `count` notes, so it suits an editor that
    // starts without any.
    bool addSounds(TransactionViewModalController* editor, int count);

    // Also held by ModalPresenter while a test runs. openPreview() looks here for the screen the
    // editor presented.
    std::shared_ptr<RecordingModalPresenter> m_presenter;
    // Holds the files the tests hand to the editor. Resetting it deletes the folder with its
    // contents.
    std::unique_ptr<QTemporaryDir> m_files;
};

void TransactionEditorAttachmentsTest::init()
{
    m_presenter = std::make_shared<RecordingModalPresenter>();
    ModalPresenter::setCurrent(m_presenter);
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
}

// Runs after failed tests too, once the test's locals are gone. The chooser and opener set by
// tests hold references to such locals, so leaving them installed would let a later call write
// into dead variables. These settings hold for the whole process, and each would otherwise carry
// over into the next test.
void TransactionEditorAttachmentsTest::cleanup()
{
    test::TransactionEditorFixture::closeAlerts();
    ImagePickerController::setFileChooser({});
    MailComposer::setCurrent(nullptr);
    AttachmentPreviewController::setDocumentOpener({});
    ModalPresenter::setCurrent(nullptr);
    m_presenter.reset();
    m_files.reset();
}

AttachmentPreviewController*
TransactionEditorAttachmentsTest::openPreview(TransactionViewModalController* editor, int index)
{
    // No cell is passed; the index alone picks the picture.
    editor->attachmentsCellItemClicked(nullptr, index);
    AttachmentPreviewController* preview = editor->previewController();
    // A refused index leaves no viewer, and an editor that presented nothing leaves no screen.
    // Both come back as null, so constLast() below never meets an empty list.
    if (!preview || m_presenter->presentedScreens().isEmpty())
        return nullptr;
    // The presenter has only recorded the screen, so it is shown by hand.
    m_presenter->presentedScreens().constLast()->show();
    // This brings up the sheet and saves nothing yet. The sheet may come later, so the wait ends
    // as soon as it exists and gives null after a minute.
    preview->saveImageClick();
    return QTest::qWaitFor([preview] { return preview->actionSheet() != nullptr; }, 60000)
               ? preview
               : nullptr;
}

bool TransactionEditorAttachmentsTest::addSounds(TransactionViewModalController* editor, int count)
{
    // Numbered names, sound0.caf, sound1.caf and so on, keep the notes from overwriting each
    // other. Each path goes to the editor through the recorder's own callback, with no recorder
    // behind it.
    for (int i = 0; i < count; ++i) {
        const QString path = m_files->filePath(QStringLiteral("sound%1.caf").arg(i));
        if (!writeFile(path, QByteArrayLiteral("caff recorded")))
            return false;
        editor->audioAttachmentRecorderViewController(nullptr, path);
    }
    return editor->soundArray().size() == count;
}

void TransactionEditorAttachmentsTest::twoPicturesPickedAndTheFirstRemoved()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    TransactionViewModalController* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    QVERIFY(editor);

    QStringList files;
    for (const QColor& colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        // colour.name() gives "#ff0000"; dropping the first character leaves "ff0000.png" for red
        // and "0000ff.png" for blue.
        files << m_files->filePath(colour.name().mid(1) + QStringLiteral(".png"));
        QVERIFY(picture(colour).save(files.constLast(), "PNG"));
    }
    // The chooser takes paths from this copy, one for each call, so it can serve exactly two
    // picks.
    QStringList offered = files;
    ImagePickerController::setFileChooser(
        [&offered](ImagePickerController::SourceType, QWidget*, ImagePickerController::Done done) {
            done(offered.takeFirst());
        });
    // The chooser answers inside the call, so both pictures are in the list when the second click
    // returns.
    editor->attachmentMenuItemClicked(nullptr, AttachmentMenu::kPictureTag);
    editor->attachmentMenuItemClicked(nullptr, AttachmentMenu::kPictureTag);
    QCOMPARE(editor->imageArray().size(), 2);
    // Nothing of the transaction's own store is touched before Save.
    for (const auto& image : editor->imageArray())
        QVERIFY(image->path().contains(QLatin1String("tmpData")));

    // Kept before the removal, so that the checks below can compare the very same objects and not
    // just equal ones.
    const auto first = editor->imageArray().constFirst();
    const auto second = editor->imageArray().constLast();
    auto* cell = qobject_cast<AttachmentsCell*>(f.rowNamed(QStringLiteral("ImagesSectionTitle")));
    QVERIFY(cell);
    // The cell is passed along so that its thumbnails can be checked as well: it drops to one item
    // together with the editor's list.
    editor->attachmentsCellDeleteItemClicked(cell, 0);

    QCOMPARE(editor->imageArray(), TransactionViewModalController::ImageList{second});
    // The removed picture isn't lost; it waits in deleteArray().
    QCOMPARE(editor->deleteArray().size(), 1);
    QCOMPARE(editor->deleteArray().constFirst().get(), first.get());
    QCOMPARE(cell->items().size(), 1);
}

// The test adds two pictures, so the valid indexes are 0 and 1; 2 is the first one past the end.
void TransactionEditorAttachmentsTest::thumbnailDeletePastTheListIsIgnored_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("just past the end") << 2;
    QTest::newRow("negative") << -1;
}

void TransactionEditorAttachmentsTest::thumbnailDeletePastTheListIsIgnored()
{
    QFETCH(int, index);
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    TransactionViewModalController* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    QVERIFY(editor);
    QVERIFY(editor->addImage(picture(Qt::red)));
    QVERIFY(editor->addImage(picture(Qt::green)));
    const auto before = editor->imageArray();

    // The same bad index goes to both delete and open. Neither may change the list, queue a
    // deletion or bring up a viewer.
    editor->attachmentsCellDeleteItemClicked(nullptr, index);
    editor->attachmentsCellItemClicked(nullptr, index);

    QCOMPARE(editor->imageArray(), before);
    QVERIFY(editor->deleteArray().isEmpty());
    QVERIFY(!editor->previewController());
}

void TransactionEditorAttachmentsTest::sectionsFollowTheLists_data()
{
    QTest::addColumn<bool>("planned");
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("sounds");
    // A section number of -1 means the section isn't shown.
    QTest::addColumn<int>("imagesSection");
    QTest::addColumn<int>("soundsSection");
    QTest::addColumn<int>("sections");

    // Sections 0 to 2 are there in every row. Pictures and voice notes each add one when they have
    // items, pictures first, so one picture and two notes give sections 3 and 4, five in all.
    QTest::newRow("nothing attached") << false << 0 << 0 << -1 << -1 << 3;
    QTest::newRow("voice notes alone are section 3") << false << 0 << 2 << -1 << 3 << 4;
    QTest::newRow("pictures alone") << false << 1 << 0 << 3 << -1 << 4;
    QTest::newRow("voice notes move beside pictures") << false << 1 << 2 << 3 << 4 << 5;
    // The attachments are in the editor's lists here as well; only their sections are left out.
    QTest::newRow("a planned series shows none") << true << 1 << 1 << -1 << -1 << 3;
}

void TransactionEditorAttachmentsTest::sectionsFollowTheLists()
{
    QFETCH(bool, planned);
    QFETCH(int, pictures);
    QFETCH(int, sounds);
    QFETCH(int, imagesSection);
    QFETCH(int, soundsSection);
    QFETCH(int, sections);

    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    TransactionViewModalController* editor =
        planned ? f.openEdit(f.plan) : f.openNew(test::day(2024, 3, 5), f.cash);
    QVERIFY(editor);
    for (int i = 0; i < pictures; ++i)
        QVERIFY(editor->addImage(picture(Qt::red)));
    // With a count of 0 nothing is added and the helper still returns true, as the new editor has
    // no notes.
    QVERIFY(addSounds(editor, sounds));

    QCOMPARE(editor->imagesSection(), imagesSection);
    QCOMPARE(editor->soundsSection(), soundsSection);
    QCOMPARE(editor->numberOfSectionsInTableView(f.table()), sections);
    // Each voice note has a row of its own.
    if (soundsSection >= 0)
        QCOMPARE(editor->numberOfRowsInSection(f.table(), soundsSection), sounds);
}

void TransactionEditorAttachmentsTest::playerDeleteKeepsTheNoteForTheSave()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    TransactionViewModalController* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    QVERIFY(editor);
    QVERIFY(addSounds(editor, 2));
    const auto first = editor->soundArray().constFirst();
    const auto second = editor->soundArray().constLast();

    // The player gets back the notes that are left, which has to be the same list the editor now
    // holds.
    const auto remaining = editor->audioAttachmentPlayerViewController(nullptr, first);

    QCOMPARE(remaining, TransactionViewModalController::SoundList{second});
    QCOMPARE(editor->soundArray(), remaining);
    QCOMPARE(editor->deleteArray().size(), 1);
    QCOMPARE(editor->deleteArray().constFirst().get(), first.get());
    // One note remains and there are no pictures, so the sound section stays at 3.
    QCOMPARE(editor->soundsSection(), 3);
}

void TransactionEditorAttachmentsTest::textButtonOpensTheMemoSection()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    TransactionViewModalController* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    QVERIFY(editor);
    // Closed explicitly, so the test doesn't depend on the state in which the editor opens. The
    // memo row then has no path, which proves that the button opened the section.
    editor->setMoreSectionOpen(false);
    QVERIFY(!f.rowPath(QStringLiteral("DescriptionCellTitle")));

    editor->attachmentMenuItemClicked(nullptr, AttachmentMenu::kTextTag);

    QVERIFY(editor->isMoreSectionOpen());
    QVERIFY(f.rowPath(QStringLiteral("DescriptionCellTitle")));
}

void TransactionEditorAttachmentsTest::actionSheetOffersWhatTheItemAllows_data()
{
    // QtTest calls a _data function before init(), so a table may use only what works without the
    // presenter and the temporary folder.
    QTest::addColumn<bool>("document");
    QTest::addColumn<QStringList>("buttons");

    QTest::newRow("picture") << false
                             << QStringList{Strings::text("SendByEmail"),
                                            Strings::text("SaveImageTitle"),
                                            Strings::text("CancelButtonTitle")};
    QTest::newRow("document is only mailed")
        << true << QStringList{Strings::text("SendByEmail"), Strings::text("CancelButtonTitle")};
}

void TransactionEditorAttachmentsTest::actionSheetOffersWhatTheItemAllows()
{
    QFETCH(bool, document);
    QFETCH(QStringList, buttons);

    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    TransactionViewModalController* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    QVERIFY(editor);
    QVERIFY(editor->addImage(picture(Qt::red)));
    if (document) {
        // The picture stays in front and the document follows, which puts the document at index 1
        // and the picture at 0.
        const auto pdf = documentIn(m_files->path());
        QVERIFY(pdf);
        editor->setImageArray({editor->imageArray().constFirst(), pdf});
    }

    AttachmentPreviewController* preview = openPreview(editor, document ? 1 : 0);
    QVERIFY(preview);
    // The viewer pages through the whole list: two items with the document, one with the picture
    // alone.
    QCOMPARE(preview->numberOfPreviewItems(), 2 - int(!document));
    QCOMPARE(preview->actionSheetButtonTitles(), buttons);

    // Cancel does nothing but close the sheet.
    sheetAction(preview->actionSheet(), "CancelButtonTitle")->trigger();
    // The sheet may go away a little after the click, hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!preview->actionSheet(), 60000);
    QVERIFY(test::TransactionEditorFixture::alerts().isEmpty());
}

void TransactionEditorAttachmentsTest::mailGoesToTheComposerOrSaysWhyNot_data()
{
    // "fake" takes mail, "cannot" is the same composer refusing to send, and "desktop" is the real
    // one without a program to start. `mails` counts what the fake received and `emlFiles` what
    // was written to the documents folder.
    QTest::addColumn<QString>("composer");
    QTest::addColumn<bool>("document");
    QTest::addColumn<QStringList>("alerts");
    QTest::addColumn<int>("mails");
    QTest::addColumn<int>("emlFiles");

    // Alerts are compared as title, message and button joined by bars. This one has no title, so
    // its text begins with a bar.
    const QString notConfigured =
        QStringLiteral("|%1|OK").arg(Strings::text("EmailNotConfiguredMessage"));
    QTest::newRow("mail program takes a picture")
        << QStringLiteral("fake") << false << QStringList() << 1 << 0;
    QTest::newRow("mail program takes a document")
        << QStringLiteral("fake") << true << QStringList() << 1 << 0;
    QTest::newRow("cannot send") << QStringLiteral("cannot") << false << QStringList{notConfigured}
                                 << 0 << 0;
    QTest::newRow("no mail program: saved as .eml, told where")
        << QStringLiteral("desktop") << false << QStringList() << 0 << 1;
}

void TransactionEditorAttachmentsTest::mailGoesToTheComposerOrSaysWhyNot()
{
    QFETCH(QString, composer);
    QFETCH(bool, document);
    QFETCH(QStringList, alerts);
    QFETCH(int, mails);
    QFETCH(int, emlFiles);

    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    // Made in the desktop case too, where its list has to stay empty.
    auto fake = std::make_shared<FakeMailComposer>();
    fake->canSend = composer != QLatin1String("cannot");
    // The path names a file that doesn't exist in the temporary folder, so no mail program can
    // start and the mail is written to disk.
    if (composer == QLatin1String("desktop"))
        MailComposer::setCurrent(std::make_shared<DesktopMailComposer>(
            m_files->filePath(QStringLiteral("no-such-mail-program"))));
    else
        MailComposer::setCurrent(fake);

    TransactionViewModalController* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    QVERIFY(editor);
    if (document) {
        const auto pdf = documentIn(m_files->path());
        QVERIFY(pdf);
        editor->setImageArray({pdf});
    } else {
        QVERIFY(editor->addImage(picture(Qt::red)));
    }
    const auto item = editor->imageArray().constFirst();

    AttachmentPreviewController* preview = openPreview(editor, 0);
    QVERIFY(preview);
    // The action runs to its end within trigger(), so the results are read without waiting.
    sheetAction(preview->actionSheet(), "SendByEmail")->trigger();

    // The count has to match exactly, so this relies on a documents folder that holds no .eml
    // files when the test begins.
    const QStringList eml =
        QDir(DocumentsFolder::path()).entryList({QStringLiteral("*.eml")}, QDir::Files);
    QCOMPARE(eml.size(), emlFiles);
    // A saved mail says where it lies.
    if (emlFiles > 0)
        alerts.append(QStringLiteral("|%1|%2").arg(
            Strings::text("MailSavedMessage")
                .arg(QDir(DocumentsFolder::path()).filePath(eml.constFirst())),
            Strings::text("OkButtonTitle")));
    QCOMPARE(test::TransactionEditorFixture::alertTexts(), alerts);
    QCOMPARE(fake->messages.size(), mails);
    if (mails > 0) {
        // The mail has to carry the attachment's own file: its name without the folder, its type,
        // and the bytes now on disk.
        QFile file(item->path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const MailAttachment sent{QFileInfo(item->path()).fileName(), item->mimeType(),
                                  file.readAll()};
        QCOMPARE(fake->messages.constFirst().attachments, QList<MailAttachment>{sent});
    }
}

void TransactionEditorAttachmentsTest::saveToAlbumWritesAFreeNameOrTellsTheFailure_data()
{
    QTest::addColumn<bool>("picturesFolderBlocked");
    // Holds a key for Strings, not the text itself; the test translates it when it compares.
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("written");

    QTest::newRow("saved twice under two names")
        << false << QStringLiteral("ResultNoErrorTitle") << 2;
    QTest::newRow("no Pictures folder can be made")
        << true << QStringLiteral("ResultErrorTitle") << 0;
}

void TransactionEditorAttachmentsTest::saveToAlbumWritesAFreeNameOrTellsTheFailure()
{
    QFETCH(bool, picturesFolderBlocked);
    QFETCH(QString, title);
    QFETCH(int, written);

    // The user's Pictures folder follows HOME once no XDG setting names another.
    const QByteArray home = qgetenv("HOME");
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    // Runs on every way out, also when a failed QVERIFY returns early, so later tests get the real
    // environment back. A null value means the variable wasn't set, and it is then removed again,
    // not left set to an empty string.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        if (configHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
    });
    QTemporaryDir newHome;
    QVERIFY(newHome.isValid());
    qputenv("HOME", QFile::encodeName(newHome.path()));
    // No such folder exists in the new home, so there is no file in it that could send Pictures
    // elsewhere.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(newHome.filePath(QStringLiteral(".config"))));
    const QString pictures = newHome.filePath(QStringLiteral("Pictures"));
    // A plain file with that name stops the folder from being made, even for a user whom
    // permissions wouldn't hold back.
    if (picturesFolderBlocked)
        QVERIFY(writeFile(pictures, "a file where the folder would be"));

    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    TransactionViewModalController* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    QVERIFY(editor);
    QVERIFY(editor->addImage(picture(Qt::red)));
    // Taken from the stored attachment and not from the 40 by 30 source, so the check holds even
    // if adding a picture changes its size.
    const QSize size = editor->imageArray().constFirst()->image().size();

    // The first round opens the viewer, and openPreview() has already asked for the sheet. The
    // second finds the viewer open and has to ask again. Looking for a sheet first keeps the first
    // round from asking twice.
    for (int i = 0; i < 2; ++i) {
        AttachmentPreviewController* preview =
            editor->previewController() ? editor->previewController() : openPreview(editor, 0);
        QVERIFY(preview);
        if (!preview->actionSheet())
            preview->saveImageClick();
        QTRY_VERIFY_WITH_TIMEOUT(preview->actionSheet(), 60000);
        sheetAction(preview->actionSheet(), "SaveImageTitle")->trigger();
        QCOMPARE(test::TransactionEditorFixture::alertTexts(),
                 QStringList{QStringLiteral("%1||%2").arg(
                     Strings::text(title.toLatin1().constData()), Strings::text("OkButtonTitle"))});
        // Each round expects exactly one alert, so it is answered before the next begins; left
        // open, it would be counted again.
        QVERIFY(test::TransactionEditorFixture::answerAlert(Strings::text("OkButtonTitle")));
    }

    // Two files prove that the second save didn't overwrite the first. When a plain file stands in
    // the folder's place, the listing is empty and gives 0.
    const QStringList files = QDir(pictures).entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(files.size(), written);
    for (const QString& name : files)
        QCOMPARE(QImageReader(QDir(pictures).filePath(name)).size(), size);
}

void TransactionEditorAttachmentsTest::documentShowsItsPreviewAndOpensOutside()
{
    test::TransactionEditorFixture f;
    QVERIFY(f.isValid());
    TransactionViewModalController* editor = f.openNew(test::day(2024, 3, 5), f.cash);
    QVERIFY(editor);
    QVERIFY(editor->addImage(picture(Qt::blue)));
    // The document's preview is red and the picture added before it is blue, so the colour tells
    // which of the two is on screen.
    const auto pdf = documentIn(m_files->path());
    QVERIFY(pdf);
    editor->setImageArray({editor->imageArray().constFirst(), pdf});
    QList<QUrl> opened;
    // Returning true reports the document as opened; nothing is really started.
    AttachmentPreviewController::setDocumentOpener([&opened](const QUrl& url) {
        opened << url;
        return true;
    });

    AttachmentPreviewController* preview = openPreview(editor, 0);
    QVERIFY(preview);
    // isHidden() asks whether the button itself was hidden, whatever the state of the windows
    // around it. A picture offers no way to open it outside, and the direct call refuses as well.
    QVERIFY(preview->openDocumentButton()->isHidden());
    QVERIFY(!preview->openDocument());

    preview->showNextItem();
    // The viewer shows the small picture written beside the document, recognised by its red.
    QCOMPARE(preview->currentPicture().pixelColor(0, 0), QColor(Qt::red));
    QVERIFY(!preview->openDocumentButton()->isHidden());
    preview->openDocumentButton()->click();
    // The document itself is opened, not its preview. The list holds one entry, so the refused
    // call on the picture never reached the opener.
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(pdf->path())});
}

QTEST_MAIN(TransactionEditorAttachmentsTest)
#include "tst_transactioneditor_attachments.moc"
