#pragma once

#include "logic/CategoryLogic.h"
#include "model/BudgetReportItem.h"
#include "model/Categories.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>
#include <QWidget>

#include <memory>

class QTextBrowser;
class QTextDocument;

class QLabel;

namespace dorvask {

class Formatters;
class LoadIndicatorView;
class UIReportPerionFiltrView;

// The cash-flow table page: income, expense, their difference and the running balance of the
// report period, one HTML table row per day, week or month, with the planned figures beside the
// actual ones on request. The filter bar on top chooses the row period and the plan display; the
// page loads its own rows on its load indicator's queue, starting with the month rows as soon as
// it is made.
class CashFlowTextReportView : public QWidget
{
    Q_OBJECT

public:
    using ReportItemList = CategoryLogic::ReportItemList;

    static constexpr double kFiltrHeight = 100;
    static constexpr double kCaptionWidth = 300;
    // The load indicator's look while the table loads.
    static constexpr int kIndicatorType = 5;
    // A table of more rows than this is shown in parts of kRowsPerPart rows, one part per turn
    // of the event loop, so laying out the text never holds the window for long; shorter tables
    // are shown whole.
    static constexpr qsizetype kLongTableRows = 400;
    static constexpr qsizetype kRowsPerPart = 100;

    // Everything one load needs, read on the main thread before the load is queued.
    struct TableRequest
    {
        std::shared_ptr<CategoryLogic> categoryLogic;
        QDateTime beginDate;
        QDateTime endDate;
        qint32 filtrPeriod = CategoryLogic::kCashFlowMonth;
        bool showPlan = false;
        std::shared_ptr<Formatters> formatters;
        QString currencySymbol;
        // The browser's font and text width, for a long table's document made off the window.
        QFont font;
        double textWidth = 0;
    };
    // A long table made ready for the browser: its first part as a document of its own (moved
    // to the main thread) and the parts that follow it, in order.
    struct TableDocument
    {
        std::unique_ptr<QTextDocument> document;
        QList<QTextDocumentFragment> moreParts;
    };
    // What a load hands back to the main thread.
    struct TableResult
    {
        ReportItemList reportItems;
        QString HTMLString;
        // Set for a long table only; a short one is shown from HTMLString.
        std::shared_ptr<TableDocument> shown;
    };

    // The rows of the request's period with their planned and actual sums, and their table.
    // Runs on any thread; reads nothing the main thread writes.
    [[nodiscard]] static TableResult loadTable(const TableRequest& request);

    // The table of the rows: a header, one row per period that has something to show, and a
    // total row (none without rows). Week and month rows are captioned from their date to the
    // day before the next row, the last one to the report's end date. Every text put into the
    // markup is escaped, so a currency symbol or a caption can never add markup of its own.
    [[nodiscard]] static QString createHTMLString(const ReportItemList& reportItems, bool showPlan,
                                                  qint32 filtrPeriod, const QDateTime& endDate,
                                                  const Formatters& formatters,
                                                  const QString& currencySymbol);

    // The same table cut into consecutive tables of at most kRowsPerPart rows once it has more
    // than kLongTableRows rows, the header in the first and the total row in the last; a shorter
    // table is one part, word for word createHTMLString's text. `widthProbe` receives a short
    // table of the header, the total and the rows with each column's longest texts.
    [[nodiscard]] static QStringList
    createHTMLParts(const ReportItemList& reportItems, bool showPlan, qint32 filtrPeriod,
                    const QDateTime& endDate, const Formatters& formatters,
                    const QString& currencySymbol, QString* widthProbe = nullptr);

    // The document of a long table's parts, every part with the same column widths so the
    // columns line up from one part to the next. Runs on any thread.
    [[nodiscard]] static std::shared_ptr<TableDocument>
    createTableDocument(const QStringList& parts, const QString& widthProbe, const QFont& font,
                        double textWidth);

    // `items` is kept as given and not used by the page.
    CashFlowTextReportView(const QRectF& frame, const QList<std::shared_ptr<Categories>>& items,
                           QWidget* parent = nullptr);
    ~CashFlowTextReportView() override;

    [[nodiscard]] QList<std::shared_ptr<Categories>> items() const { return m_items; }
    [[nodiscard]] ReportItemList reportItems() const { return m_reportItems; }
    [[nodiscard]] QString HTMLString() const { return m_HTMLString; }
    [[nodiscard]] bool showPlan() const { return m_showPlan; }

    [[nodiscard]] QTextBrowser* webView() const { return m_webView; }
    [[nodiscard]] UIReportPerionFiltrView* filtrView() const { return m_filtrView; }
    [[nodiscard]] LoadIndicatorView* loadIndicatorView() const { return m_loadIndicatorView; }
    // The line under the table that says what its sums count.
    [[nodiscard]] QLabel* captionLabel() const { return m_captionLabel; }

    // The filter bar's actions: each builds the table anew.
    void filtrSegmentControlValueChanged();
    void checkButtonClick();

    // Shows the load indicator and queues a load of the current choice.
    void loadCellArray();

signals:
    // A load's table is stored and shown.
    void HTMLStringLoaded();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();
    [[nodiscard]] TableRequest tableRequest() const;
    void loadFinished(TableResult result);
    void appendPart(quint64 load, qsizetype part);

    QList<std::shared_ptr<Categories>> m_items;
    ReportItemList m_reportItems;
    QString m_HTMLString;
    bool m_showPlan = false;
    // Counts loads, so parts of a table still being shown stop once a newer one arrives.
    quint64 m_loadCount = 0;
    // The document made for the last long table, the browser's from then on, and the parts
    // of the table still to be appended to it.
    QPointer<QTextDocument> m_partsDocument;
    QList<QTextDocumentFragment> m_moreParts;

    QTextBrowser* m_webView = nullptr;
    UIReportPerionFiltrView* m_filtrView = nullptr;
    LoadIndicatorView* m_loadIndicatorView = nullptr;
    QLabel* m_captionLabel = nullptr;
};

} // namespace dorvask
