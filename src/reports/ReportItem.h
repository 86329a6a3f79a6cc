#pragma once

#include "model/BaseObject.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>

namespace dorvask {

// One node of a report tree or one slice of a chart: a name, a value in the default currency,
// its colour and picture, and its children. Descriptions are not kept: every item reads an
// empty one.
class ReportItem : public BaseObject
{
public:
    using ItemList = QList<std::shared_ptr<ReportItem>>;

    ReportItem() = default;
    ReportItem(const QString& name, double value, const QColor& color);
    // The description is taken and dropped, as setDescription() does.
    ReportItem(const QString& name, double value, const QColor& color, const QString& description);

    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    [[nodiscard]] double value() const { return m_value; }
    void setValue(double value) { m_value = value; }
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }
    [[nodiscard]] QString description() const { return {}; }
    void setDescription(const QString&) {}
    [[nodiscard]] ItemList items() const { return m_items; }
    void setItems(const ItemList& items) { m_items = items; }
    void appendItem(const std::shared_ptr<ReportItem>& item) { m_items.append(item); }
    [[nodiscard]] QRectF rect() const { return m_rect; }
    void setRect(const QRectF& rect) { m_rect = rect; }
    [[nodiscard]] QImage image() const { return m_image; }
    void setImage(const QImage& image) { m_image = image; }
    [[nodiscard]] bool isOthers() const { return m_isOthers; }
    void setIsOthers(bool isOthers) { m_isOthers = isOthers; }

    // Equal names and exactly equal values.
    [[nodiscard]] virtual bool isEqualToObject(const ReportItem& other) const;

private:
    QString m_name;
    double m_value = 0;
    QColor m_color;
    ItemList m_items;
    QRectF m_rect;
    QImage m_image;
    bool m_isOthers = false;
};

} // namespace dorvask
