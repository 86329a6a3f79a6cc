#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace dorvask {

// The program's one picture picker: which source the next pick comes from, whether the machine
// has a camera, and the dialog that asks the user for a picture file. The camera check and the
// file chooser are replaceable, so tests hand back files of their choosing without a dialog.
// Main thread only.
class ImagePickerController
{
public:
    enum class SourceType
    {
        PhotoLibrary,
        SavedPhotosAlbum,
        Camera,
    };

    // Whether the machine offers a video input.
    using CameraCheck = std::function<bool()>;
    // Asks the user for a picture of the source, over `parent`, and calls `done` exactly once:
    // with the chosen file, or with nothing when the user cancelled.
    using Done = std::function<void(std::optional<QString> path)>;
    using FileChooser = std::function<void(SourceType source, QWidget* parent, Done done)>;

    // The user default keeping the folder a picture was taken from last.
    static constexpr char kLastFolderKey[] = "imagePickerLastFolder";

    static ImagePickerController& shared();

    [[nodiscard]] SourceType sourceType() const { return m_sourceType; }
    void setSourceType(SourceType sourceType) { m_sourceType = sourceType; }

    // Runs the chooser for the current source.
    void pickImage(QWidget* parent, Done done) const;

    [[nodiscard]] static bool isSourceTypeAvailable(SourceType source);
    // The name a source is listed under in the pickers' source lists.
    [[nodiscard]] static QString sourceTypeName(SourceType source);

    // Null puts the default back: a camera is offered when the machine has a video input.
    static void setCameraCheck(CameraCheck check);
    // Null puts the default back: a file dialog on the Pictures folder (photo library) or on
    // the folder used last (saved photos), and for the camera a capture dialog whose picture
    // is handed over as a PNG file that exists only while `done` runs.
    static void setFileChooser(FileChooser chooser);

    // The picture in the file, or nothing when the file is no readable picture or would take
    // more memory than QImageReader::allocationLimit() allows.
    [[nodiscard]] static std::optional<QImage> readPicture(const QString& path);

private:
    ImagePickerController() = default;

    SourceType m_sourceType = SourceType::PhotoLibrary;
};

} // namespace dorvask
