/*
 * Fills one flat list with a contact row, a heading and the languages, and turns a click in it
 * back into a section and a row. The language array and the current key are loaded in the
 * constructor, and reloadData builds the rows from them. A click goes through didSelectRow, which
 * moves the check mark at once and leaves storing the choice and rebuilding the list to a later
 * turn. That order matters, since the rebuild deletes the items, the clicked one among them.
 */
#include "app/LanguageViewController.h"

#include "app/SheetLook.h"
#include "foundation/Dispatch.h"
#include "foundation/Strings.h"
#include "storage/BaseSettingsHandler.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace dorvask {

namespace {

// The list shows the contact row, then the heading of the languages, then one row each.
constexpr int kFirstLanguageItem = 2;
constexpr int kKeyRole = Qt::UserRole + 1;

} // namespace

LanguageViewController::LanguageViewController(QWidget* parent)
    : UIBaseViewController(parent)
{
    setControllerType(kControllerTypePopoverContent);
    setTitleText(Strings::text("LanguageTitle"));
    setContentSizeForViewInPopover(QSize(320, 400));
    m_table = new QListWidget(this);
    m_table->setObjectName(QStringLiteral("languageTable"));
    sheetlook::styleAsRows(m_table);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_table);
    connect(m_table, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Item 0 is the contact row; item 3 becomes language row 3 - 2 = 1. Item 1, the heading,
        // matches neither branch and is ignored.
        const int index = m_table->row(item);
        if (index == 0)
            didSelectRow(kContactSection, 0);
        else if (index >= kFirstLanguageItem)
            didSelectRow(kLanguageSection, index - kFirstLanguageItem);
    });
    // Both values must be in place before reloadData, which takes the rows from one and the check
    // mark from the other.
    m_languageArray = BaseSettingsHandler::allLocalizedArray();
    m_currentLanguageKey = BaseSettingsHandler::currentLanguage();
    reloadData();
}

LanguageViewController::~LanguageViewController() = default;

QListWidget* LanguageViewController::tableView() const
{
    return m_table;
}

QString LanguageViewController::currentLanguageKey() const
{
    return m_currentLanguageKey;
}

QList<QVariantMap> LanguageViewController::languageArray() const
{
    return m_languageArray;
}

QString LanguageViewController::checkedLanguageKey() const
{
    for (int i = kFirstLanguageItem; i < m_table->count(); ++i) {
        if (m_table->item(i)->checkState() == Qt::Checked)
            return m_table->item(i)->data(kKeyRole).toString();
    }
    return {};
}

int LanguageViewController::rowOfKey(const QString& key) const
{
    for (int i = 0; i < m_languageArray.size(); ++i) {
        if (m_languageArray.at(i).value(QStringLiteral("key")).toString() == key)
            return i;
    }
    // reloadData reads -1 as no usable choice and then checks the language of the current texts.
    return -1;
}

void LanguageViewController::reloadData()
{
    m_table->clear();
    m_table->addItem(Strings::text("ContactImproveLocalizationTitle"));
    auto* heading = new QListWidgetItem(Strings::text("LanguageChangeTitle"), m_table);
    heading->setFlags(Qt::NoItemFlags);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    // Without a choice of the user's own the texts follow the system; the mark shows the
    // language they come from then.
    const QString checked =
        rowOfKey(m_currentLanguageKey) >= 0 ? m_currentLanguageKey : Strings::localizedBundle();
    for (const QVariantMap& language : std::as_const(m_languageArray)) {
        auto* item =
            new QListWidgetItem(language.value(QStringLiteral("name")).toString(), m_table);
        const QString key = language.value(QStringLiteral("key")).toString();
        item->setData(kKeyRole, key);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(key == checked ? Qt::Checked : Qt::Unchecked);
    }
}

void LanguageViewController::didSelectRow(int section, int row)
{
    m_table->clearSelection();
    if (section == kContactSection) {
        BaseSettingsHandler::contactImproveLocalization(this);
        return;
    }
    // The method is public, so a row outside the array is dropped before at() is reached, which
    // requires a valid index.
    if (row < 0 || row >= m_languageArray.size())
        return;
    m_currentLanguageKey = m_languageArray.at(row).value(QStringLiteral("key")).toString();
    for (int i = 0; i < m_languageArray.size(); ++i) {
        if (QListWidgetItem* item = m_table->item(kFirstLanguageItem + i))
            item->setCheckState(i == row ? Qt::Checked : Qt::Unchecked);
    }
    // Applied on a later turn, once the check mark has moved; the same language chosen again is
    // still stored and announced.
    const QString key = m_currentLanguageKey;
    // The key is captured by value: a second choice made before this runs changes the member but
    // not what this call stores. setLanguage comes first, so that the texts fetched after it are
    // those of the new language.
    onMain(this, [this, key] {
        BaseSettingsHandler::setLanguage(key);
        reloadData();
        setTitleText(Strings::text("LanguageTitle"));
    });
}

} // namespace dorvask
