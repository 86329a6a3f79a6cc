#include "foundation/Strings.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QStringList>
#include <QTranslator>

#include <memory>

namespace dorvask {

namespace {

const QString kTableFolder = QStringLiteral(":/i18n");
const QString kTableFilePrefix = QStringLiteral("dorvask_");
const QString kTableFileSuffix = QStringLiteral(".qm");
const QString kEnglish = QStringLiteral("en");

struct LoadedTables
{
    QMutex mutex;
    std::unique_ptr<QTranslator> english;
    std::unique_ptr<QTranslator> chosen;
};

LoadedTables& tables()
{
    static LoadedTables loaded;
    return loaded;
}

std::unique_ptr<QTranslator> loadTable(const QString& code)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(kTableFolder + QLatin1Char('/') + kTableFilePrefix + code +
                          kTableFileSuffix))
        return nullptr;
    return translator;
}

} // namespace

QString Strings::text(const char* key)
{
    return qtTrId(key);
}

bool Strings::loadLanguage(const QString& languageCode)
{
    LoadedTables& loaded = tables();
    QMutexLocker lock(&loaded.mutex);

    if (!loaded.english) {
        loaded.english = loadTable(kEnglish);
        if (loaded.english)
            QCoreApplication::installTranslator(loaded.english.get());
    }
    if (loaded.chosen) {
        QCoreApplication::removeTranslator(loaded.chosen.get());
        loaded.chosen.reset();
    }
    if (languageCode == kEnglish)
        return loaded.english != nullptr;

    // Translators installed later are asked first, so English only answers what the
    // chosen table lacks.
    loaded.chosen = loadTable(languageCode);
    if (!loaded.chosen)
        return false;
    QCoreApplication::installTranslator(loaded.chosen.get());
    return true;
}

QStringList Strings::availableLanguages()
{
    QStringList codes;
    const QDir folder(kTableFolder);
    const QStringList files =
        folder.entryList({kTableFilePrefix + QLatin1Char('*') + kTableFileSuffix}, QDir::Files);
    for (const QString& file : files) {
        const QString code =
            file.mid(kTableFilePrefix.size(),
                     file.size() - kTableFilePrefix.size() - kTableFileSuffix.size());
        if (code != kEnglish)
            codes << code;
    }
    codes.sort();
    if (files.contains(kTableFilePrefix + kEnglish + kTableFileSuffix))
        codes.prepend(kEnglish);
    return codes;
}

} // namespace dorvask
