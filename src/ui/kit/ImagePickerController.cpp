/*
 * Gets a picture file from the user and hands its path, or nullopt, to a callback. pickImage
 * passes the request to a replacement chooser if one is set, otherwise to defaultFileChooser,
 * which either captures from the camera into a temporary file or opens a file dialog. The
 * replacement chooser and camera check live in function-local statics, so they hold for the whole
 * process. Decoding is a separate step: readPicture turns a path into an image.
 */
#include "ui/kit/ImagePickerController.h"

#include "foundation/Log.h"
#include "foundation/UserDefaults.h"
#include "ui/kit/CameraCaptureDialog.h"

#include <QCameraDevice>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaDevices>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace dorvask {

namespace {

bool defaultCameraCheck()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

QString picturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::homePath() : pictures;
}

QString lastFolder()
{
    const QString folder =
        UserDefaults::standard().stringForKey(QLatin1String(ImagePickerController::kLastFolderKey));
    // A remembered folder that has since been removed or is no directory gives way to the pictures
    // folder.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : picturesFolder();
}

QString imageFilter()
{
    // With the formats png and jpg this gives "(*.png *.jpg)", a name filter without a
    // description.
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    return QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' ')));
}

void defaultFileChooser(ImagePickerController::SourceType source, QWidget* parent,
                        ImagePickerController::Done done)
{
    if (source == ImagePickerController::SourceType::Camera) {
        CameraCaptureDialog::captureFromDefaultCamera(
            parent, [done = std::move(done)](std::optional<QImage> image) {
                if (!image) {
                    done(std::nullopt);
                    return;
                }
                // Every source answers with a file, so the camera's picture goes through one
                // too; it lives in a private folder only while the answer is taken.
                const QTemporaryDir folder;
                const QString path = folder.filePath(QStringLiteral("camera.png"));
                if (!folder.isValid() || !image->save(path, "PNG")) {
                    logMessage(
                        QStringLiteral("The camera's picture could not be kept in '%1'").arg(path));
                    // A failed save answers just as a cancelled capture does; only the log tells
                    // them apart.
                    done(std::nullopt);
                    return;
                }
                // The folder and its file are deleted when this lambda ends, so the callback must
                // read the picture before it returns and must not keep the path for later.
                done(path);
            });
        return;
    }
    // The folder of a chosen file is stored for both file sources, but the photo library does not
    // read it back: it starts in the pictures folder each time.
    const QString folder =
        source == ImagePickerController::SourceType::PhotoLibrary ? picturesFolder() : lastFolder();
    auto* dialog = new QFileDialog(parent, QString(), folder, imageFilter());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::ApplicationModal);
    // fileSelected comes before finished; whichever comes first answers.
    auto answer = std::make_shared<ImagePickerController::Done>(std::move(done));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer](const QString& path) {
        if (!*answer)
            return;
        UserDefaults::standard().setObject(QFileInfo(path).absolutePath(),
                                           QLatin1String(ImagePickerController::kLastFolderKey));
        // The shared callback is emptied before it is called, so the finished signal that follows
        // a choice finds nothing left to call and cannot answer nullopt after the path.
        const auto call = std::exchange(*answer, nullptr);
        call(path);
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [answer](int) {
        if (!*answer)
            return;
        const auto call = std::exchange(*answer, nullptr);
        call(std::nullopt);
    });
    // open() returns at once and the answer comes later from the event loop, so the callback must
    // not refer to locals of pickImage's caller. The dialog deletes itself on closing.
    dialog->open();
}

// Empty until setCameraCheck fills it; an empty function means the default check. fileChooser
// works the same way.
ImagePickerController::CameraCheck& cameraCheck()
{
    static ImagePickerController::CameraCheck check;
    return check;
}

ImagePickerController::FileChooser& fileChooser()
{
    static ImagePickerController::FileChooser chooser;
    return chooser;
}

} // namespace

ImagePickerController& ImagePickerController::shared()
{
    static ImagePickerController picker;
    return picker;
}

void ImagePickerController::pickImage(QWidget* parent, Done done) const
{
    if (const FileChooser& chooser = fileChooser())
        chooser(m_sourceType, parent, std::move(done));
    else
        defaultFileChooser(m_sourceType, parent, std::move(done));
}

bool ImagePickerController::isSourceTypeAvailable(SourceType source)
{
    // Only the camera depends on hardware; the file sources need just a dialog.
    if (source != SourceType::Camera)
        return true;
    const CameraCheck& check = cameraCheck();
    return check ? check() : defaultCameraCheck();
}

QString ImagePickerController::sourceTypeName(SourceType source)
{
    switch (source) {
    case SourceType::PhotoLibrary:
        return QStringLiteral("UIImagePickerControllerSourceTypePhotoLibrary");
    case SourceType::SavedPhotosAlbum:
        return QStringLiteral("UIImagePickerControllerSourceTypeSavedPhotosAlbum");
    case SourceType::Camera:
        return QStringLiteral("UIImagePickerControllerSourceTypeCamera");
    }
    // Reached only by a value that matches none of the cases; the answer is then a null string.
    return {};
}

void ImagePickerController::setCameraCheck(CameraCheck check)
{
    // Passing an empty function brings the default check back.
    cameraCheck() = std::move(check);
}

void ImagePickerController::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

std::optional<QImage> ImagePickerController::readPicture(const QString& path)
{
    // The reader refuses a picture whose pixels would exceed its allocation limit before it
    // allocates them, so a small file claiming a huge picture costs nothing.
    QImageReader reader(path);
    // Applies the orientation stored in the file's metadata while reading, so a photo taken
    // sideways comes out upright.
    reader.setAutoTransform(true);
    QImage picture;
    if (!reader.read(&picture) || picture.isNull()) {
        logMessage(QStringLiteral("'%1' is no picture the program can read: %2")
                       .arg(path, reader.errorString()));
        return std::nullopt;
    }
    return picture;
}

} // namespace dorvask
