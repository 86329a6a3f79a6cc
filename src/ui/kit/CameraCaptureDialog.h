#pragma once

#include <QCameraDevice>
#include <QDialog>
#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QPushButton;
class QVideoWidget;

namespace dorvask {

// Takes one picture with a camera: the camera's live picture with Capture and Cancel below it.
// The dialog does not block; it answers through `Done` exactly once, whatever ends it (a
// picture, Cancel, Escape, the window's close button, a failing or missing camera, or its own
// destruction), and deletes itself when it closes. Main thread only.
class CameraCaptureDialog : public QDialog
{
    Q_OBJECT

public:
    // The picture taken, or nothing when none was.
    using Done = std::function<void(std::optional<QImage> image)>;

    // A dialog without a camera yet; setCamera() brings the live picture.
    explicit CameraCaptureDialog(Done done, QWidget* parent = nullptr);
    ~CameraCaptureDialog() override;

    // Opens the dialog over `parent` on the system's default camera.
    static CameraCaptureDialog* captureFromDefaultCamera(QWidget* parent, Done done);

    // Starts the live picture of `device`. A null device, or a camera that cannot start,
    // answers nothing and closes the dialog once control returns to the event loop, so the
    // caller always gets its answer after this returns.
    void setCamera(const QCameraDevice& device);

    [[nodiscard]] QPushButton* captureButton() const { return m_captureButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }

public slots:
    // Asks the camera for a picture; the answer arrives at imageCaptured().
    void capture();
    // The camera's picture for a capture request. A null image counts as a failed capture.
    void imageCaptured(int id, const QImage& image);

    // Every way of closing passes here, so an unanswered close answers nothing.
    void done(int result) override;

private:
    void answer(std::optional<QImage> image, int result);
    void failLater(const QString& reason);
    void updateCaptureButton();

    Done m_done;
    QVideoWidget* m_videoWidget = nullptr;
    QPushButton* m_captureButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPointer<QCamera> m_camera;
    QPointer<QImageCapture> m_imageCapture;
    // Destroyed before the child objects, so it lets go of the camera and the capture while
    // they still live.
    std::unique_ptr<QMediaCaptureSession> m_session;
    bool m_capturing = false;
};

} // namespace dorvask
