/*
 * Turns each tab-separated line of the column list into a header title and a column width, then
 * sets the grid's columns to match.
 */
#include "db_grid.h"

namespace ui {

namespace {
constexpr int kDefaultWidthInCharacters = 10;
} // namespace

void DBGrid::ApplySelected() {
    QStringList titles;
    QList<int> widths;
    for (const QString& line : selected_) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        const QString name = fields.value(0);
        bool isNumber = false;
        // A missing, non-numeric, zero or negative width falls back to 10 characters, for example
        // 10 × an average character width of 7 = 70 pixels.
        const int characters = fields.value(1).trimmed().toInt(&isNumber);
        const QString title = fields.value(2);
        titles.append(title.isEmpty() ? name : title);
        widths.append(isNumber && characters > 0 ? characters : kDefaultWidthInCharacters);
    }
    setColumnCount(static_cast<int>(titles.size()));
    setHorizontalHeaderLabels(titles);
    const int characterWidth = fontMetrics().averageCharWidth();
    for (int column = 0; column < columnCount(); ++column) {
        setColumnWidth(column, widths.at(column) * characterWidth);
    }
}

} // namespace ui
