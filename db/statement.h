#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

namespace db {

class Connection;
class PreparedStatement;

// A statement without a result set, prepared before use and unprepared after it. Parameters
// are set by name, without regard to letter case; a date-time parameter takes a platform::DateTime.
// A parameter left unset, or set to a null value or a 0 date-time, stores NULL; a column that
// must not be NULL then refuses it, as the database's own rules say.
class Statement : public QObject {
    Q_OBJECT
public:
    Statement(Connection& connection, QObject* owner);
    ~Statement() override;

    void SetSQL(const QString& text);
    QString SQL() const { return sql_; }

    void Prepare();
    bool Prepared() const { return prepared_ != nullptr; }
    void Unprepare();

    // Throws DatabaseError for a name the statement has no placeholder for, or when the
    // statement is not prepared.
    void SetParam(const QString& name, const QVariant& value);
    void Execute();

private:
    Connection& connection_;
    QString sql_;
    QHash<QString, QList<int>> placeholders_; // upper-case name -> its positions
    QVariantList values_;
    std::unique_ptr<PreparedStatement> prepared_;
};

// The named placeholders (":NAME") of a statement text in order, outside quoted texts.
QStringList PlaceholderNames(const QString& sql);
// The statement text with each named placeholder turned into "?", as the database takes it.
QString PositionalSql(const QString& sql);

} // namespace db
