/*
 * Keeps one table's rows in memory as a navigable dataset and writes each change back with a
 * statement of its own. Open checks the declared columns against the table, reads the primary key
 * from the system tables and loads every row ordered by that key. After that, First, Next and the
 * other moves only shift an index into that cache. Edit and Insert copy a row into a buffer that
 * SetFieldValue changes. Post turns the buffer into an INSERT, or an UPDATE matched on the cached
 * key values, and any move, Insert or Refresh posts a pending buffer first.
 */
#include "editable_table.h"

#include "common/general_text.h"
#include "connection.h"
#include "platform/date_time.h"
#include "platform/errors.h"
#include "prepared_statement.h"
#include "schema_check.h"

#include <memory>

namespace db {

namespace {

using platform::DataSetState;

// Prepares and executes one statement and hands it back, so that the caller can read its rows or
// its affected count; the statement lives as long as the returned pointer.
std::unique_ptr<PreparedStatement> run(Connection& connection, const QString& statement,
                                       const QVariantList& values) {
    auto query = std::make_unique<PreparedStatement>(connection, statement);
    query->Execute(values);
    return query;
}

// A null value is written as the word NULL rather than bound, so the statement reads as what
// it stores.
bool bindsValue(const QVariant& value) {
    // A zero date-time counts as empty, like a null, so it too is left out of an INSERT or written
    // as NULL in an UPDATE.
    if (value.metaType() == QMetaType::fromType<platform::DateTime>()) {
        return !value.value<platform::DateTime>().IsZero();
    }
    return !value.isNull();
}

} // namespace

// Only the declared columns become fields, in their declared order; those positions are the
// indices used by buffer_, by every cached row and by key_.
EditableTable::EditableTable(Connection& connection, QString tableName, ColumnList columns,
                             QObject* owner)
    : platform::NavigableDataSet(owner), lookup_(connection), tableName_(std::move(tableName)),
      columns_(std::move(columns)) {
    for (const Column& column : columns_) {
        AddField(column.name);
    }
}

// Matches without regard to case and returns the position in the declared list; an undeclared name
// throws rather than giving -1.
int EditableTable::columnIndex(const QString& name) const {
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        if (columns_.at(i).name.compare(name, Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    throw platform::DatabaseError(QStringLiteral("%1: field %2 not found").arg(tableName_, name));
}

void EditableTable::requireActive() const {
    if (!Active()) {
        throw platform::DatabaseError(QStringLiteral("%1 is not open").arg(tableName_));
    }
}

QStringList EditableTable::KeyColumns() const {
    QStringList names;
    for (const int index : key_) {
        names.append(columns_.at(index).name);
    }
    return names;
}

// Opening an open table does nothing; state_ becomes Browse only after the check, the key and the
// rows have all been read, so any of them throwing leaves it unset.
void EditableTable::Open() {
    if (Active()) {
        return;
    }
    CheckDeclaredColumns(Database(), tableName_, columns_);
    readKey();
    readRows();
    current_ = 0;
    state_ = DataSetState::Browse;
}

// Drops the cache and any unsaved buffer without posting it.
void EditableTable::Close() {
    rows_.clear();
    buffer_.clear();
    current_ = 0;
    state_ = DataSetState::Inactive;
}

void EditableTable::readKey() {
    // Reads the key column names in key order; the table name is looked up in upper case, as the
    // system tables hold names declared without quotes, and TRIM drops the blanks that pad the
    // fixed-width name column.
    std::unique_ptr<PreparedStatement> query =
        run(Database(),
            QStringLiteral("SELECT TRIM(s.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS "
                           "c JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = "
                           "c.RDB$INDEX_NAME WHERE c.RDB$RELATION_NAME = ? AND "
                           "c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' ORDER BY "
                           "s.RDB$FIELD_POSITION"),
            {General::UpperCaseAscii(tableName_)});
    // Collected apart and assigned only at the end, so that a failed read leaves key_ as it was.
    QList<int> key;
    while (query->Next()) {
        const QString name = query->Value(0).toString();
        try {
            key.append(columnIndex(name));
        } catch (const platform::DatabaseError&) {
            throw platform::DatabaseError(
                QStringLiteral("%1: key column %2 is not declared").arg(tableName_, name));
        }
    }
    // Without a key no row could be singled out for UPDATE or DELETE, so such a table is refused.
    if (key.isEmpty()) {
        throw platform::DatabaseError(QStringLiteral("%1 has no primary key").arg(tableName_));
    }
    key_ = key;
}

void EditableTable::readRows() {
    QStringList names;
    for (const Column& column : columns_) {
        names.append(column.name);
    }
    // Selects only the declared columns, so each row lines up with columns_, and orders by the
    // key, e.g. a key (A, B) gives ORDER BY A,B.
    std::unique_ptr<PreparedStatement> query =
        run(Database(),
            QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                .arg(names.join(QLatin1Char(',')), tableName_, KeyColumns().join(QLatin1Char(','))),
            {});
    // Built apart and swapped in at the end, so a failed read keeps the previous cache.
    QList<QVariantList> rows;
    while (query->Next()) {
        QVariantList row;
        row.reserve(columns_.size());
        for (int i = 0; i < columns_.size(); ++i) {
            row.append(query->Value(i));
        }
        rows.append(row);
    }
    rows_ = rows;
}

Field EditableTable::FieldByName(const QString& name) const {
    const int index = columnIndex(name);
    // While editing or inserting, the buffer is what is read, so a value just set is visible
    // before Post.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        return Field(buffer_.at(index));
    }
    // An inactive or empty table gives a null field rather than throwing.
    if (!Active() || rows_.isEmpty()) {
        return Field(QVariant());
    }
    return Field(rows_.at(current_).at(index));
}

void EditableTable::SetFieldValue(const QString& name, const QVariant& value) {
    const int index = columnIndex(name);
    // The name is checked first, so an undeclared name throws even outside edit mode.
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) {
        throw platform::DatabaseError(
            QStringLiteral("%1 is not in edit or insert mode").arg(tableName_));
    }
    buffer_[index] = value;
}

// Leaving a row or starting a new one first saves pending changes; if Post throws, the move that
// called this does not happen.
void EditableTable::postIfChanging() {
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        Post();
    }
}

void EditableTable::First() {
    requireActive();
    postIfChanging();
    current_ = 0;
}

void EditableTable::Prior() {
    requireActive();
    postIfChanging();
    if (current_ > 0) {
        --current_;
    }
}

void EditableTable::Next() {
    requireActive();
    postIfChanging();
    // Stops on the last row rather than moving past it; on an empty table current_ stays 0.
    if (current_ + 1 < rows_.size()) {
        ++current_;
    }
}

void EditableTable::Last() {
    requireActive();
    postIfChanging();
    current_ = rows_.isEmpty() ? 0 : rows_.size() - 1;
}

void EditableTable::Insert() {
    requireActive();
    postIfChanging();
    // A fresh buffer of invalid values, one per column: each column never set stays empty and is
    // left out of the INSERT.
    buffer_ = QVariantList(columns_.size());
    state_ = DataSetState::Insert;
}

void EditableTable::Edit() {
    requireActive();
    // Edit starts only from Browse on an existing row; in Edit or Insert the buffer is kept
    // unchanged.
    if (state_ != DataSetState::Browse || rows_.isEmpty()) {
        return;
    }
    buffer_ = rows_.at(current_);
    state_ = DataSetState::Edit;
}

void EditableTable::Cancel() {
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        buffer_.clear();
        state_ = DataSetState::Browse;
    }
}

void EditableTable::Post() {
    requireActive();
    // On success the buffer is dropped and the table returns to Browse; if the statement throws,
    // state and buffer stay, so the caller can correct the values and post again.
    if (state_ == DataSetState::Insert) {
        insertRow();
    } else if (state_ == DataSetState::Edit) {
        updateRow();
    } else {
        return;
    }
    buffer_.clear();
    state_ = DataSetState::Browse;
}

void EditableTable::Delete() {
    requireActive();
    // An unsaved new row exists only in the buffer, so deleting it just discards it.
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    // Pending edits of the current row are dropped before that row is deleted.
    Cancel();
    if (rows_.isEmpty()) {
        return;
    }
    deleteRow();
}

void EditableTable::Refresh() {
    requireActive();
    postIfChanging();
    // The current row's key values are kept so that the same record can be found again after
    // reloading.
    QVariantList key;
    if (!rows_.isEmpty()) {
        for (const int index : key_) {
            key.append(rows_.at(current_).at(index));
        }
    }
    readRows();
    // Clamps first in case the record is gone, e.g. index 4 of 5 rows reloaded as 3 rows gives
    // index 2; the loop below then moves to the record's new place if its key is still there.
    current_ = std::min<qsizetype>(current_, std::max<qsizetype>(rows_.size() - 1, 0));
    for (qsizetype row = 0; row < rows_.size() && !key.isEmpty(); ++row) {
        bool same = true;
        for (qsizetype i = 0; i < key_.size() && same; ++i) {
            same = rows_.at(row).at(key_.at(i)) == key.at(i);
        }
        if (same) {
            current_ = row;
            break;
        }
    }
}

// Appends the key values after any already in values, so the placeholders of SET and WHERE keep
// one order; a key (A, B) gives A=? AND B=?.
QString EditableTable::keyCondition(QVariantList& values, const QVariantList& row) const {
    QStringList parts;
    for (const int index : key_) {
        parts.append(columns_.at(index).name + QStringLiteral("=?"));
        values.append(row.at(index));
    }
    return parts.join(QStringLiteral(" AND "));
}

void EditableTable::insertRow() {
    QStringList names;
    QStringList placeholders;
    QVariantList values;
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        if (bindsValue(buffer_.at(i))) {
            names.append(columns_.at(i).name);
            placeholders.append(QStringLiteral("?"));
            values.append(buffer_.at(i));
        }
    }
    // Columns left empty are not named, so the database applies its own rules to them (a key
    // column left empty is refused rather than stored as zero).
    const QString statement = names.isEmpty()
                                  ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(tableName_)
                                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(tableName_, names.join(QLatin1Char(',')),
                                             placeholders.join(QLatin1Char(',')));
    // If the database refuses the row this throws before the cache changes.
    run(Database(), statement, values);
    // The new row goes into the cache at the current position, not in key order, and becomes
    // current; until Refresh it shows empty columns even where the database filled in its own
    // value.
    const qsizetype at = rows_.isEmpty() ? 0 : current_;
    rows_.insert(at, buffer_);
    current_ = at;
}

void EditableTable::updateRow() {
    QStringList assignments;
    QVariantList values;
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        // Every column is assigned, unset ones as NULL, so an UPDATE clears a value the user
        // emptied.
        if (bindsValue(buffer_.at(i))) {
            assignments.append(columns_.at(i).name + QStringLiteral("=?"));
            values.append(buffer_.at(i));
        } else {
            assignments.append(columns_.at(i).name + QStringLiteral("=NULL"));
        }
    }
    // The WHERE uses the cached row, not the buffer, so a changed key value still finds the stored
    // record; its values follow those of the SET.
    const QString condition = keyCondition(values, rows_.at(current_));
    std::unique_ptr<PreparedStatement> query =
        run(Database(),
            QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                .arg(tableName_, assignments.join(QLatin1Char(',')), condition),
            values);
    // A count other than one means the stored record no longer matches the cached key; the throw
    // comes before the cache is touched, and Post keeps the buffer.
    if (query->AffectedRows() != 1) {
        throw platform::DatabaseError(
            QStringLiteral("%1: the record was changed or deleted by another user")
                .arg(tableName_));
    }
    rows_[current_] = buffer_;
}

void EditableTable::deleteRow() {
    QVariantList values;
    const QString condition = keyCondition(values, rows_.at(current_));
    std::unique_ptr<PreparedStatement> query = run(
        Database(), QStringLiteral("DELETE FROM %1 WHERE %2").arg(tableName_, condition), values);
    // As for updates, a count other than one leaves the row in the cache.
    if (query->AffectedRows() != 1) {
        throw platform::DatabaseError(
            QStringLiteral("%1: the record was changed or deleted by another user")
                .arg(tableName_));
    }
    rows_.removeAt(current_);
    // After deleting the last row the cursor moves back onto the new last one; on an empty table
    // it stays 0.
    if (current_ >= rows_.size() && current_ > 0) {
        current_ = rows_.size() - 1;
    }
}

} // namespace db
