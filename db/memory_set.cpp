#include "memory_set.h"

#include "platform/errors.h"

#include <QDataStream>
#include <QIODevice>

namespace db {

MemorySet::MemorySet(ColumnList fields, const QStringList& keyFields, QObject* owner)
    : platform::DataSet(owner), fields_(std::move(fields)) {
    for (const Column& field : fields_) {
        AddField(field.name);
    }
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
// once or twice per record; other values go through the toolkit's serialisation.
QString MemorySet::keyOf(const QVariantList& keyValues) const {
    QString key;
    for (const QVariant& value : keyValues) {
        const int type = value.metaType().id();
        if (type == QMetaType::QString) {
            const QString text = value.toString();
            key += QLatin1Char('s') + QString::number(text.size()) + QLatin1Char(':') + text;
        } else if (type == QMetaType::QDate) {
            key +=
                QLatin1Char('d') + QString::number(value.toDate().toJulianDay()) + QLatin1Char(';');
        } else {
            QByteArray bytes;
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            stream << value;
            key += QLatin1Char('v') + QString::number(bytes.size()) + QLatin1Char(':') +
                   QString::fromLatin1(bytes.toBase64());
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
    index_.insert(keyOf(key), rows_.size());
    rows_.append(values);
}

} // namespace db
