#pragma once

#include <QStringList>
#include <QTableWidget>

namespace ui {

// A data grid whose columns come from a column list: one line per column, "field name, width
// in characters, title, read-only flag (T or F)", separated by tabs. Changing the list changes
// nothing on screen until ApplySelected() is called.
class DBGrid : public QTableWidget {
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;

    QStringList Selected() const { return selected_; }
    void SetSelected(const QStringList& lines) { selected_ = lines; }

    // Rebuilds the columns from the list: a heading of the title (the field name when the
    // title is empty) and the width in characters of the grid's font. The grid holds no rows
    // here, so the field name binds nothing and the read-only flag guards nothing.
    void ApplySelected();

private:
    QStringList selected_;
};

} // namespace ui
