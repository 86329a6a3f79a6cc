/*
 * Checks that a camera dialog gives its caller exactly one answer, a picture or nothing, however
 * it ends. Pictures are fed in by calling the dialog's imageCaptured directly, so no real camera
 * is needed. The answer callback appends to a list, which exposes a missing or doubled answer, and
 * the tests wait for the dialog to delete itself before they count. The last case goes through the
 * shared image picker, where the picture arrives as the path of a file.
 */
#include "foundation/Log.h"
#include "support/TestDocuments.h"
#include "ui/kit/CameraCaptureDialog.h"
#include "ui/kit/ImagePickerController.h"

#include <QCameraDevice>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

using namespace dorvask;

namespace {

// The format is fixed because the tests compare whole images for equality.
QImage picture()
{
    QImage image(QSize(64, 48), QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace

class CameraCaptureTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyWayOutWithoutAPictureAnswersNothingOnce_data();
    void everyWayOutWithoutAPictureAnswersNothingOnce();
    void capturedPictureIsAnsweredOnceAndClosesTheDialog();
    void cameraSourceHandsTheCapturedPictureOverAsAFile();

private:
    // Opens a dialog over the window whose answers land in m_answers.
    CameraCaptureDialog* openDialog();

    std::unique_ptr<test::TestDocuments> m_documents;
    std::unique_ptr<QWidget> m_window;
    QList<std::optional<QImage>> m_answers;
};

void CameraCaptureTest::init()
{
    m_documents = std::make_unique<test::TestDocuments>();
    m_window = std::make_unique<QWidget>();
    m_window->resize(320, 480);
    m_window->show();
    m_answers.clear();
}

// The window goes first and takes any dialog still open with it, while the documents are still in
// place. The file chooser is static and would otherwise carry over into the next test.
void CameraCaptureTest::cleanup()
{
    m_window.reset();
    ImagePickerController::setFileChooser({});
    m_documents.reset();
}

// The dialog is a child of the window and also deletes itself once it is done, so callers keep it
// in a QPointer and not in a plain pointer.
CameraCaptureDialog* CameraCaptureTest::openDialog()
{
    auto* dialog = new CameraCaptureDialog(
        [this](std::optional<QImage> image) { m_answers.append(std::move(image)); },
        m_window.get());
    dialog->open();
    return dialog;
}

void CameraCaptureTest::everyWayOutWithoutAPictureAnswersNothingOnce_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("no camera device") << QStringLiteral("no camera");
    QTest::newRow("Cancel button") << QStringLiteral("cancel");
    QTest::newRow("Escape key") << QStringLiteral("escape");
    QTest::newRow("window closed") << QStringLiteral("close");
    QTest::newRow("empty picture from the camera") << QStringLiteral("empty picture");
    QTest::newRow("parent window destroyed") << QStringLiteral("parent gone");
}

void CameraCaptureTest::everyWayOutWithoutAPictureAnswersNothingOnce()
{
    QFETCH(QString, way);
    // Started before the dialog opens so that no message is missed.
    ScopedLogCapture log;
    QPointer<CameraCaptureDialog> dialog = openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY(!dialog->captureButton()->isEnabled());

    if (way == QLatin1String("no camera")) {
        dialog->setCamera(QCameraDevice());
        // Answered from the event loop, never inside the call.
        QVERIFY(m_answers.isEmpty());
    } else if (way == QLatin1String("cancel")) {
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    } else if (way == QLatin1String("escape")) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else if (way == QLatin1String("close")) {
        dialog->close();
    } else if (way == QLatin1String("empty picture")) {
        // A null image stands for a failed capture and has to be answered like a cancel, not
        // passed on as a picture.
        dialog->imageCaptured(1, QImage());
    } else if (way == QLatin1String("parent gone")) {
        // Deletes the dialog along with its parent, without a close or a button. The caller must
        // still get its one empty answer.
        m_window.reset();
    }

    // Runs the event loop until the dialog is gone; 60 seconds is only the upper limit. Counting
    // earlier could miss a second answer.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 60000);
    QCOMPARE(m_answers.size(), 1);
    QCOMPARE(m_answers.first(), std::optional<QImage>());
    // A missing camera and a failed picture must leave a trace in the log. The ways the user
    // chooses are not checked for one.
    if (way == QLatin1String("no camera") || way == QLatin1String("empty picture"))
        QVERIFY(!log.messages().isEmpty());
}

void CameraCaptureTest::capturedPictureIsAnsweredOnceAndClosesTheDialog()
{
    QPointer<CameraCaptureDialog> dialog = openDialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));

    dialog->imageCaptured(7, picture());
    // The dialog hides at once but still exists until the event loop runs, so the calls below
    // reach a live object that has already answered.
    QVERIFY(!dialog->isVisible());
    // A late picture, a click and a close must not answer a second time.
    dialog->imageCaptured(8, QImage());
    dialog->cancelButton()->click();
    dialog->close();

    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 60000);
    QCOMPARE(m_answers.size(), 1);
    QVERIFY(m_answers.first().has_value());
    QCOMPARE(*m_answers.first(), picture());
}

void CameraCaptureTest::cameraSourceHandsTheCapturedPictureOverAsAFile()
{
    // The picker is shared by the whole process, so a source set here stays set for whoever uses
    // it next.
    ImagePickerController& picker = ImagePickerController::shared();
    picker.setSourceType(ImagePickerController::SourceType::Camera);
    QList<std::optional<QImage>> answers;
    picker.pickImage(m_window.get(), [&answers](std::optional<QString> path) {
        // The file is read while the answer is taken, as the icon maker does.
        answers.append(path ? ImagePickerController::readPicture(*path) : std::nullopt);
    });
    // Put back right after the call, before a failed check could leave the test early. The running
    // pick must keep the source it was started with.
    picker.setSourceType(ImagePickerController::SourceType::PhotoLibrary);

    // Whether or not this machine has a camera, the picture arrives before the camera's own
    // answer could.
    QPointer<CameraCaptureDialog> dialog = m_window->findChild<CameraCaptureDialog*>();
    QVERIFY(dialog);
    dialog->imageCaptured(1, picture());

    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 60000);
    QCOMPARE(answers.size(), 1);
    QVERIFY(answers.first().has_value());
    // The picture has been through a file and may be read back in another pixel format, so it is
    // converted before the exact comparison.
    QCOMPARE(answers.first()->convertToFormat(QImage::Format_ARGB32), picture());
}

QTEST_MAIN(CameraCaptureTest)
#include "tst_cameracapture.moc"
