#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QTranslator;

namespace dorvask {

// Qt's own texts (the file chooser, the print dialog, the standard buttons, the context menu of
// a text field) in the interface language: Qt's translations of its base modules from Qt's
// translation folder, installed in the application and swapped whenever the user changes the
// language. English needs none. Main thread, after the application object.
class QtTranslations : public QObject
{
    Q_OBJECT
public:
    explicit QtTranslations(QObject* parent = nullptr);
    ~QtTranslations() override;

    // The interface language whose Qt translations are installed; empty when none are (English,
    // a language Qt has no translations for, or Qt's translations not installed).
    [[nodiscard]] QString language() const;

private:
    void follow(const QString& language);

    std::unique_ptr<QTranslator> m_translator;
    QString m_language;
};

} // namespace dorvask
