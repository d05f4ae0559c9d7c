/*
 * Holds rows in memory and answers exact-key searches through a hash that maps a key text to a row
 * position. The constructor registers each field with the base dataset and records which field
 * positions form the key. CreateDataSet must open the set before FindKey or either append, which
 * throw otherwise. Both appends build the key from the row's key positions with keyOf, so a search
 * matches only values of the same Qt types as those appended.
 */
#include "memory_set.h"

#include "common/number_text.h"
#include "platform/errors.h"

#include <QDataStream>
#include <QIODevice>
#include <array>

namespace db {

MemorySet::MemorySet(ColumnList fields, const QStringList& keyFields, QObject* owner)
    : platform::DataSet(owner), fields_(std::move(fields)) {
    for (const Column& field : fields_) {
        AddField(field.name);
    }
    // Key names match fields case-insensitively and keep the order of keyFields; a key name that
    // matches no field adds nothing, and one that matches two fields adds both positions.
    for (const QString& key : keyFields) {
        for (qsizetype i = 0; i < fields_.size(); ++i) {
            if (fields_.at(i).name.compare(key, Qt::CaseInsensitive) == 0) {
                keyPositions_.append(static_cast<int>(i));
            }
        }
    }
}

void MemorySet::CreateDataSet() {
    rows_.clear();
    index_.clear();
    active_ = true;
}

void MemorySet::Close() {
    rows_.clear();
    index_.clear();
    active_ = false;
}

// The key values as one text, so that equal keys, and only equal keys, give equal texts.
// Texts and dates, the keys this program uses, are written directly, since a run searches
// once or twice per record; other values go through Qt's serialisation.
QString MemorySet::keyOf(const QVariantList& keyValues) const {
    QString key;
    key.reserve(64);
    // Room for the kind letter, the digits and the closing separator.
    std::array<char16_t, NumberText::MaxDigits + 2> number{};
    const auto appendNumber = [&](char16_t kind, long long value, char16_t after) {
        number.at(0) = kind;
        const int length = 1 + NumberText::WriteAligned(number.data() + 1, value, 0, u' ');
        number.at(static_cast<size_t>(length)) = after;
        key.append(reinterpret_cast<const QChar*>(number.data()), length + 1);
    };
    for (const QVariant& value : keyValues) {
        const int type = value.metaType().id();
        if (type == QMetaType::QString) {
            const QString text = value.toString();
            // The length in front of the text keeps ("ab","c") apart from ("a","bc"), whose texts
            // would otherwise join to the same "abc".
            appendNumber(u's', text.size(), u':');
            key.append(text);
        } else if (type == QMetaType::QDate) {
            // A date needs no length, since its number ends at the ';'.
            appendNumber(u'd', value.toDate().toJulianDay(), u';');
        } else {
            // Streaming a QVariant writes its type along with the value, so an int 5 and a text
            // "5" give different keys; Base64 turns the bytes into plain characters.
            QByteArray bytes;
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream << value;
            const QString encoded = QString::fromLatin1(bytes.toBase64());
            appendNumber(u'v', encoded.size(), u':');
            key.append(encoded);
        }
    }
    return key;
}

bool MemorySet::FindKey(const QVariantList& keyValues) const {
    if (!active_) {
        throw platform::DatabaseError(QStringLiteral("%1 is not open").arg(objectName()));
    }
    return index_.contains(keyOf(keyValues));
}

bool MemorySet::AppendIfAbsent(const QVariantList& values) {
    if (!active_) {
        throw platform::DatabaseError(QStringLiteral("%1 is not open").arg(objectName()));
    }
    if (values.size() != fields_.size()) {
        throw platform::DatabaseError(
            QStringLiteral("%1 takes %2 values per row").arg(objectName()).arg(fields_.size()));
    }
    QVariantList keyValues;
    for (const int position : keyPositions_) {
        keyValues.append(values.at(position));
    }
    const QString key = keyOf(keyValues);
    if (index_.contains(key)) {
        return false;
    }
    // The stored position is the row's index in rows_, taken before the append: the first row gets
    // 0.
    index_.insert(key, rows_.size());
    rows_.append(values);
    return true;
}

void MemorySet::AppendRecord(const QVariantList& values) {
    if (!active_) {
        throw platform::DatabaseError(QStringLiteral("%1 is not open").arg(objectName()));
    }
    if (values.size() != fields_.size()) {
        throw platform::DatabaseError(
            QStringLiteral("%1 takes %2 values per row").arg(objectName()).arg(fields_.size()));
    }
    QVariantList key;
    for (const int position : keyPositions_) {
        key.append(values.at(position));
    }
    // QHash::insert replaces an existing entry, so when the key is already there the index then
    // points at this newer row.
    index_.insert(keyOf(key), rows_.size());
    rows_.append(values);
}

} // namespace db
