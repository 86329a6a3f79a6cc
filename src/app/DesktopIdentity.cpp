/*
 * Gives the application its icon and desktop entry name: apply() sets both from the same id, and
 * the icon falls back to PNG files in the program's resources when the theme has none.
 */
#include "app/DesktopIdentity.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QImageReader>

namespace dorvask {

namespace {

// The sizes rendered for the icon theme, one folder per size.
const QString kBuiltInIconFolder = QStringLiteral(":/program-icon");

QIcon builtInIcon()
{
    QIcon icon;
    QDirIterator files(kBuiltInIconFolder, {QStringLiteral("*.png")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        // Giving the size read by the image reader lets the icon pick the best file for a request
        // without loading them all.
        icon.addFile(file, QImageReader(file).size());
    }
    return icon;
}

} // namespace

void DesktopIdentity::apply()
{
    QGuiApplication::setDesktopFileName(QLatin1String(kDesktopEntryId));
    QGuiApplication::setWindowIcon(programIcon());
}

QIcon DesktopIdentity::programIcon()
{
    return QIcon::fromTheme(QLatin1String(kDesktopEntryId), builtInIcon());
}

QPixmap DesktopIdentity::logo(int side, qreal devicePixelRatio)
{
    return builtInIcon().pixmap(QSize(side, side), devicePixelRatio);
}

} // namespace dorvask
