/*
 * Holds every row of a dataset in memory, in declared column order, with a current position that
 * may sit one past the last row to mark the end. Load, called by derived datasets after executing
 * their statement, fills the rows. Locate and LocateText search them through a hash of text keys
 * that textIndex builds lazily and that Load and Close discard; Locate falls back to a linear scan
 * for values that are not all texts.
 */
#include "row_set.h"

#include "platform/errors.h"
#include "prepared_statement.h"

#include <optional>

namespace db {

RowSet::RowSet(ColumnList columns, QObject* owner)
    : platform::DataSet(owner), columns_(std::move(columns)) {
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        AddField(columns_.at(i).name);
        // Stored in upper case for columnIndex's case-insensitive second lookup; a repeated name
        // keeps its last position.
        positions_.insert(columns_.at(i).name.toUpper(), static_cast<int>(i));
    }
}

namespace {

// The values as one text when each is a text, so that equal texts give equal keys and no two
// different lists give the same key; nothing otherwise. One text is its own key.
template <typename ValueAt> std::optional<QString> textKey(qsizetype count, ValueAt valueAt) {
    if (count == 1) {
        const QVariant& value = valueAt(0);
        if (value.metaType().id() != QMetaType::QString) {
            return std::nullopt;
        }
        // A single text gets no prefix, which cannot clash with prefixed keys because one index
        // always holds the keys of one column list.
        return value.toString();
    }
    QString key;
    for (qsizetype i = 0; i < count; ++i) {
        const QVariant& value = valueAt(i);
        if (value.metaType().id() != QMetaType::QString) {
            return std::nullopt;
        }
        const QString text = value.toString();
        // Each text is preceded by its length and a colon: ("ab","c") gives "2:ab1:c" while
        // ("a","bc") gives "1:a2:bc".
        key.append(QString::number(text.size())).append(QLatin1Char(':')).append(text);
    }
    return key;
}

} // namespace

void RowSet::Close() {
    index_.clear();
    indexBuilt_ = false;
    rows_.clear();
    current_ = 0;
    active_ = false;
}

void RowSet::Next() {
    // Stops at the end position, so Eof stays true after further calls.
    if (current_ < rows_.size()) {
        ++current_;
    }
}

int RowSet::columnIndex(const QString& name) const {
    // Names are mostly asked for as declared, in capitals; the second look ignores the case.
    auto found = positions_.constFind(name);
    if (found == positions_.constEnd()) {
        found = positions_.constFind(name.toUpper());
    }
    if (found != positions_.constEnd()) {
        return *found;
    }
    throw platform::DatabaseError(QStringLiteral("%1: field %2 not found").arg(objectName(), name));
}

Field RowSet::FieldByName(const QString& name) const {
    const int index = columnIndex(name);
    // The name is checked first, so an unknown column throws even when there is no current row.
    if (!active_ || Eof()) {
        return Field(QVariant());
    }
    return Field(rows_.at(current_).at(index));
}

const QHash<QString, qsizetype>& RowSet::textIndex(const QList<int>& indexes) {
    // Only one index is kept: searches that alternate between two column lists rebuild it each
    // time.
    if (!indexBuilt_ || indexedColumns_ != indexes) {
        index_.clear();
        for (qsizetype row = 0; row < rows_.size(); ++row) {
            const QVariantList& values = rows_.at(row);
            const std::optional<QString> key =
                textKey(indexes.size(),
                        [&](qsizetype i) -> const QVariant& { return values.at(indexes.at(i)); });
            // Rows with a non-text value in any indexed column are left out, so a search by texts
            // cannot find them.
            if (key && !index_.contains(*key)) {
                index_.insert(*key, row); // the first row of a key is the one found
            }
        }
        indexedColumns_ = indexes;
        indexBuilt_ = true;
    }
    return index_;
}

bool RowSet::LocateText(const QString& column, const QString& value) {
    const QList<int> indexes{columnIndex(column)};
    const QHash<QString, qsizetype>& index = textIndex(indexes);
    const auto found = index.constFind(value);
    if (found == index.constEnd()) {
        return false;
    }
    current_ = *found;
    return true;
}

bool RowSet::Locate(const QStringList& columns, const QVariantList& values) {
    if (columns.size() == 1 && values.size() == 1 &&
        values.first().metaType().id() == QMetaType::QString) {
        return LocateText(columns.first(), values.first().toString());
    }
    QList<int> indexes;
    for (const QString& column : columns) {
        indexes.append(columnIndex(column));
    }
    // The hash is used only when every value is a text and there is one value per column;
    // otherwise every row is compared.
    if (values.size() == indexes.size()) {
        if (const std::optional<QString> key = textKey(
                values.size(), [&](qsizetype i) -> const QVariant& { return values.at(i); })) {
            const QHash<QString, qsizetype>& index = textIndex(indexes);
            const auto found = index.constFind(*key);
            if (found == index.constEnd()) {
                return false;
            }
            current_ = *found;
            return true;
        }
    }
    for (qsizetype row = 0; row < rows_.size(); ++row) {
        bool equal = true;
        for (qsizetype i = 0; i < indexes.size() && equal; ++i) {
            // Compared with QVariant equality; a value missing from a shorter list reads as an
            // invalid QVariant.
            equal = rows_.at(row).at(indexes.at(i)) == values.value(i);
        }
        if (equal) {
            current_ = row;
            return true;
        }
    }
    return false;
}

void RowSet::Load(PreparedStatement& query, const QString& source) {
    QList<int> positions;
    for (const Column& column : columns_) {
        int position = -1;
        // The first query column whose name matches case-insensitively is taken.
        for (int i = 0; i < query.ColumnCount() && position < 0; ++i) {
            if (query.ColumnNames().at(i).compare(column.name, Qt::CaseInsensitive) == 0) {
                position = i;
            }
        }
        if (position < 0) {
            throw platform::DatabaseError(
                QStringLiteral("%1 gives no column %2").arg(source, column.name));
        }
        positions.append(position);
    }
    // Cleared only after every column was found, so a load that throws on a missing column leaves
    // the previous rows in place.
    rows_.clear();
    index_.clear();
    indexBuilt_ = false;
    while (query.Next()) {
        QVariantList row;
        row.reserve(positions.size());
        for (const int position : positions) {
            row.append(query.Value(position));
        }
        rows_.append(row);
    }
    current_ = 0;
    active_ = true;
}

} // namespace db
