/*
 * Drives one camera capture from opening the window to a single answer. setCamera() joins camera,
 * image capture and video widget in one capture session, then capture() requests a picture that
 * comes back through imageCaptured(). Success, failure and closing all meet in answer(), which
 * empties m_done, so an empty m_done marks a dialog that is finished. The other methods test it
 * before starting anything new.
 */
#include "ui/kit/CameraCaptureDialog.h"

#include "foundation/Log.h"
#include "foundation/Strings.h"

#include <QCamera>
#include <QHBoxLayout>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <utility>

namespace dorvask {

CameraCaptureDialog::CameraCaptureDialog(Done done, QWidget* parent)
    : QDialog(parent)
    , m_done(std::move(done))
    , m_session(std::make_unique<QMediaCaptureSession>())
{
    // The dialog deletes itself on closing, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Strings::text("CameraSourceTitle"));

    m_videoWidget = new QVideoWidget(this);
    m_videoWidget->setMinimumSize(320, 240);
    m_captureButton = new QPushButton(Strings::text("CaptureButtonTitle"), this);
    m_captureButton->setDefault(true);
    m_cancelButton = new QPushButton(Strings::text("CancelButtonTitle"), this);
    connect(m_captureButton, &QPushButton::clicked, this, &CameraCaptureDialog::capture);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancelButton);
    buttons->addStretch();
    buttons->addWidget(m_captureButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_videoWidget, 1);
    layout->addLayout(buttons);

    m_session->setVideoOutput(m_videoWidget);
    // No image capture exists yet, so this leaves the button disabled until a camera reports that
    // it is ready.
    updateCaptureButton();
}

// The camera is a child object and is deleted only after this body, so it can still be stopped
// here. After a normal close m_done is already empty and nothing is called.
CameraCaptureDialog::~CameraCaptureDialog()
{
    if (m_camera)
        m_camera->stop();
    // Dying with its parent while still open is one more way of taking no picture.
    if (Done call = std::exchange(m_done, nullptr))
        call(std::nullopt);
}

CameraCaptureDialog* CameraCaptureDialog::captureFromDefaultCamera(QWidget* parent, Done done)
{
    auto* dialog = new CameraCaptureDialog(std::move(done), parent);
    // A missing camera is reported through failLater(), so open() still runs first and the
    // returned pointer is valid when the caller gets it.
    dialog->setCamera(QMediaDevices::defaultVideoInput());
    dialog->open();
    return dialog;
}

void CameraCaptureDialog::setCamera(const QCameraDevice& device)
{
    if (!m_done)
        return;
    if (device.isNull()) {
        failLater(QStringLiteral("No camera is available"));
        return;
    }

    auto* camera = new QCamera(device, this);
    // A backend that cannot make the camera says so only through error(), without a signal.
    if (camera->error() != QCamera::NoError || !camera->isAvailable()) {
        // m_camera is not set yet, so the unusable camera stays a plain child that goes away with
        // the dialog.
        failLater(QStringLiteral("The camera '%1' cannot be used: %2")
                      .arg(device.description(), camera->errorString()));
        return;
    }
    auto* imageCapture = new QImageCapture(this);
    m_camera = camera;
    m_imageCapture = imageCapture;
    m_session->setCamera(camera);
    m_session->setImageCapture(imageCapture);

    // Connected before start(), so an error raised while starting is not missed.
    connect(camera, &QCamera::errorOccurred, this,
            [this, name = device.description()](QCamera::Error error, const QString& text) {
                if (error == QCamera::NoError)
                    return;
                logMessage(QStringLiteral("The camera '%1' failed: %2").arg(name, text));
                answer(std::nullopt, Rejected);
            });
    connect(imageCapture, &QImageCapture::errorOccurred, this,
            [this](int /*id*/, QImageCapture::Error error, const QString& text) {
                if (error == QImageCapture::NoError)
                    return;
                logMessage(QStringLiteral("The camera took no picture: %1").arg(text));
                answer(std::nullopt, Rejected);
            });
    connect(imageCapture, &QImageCapture::imageCaptured, this, &CameraCaptureDialog::imageCaptured);
    connect(imageCapture, &QImageCapture::readyForCaptureChanged, this,
            &CameraCaptureDialog::updateCaptureButton);

    camera->start();
    updateCaptureButton();
}

void CameraCaptureDialog::capture()
{
    if (!m_done || m_capturing || !m_imageCapture || !m_imageCapture->isReadyForCapture())
        return;
    // One request at a time: a second click before the picture arrives would only bring a
    // picture nobody waits for.
    m_capturing = true;
    updateCaptureButton();
    // A negative id means that the request was refused. If errorOccurred reports the same failure
    // too, the second answer() finds m_done empty and calls nobody.
    if (m_imageCapture->capture() < 0) {
        m_capturing = false;
        logMessage(
            QStringLiteral("The camera took no picture: %1").arg(m_imageCapture->errorString()));
        answer(std::nullopt, Rejected);
    }
}

void CameraCaptureDialog::imageCaptured(int /*id*/, const QImage& image)
{
    m_capturing = false;
    if (image.isNull()) {
        logMessage(QStringLiteral("The camera handed over an empty picture"));
        answer(std::nullopt, Rejected);
        return;
    }
    answer(image, Accepted);
}

// Closing from outside never carries a picture, even with Accepted as the result; only
// imageCaptured() passes one, by going to answer() directly.
void CameraCaptureDialog::done(int result)
{
    answer(std::nullopt, result);
}

void CameraCaptureDialog::answer(std::optional<QImage> image, int result)
{
    // Taken out before anything else runs, so a nested or later call cannot answer twice. The
    // local copy also keeps the callback independent of the dialog's members.
    Done call = std::exchange(m_done, nullptr);
    if (m_camera)
        m_camera->stop();
    // Closed before answering, so a caller that opens another window over the same parent
    // does not find this one still in front.
    QDialog::done(result);
    if (call)
        call(std::move(image));
}

void CameraCaptureDialog::failLater(const QString& reason)
{
    logMessage(reason);
    // With the dialog as context, the timer is dropped if the dialog dies first; the destructor
    // then gives the answer.
    QTimer::singleShot(0, this, [this] { answer(std::nullopt, Rejected); });
}

void CameraCaptureDialog::updateCaptureButton()
{
    m_captureButton->setEnabled(m_done && !m_capturing && m_imageCapture &&
                                m_imageCapture->isReadyForCapture());
}

} // namespace dorvask
