#pragma once

#include <QString>
#include <QStringList>

namespace dorvask {

// The folder that holds every profile, backup, export and statement file.
// The program chooses it once at start-up; tests point it at a temporary folder.
class DocumentsFolder
{
public:
    // The chosen folder: `--documents DIR` on the command line, else the environment
    // variable DORVASK_DOCUMENTS, else ~/Documents/Dorvask.
    static QString resolve(const QStringList& arguments, const QString& environmentValue);

    static QString path();
    static void setPath(const QString& path);

    // Creates the folder when it is missing.
    [[nodiscard]] static bool ensureExists();

    // The absolute path of `relative` inside the folder, or an empty text when the
    // result would lie outside it (a name from outside must never steer a path).
    static QString filePath(const QString& relative);
};

} // namespace dorvask
