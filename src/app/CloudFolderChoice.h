#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace dorvask {

// The folder the cloud synchronisation works in: one that a sync program (Nextcloud,
// Syncthing, Dropbox and the like) keeps in step between the user's computers. The user picks
// it in a folder dialog; a folder is taken only when the program can use it. Main thread.
class CloudFolderChoice
{
public:
    CloudFolderChoice() = delete;

    // Asks the user for a folder, starting at `startFolder`; answers the folder, or empty when
    // the user cancelled.
    using Chooser = std::function<QString(QWidget* parent, const QString& startFolder)>;
    // Tests answer in place of the dialog; null puts the dialog back.
    static void setChooser(Chooser chooser);
    [[nodiscard]] static QString chooseFolder(QWidget* parent, const QString& startFolder);

    // The folder last stored, whether it can be used now or not; empty when none.
    [[nodiscard]] static QString storedFolder();
    // Why the folder cannot hold the cloud, in one sentence for the user; empty when it can.
    [[nodiscard]] static QString problemWith(const QString& folder);
    // Stores a folder that problemWith() accepts; false (and nothing stored) otherwise.
    [[nodiscard]] static bool store(const QString& folder);

    // The choice as the user meets it: the dialog, then, for a folder that cannot be used, an
    // alert that says why. Answers the usable folder chosen (not stored yet), or empty.
    [[nodiscard]] static QString chooseUsableFolder(QWidget* parent);
};

} // namespace dorvask
