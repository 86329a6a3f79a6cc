#pragma once

#include "ui/kit/UIBaseViewController.h"

#include <QList>
#include <QVariantMap>

class QListWidget;

namespace dorvask {

// The interface language, chosen from the about page's popover, and the way to offer help with
// a translation. Choosing a language stores it and posts "changeLanguage", so every open screen
// relabels itself while the popover stays.
class LanguageViewController : public UIBaseViewController
{
    Q_OBJECT

public:
    // Sections of the list.
    static constexpr int kContactSection = 0;
    static constexpr int kLanguageSection = 1;

    explicit LanguageViewController(QWidget* parent = nullptr);
    ~LanguageViewController() override;

    [[nodiscard]] QListWidget* tableView() const;
    [[nodiscard]] QString currentLanguageKey() const;
    // The key of the row carrying the check mark; empty when none does.
    [[nodiscard]] QString checkedLanguageKey() const;
    [[nodiscard]] QList<QVariantMap> languageArray() const;

    // A tap on the row of the section, as the user makes it.
    void didSelectRow(int section, int row);

private:
    void reloadData();
    [[nodiscard]] int rowOfKey(const QString& key) const;

    QListWidget* m_table = nullptr;
    QList<QVariantMap> m_languageArray;
    QString m_currentLanguageKey;
};

} // namespace dorvask
