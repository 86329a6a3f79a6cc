/*
 * Chooses and keeps the root folder for the program's files, and maps relative names into it.
 * resolve() only computes a candidate; setPath() stores one, and path() falls back to the default
 * while none is stored. The stored path is shared by all threads under one mutex, so path()
 * returns a copy, and ensureExists() and filePath() go through it.
 */
#include "foundation/DocumentsFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace dorvask {

namespace {

QMutex& pathMutex()
{
    static QMutex mutex;
    return mutex;
}

QString& currentPath()
{
    static QString path;
    return path;
}

QString defaultPath()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::home().filePath(QStringLiteral("Documents"));
    return QDir(documents).filePath(QStringLiteral("Dorvask"));
}

} // namespace

QString DocumentsFolder::resolve(const QStringList& arguments, const QString& environmentValue)
{
    const QString option = QStringLiteral("--documents");
    const QString optionWithValue = option + QLatin1Char('=');
    // Argument 0 is the program's own name, so the search starts at 1. The first usable option
    // wins over later ones.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == option && i + 1 < arguments.size())
            return QDir::cleanPath(QFileInfo(arguments.at(i + 1)).absoluteFilePath());
        if (argument.startsWith(optionWithValue))
            return QDir::cleanPath(
                QFileInfo(argument.mid(optionWithValue.size())).absoluteFilePath());
    }
    if (!environmentValue.isEmpty())
        return QDir::cleanPath(QFileInfo(environmentValue).absoluteFilePath());
    return defaultPath();
}

QString DocumentsFolder::path()
{
    QMutexLocker lock(&pathMutex());
    if (currentPath().isEmpty())
        currentPath() = defaultPath();
    return currentPath();
}

void DocumentsFolder::setPath(const QString& path)
{
    QMutexLocker lock(&pathMutex());
    currentPath() = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool DocumentsFolder::ensureExists()
{
    return QDir().mkpath(path());
}

QString DocumentsFolder::filePath(const QString& relative)
{
    const QString root = path();
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return {};
    const QString joined = QDir::cleanPath(QDir(root).filePath(relative));
    // The slash is part of the test: with root /a/Dorvask, "../Dorvask2/x" cleans to
    // /a/Dorvask2/x, which begins with the root's text but lies beside it.
    if (!joined.startsWith(root + QLatin1Char('/')))
        return {};
    return joined;
}

} // namespace dorvask
