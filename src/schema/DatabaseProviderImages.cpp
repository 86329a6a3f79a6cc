#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "model/BaseObject.h"
#include "schema/DatabaseProvider.h"
#include "storage/BaseSettingsHandler.h"
#include "storage/CloudUserAccountSync.h"
#include "storage/OpenProfile.h"
#include "storage/ProfileListAccess.h"
#include "storage/SqliteFunctions.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

namespace dorvask {

namespace {

// Longer names are the user's pictures, shorter ones the program's.
constexpr int kMaxResourceNameLength = 5;
constexpr int kMaxIconNameLength = 64;
const QString kPngSuffix = QStringLiteral(".png");

// Icon names arrive in archives and change files; only the keys the program makes name a file.
bool isIconName(const QString& name)
{
    if (name.isEmpty() || name.size() > kMaxIconNameLength)
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
               u == u'-';
    });
}

// The file of an icon inside the folder; empty for a name that is not ours or a path that
// would leave the folder.
QString iconFile(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || !isIconName(name))
        return {};
    const QString path = QDir::cleanPath(QDir(folder).filePath(name + kPngSuffix));
    const QString cleanFolder = QDir::cleanPath(folder);
    if (!path.startsWith(cleanFolder + QLatin1Char('/')))
        return {};
    return path;
}

} // namespace

QString DatabaseProvider::getFullGuideImagePath(const QString& fileName) const
{
    QString name = fileName;
    if (name.endsWith(kPngSuffix))
        name.chop(kPngSuffix.size());
    if (!isIconName(name))
        return {};
    const QString folder = getGuideImagesPath();
    const QString path = QDir::cleanPath(QDir(folder).filePath(fileName));
    return path.startsWith(QDir::cleanPath(folder) + QLatin1Char('/')) ? path : QString();
}

QImage DatabaseProvider::getImageByName(const QString& name)
{
    if (!isIconName(name))
        return {};
    if (name.size() <= kMaxResourceNameLength) {
        // The program's icons are drawings; a picture of the same name wins where one exists.
        const QImage picture(QStringLiteral(":/icons/%1.png").arg(name));
        return picture.isNull() ? QImage(QStringLiteral(":/icons/%1.svg").arg(name)) : picture;
    }
    const QString path = iconFile(getGuideImagesPath(), name);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    return QImage(path);
}

QStringList DatabaseProvider::getGuideImageNameArray() const
{
    const QString folder = getGuideImagesPath();
    if (folder.isEmpty())
        return {};
    QStringList names;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.reserve(entries.size());
    for (QString entry : entries)
        names.append(entry.remove(kPngSuffix));
    std::sort(names.begin(), names.end());
    return names;
}

QString DatabaseProvider::addGuideImage(const QImage& image)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
            logMessage(QStringLiteral("A picture could not be encoded as PNG"));
            return {};
        }
    }
    const QString name = BaseObject::generateNewPrimaryKey();
    const QString path = iconFile(getGuideImagesPath(), name);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(png) != png.size()) {
        // The name is the user's choice all the same; the icon then shows nothing.
        logMessage(QStringLiteral("The picture '%1' could not be written").arg(path));
        return name;
    }
    file.close();

    onBackground([path] {
        if (!BaseSettingsHandler::useiCloud())
            return;
        const std::shared_ptr<ProfileListAccess> profiles = OpenProfile::accountProvider();
        if (!profiles)
            return;
        if (CloudUserAccountSync* sync = profiles->syncAccountLogic())
            sync->sendFile(path, profiles->lastAccount());
    });
    return name;
}

void DatabaseProvider::deleteGuideImage(const QString& name)
{
    const QString path = iconFile(getGuideImagesPath(), name);
    if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path))
        logMessage(QStringLiteral("Could not delete '%1'").arg(path));
}

bool DatabaseProvider::checkGuideImageForUse(const QString& name)
{
    // The answer guards deleting the icon's file, so whatever cannot be read counts as used:
    // a lost icon cannot be brought back, an icon kept by mistake can still be deleted.
    Statement statement =
        prepareStatement("SELECT EXISTS(SELECT 1 FROM `category` WHERE imageName = ?1)"
                         " OR EXISTS(SELECT 1 FROM `balance` WHERE imageName = ?1)"
                         " OR EXISTS(SELECT 1 FROM `payee` WHERE imageName = ?1)"
                         " OR EXISTS(SELECT 1 FROM `classType` WHERE imageName = ?1)"
                         " OR EXISTS(SELECT 1 FROM `transactionType` WHERE imageName = ?1)");
    if (!statement)
        return true;
    sqliteBindString(statement.get(), 1, name);
    if (sqlite3_step(statement) != SQLITE_ROW) {
        logMessage(QStringLiteral("Could not tell whether the icon '%1' is used").arg(name));
        return true;
    }
    return sqliteColumnInt(statement.get(), 0, database()) != 0;
}

} // namespace dorvask
