/*
 * Turns a widget into a PNG file on disk, giving up with an empty text at the first step that
 * cannot be done.
 */
#include "support/Screenshots.h"

#include <QDir>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QWidget>

namespace dorvask::test {

QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString folder =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("DORVASK_SCREENSHOTS"));
    if (folder.isEmpty() || widget == nullptr)
        return {};
    // mkpath() also succeeds when the folder is already there, so many calls can share it.
    if (!QDir().mkpath(folder))
        return {};
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(file, "PNG"))
        return {};
    return file;
}

} // namespace dorvask::test
