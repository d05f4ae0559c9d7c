#pragma once

#include "column.h"
#include "field.h"
#include "platform/dataset.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantList>

namespace db {

class PreparedStatement;

// The rows of an open dataset, read in full when it opens, with a current row. The program
// only reads these datasets, and they are small (configuration, teachers, sessions).
class RowSet : public platform::DataSet {
    Q_OBJECT
public:
    RowSet(ColumnList columns, QObject* owner);

    bool Active() const override { return active_; }
    void Close() override;

    int RecordCount() const { return static_cast<int>(rows_.size()); }
    void First() { current_ = 0; }
    void Next();
    bool Eof() const { return current_ >= rows_.size(); }

    // The named declared column of the current row; a null value when there is no current
    // row. Throws DatabaseError for a column the dataset does not declare.
    Field FieldByName(const QString& name) const;

    // Moves to the first row whose columns equal the values exactly; on no match the current
    // row stays where it was and the answer is false.
    bool Locate(const QStringList& columns, const QVariantList& values);
    // The same for one text column and a text, without building lists: the search a terminal
    // record makes.
    bool LocateText(const QString& column, const QString& value);

    const ColumnList& Columns() const { return columns_; }

protected:
    // Reads every row of an executed query, taking the declared columns by name.
    void Load(PreparedStatement& query, const QString& source);

private:
    int columnIndex(const QString& name) const;
    // The first row of each combination of text values in the given columns, built on the
    // first search of those columns: a search per terminal record stays cheap for hundreds of
    // teachers.
    const QHash<QString, qsizetype>& textIndex(const QList<int>& indexes);

    ColumnList columns_;
    QHash<QString, int> positions_; // upper-case name -> column
    QList<QVariantList> rows_;
    QList<int> indexedColumns_;
    QHash<QString, qsizetype> index_;
    bool indexBuilt_ = false;
    qsizetype current_ = 0;
    bool active_ = false;
};

} // namespace db
