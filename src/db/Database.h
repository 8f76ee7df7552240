#pragma once

#include <QSqlDatabase>
#include <QString>

// Database URLs: "sqlite:PATH" (file created when missing, WAL mode) or
// "postgresql://USER[:PASS]@HOST[:PORT]/DBNAME".
namespace VexDb {

struct DatabaseUrl
{
    enum class Kind { SQLite, PostgreSQL };
    Kind kind = Kind::SQLite;
    QString path; // SQLite
    QString user, password, host, dbName; // PostgreSQL
    int port = 5432;

    // false with a one-line reason in *error when the text is not a URL of
    // either kind.
    static bool parse(const QString &text, DatabaseUrl *url, QString *error);
    QString driverName() const; // QSQLITE or QPSQL
};

// Limits of a PostgreSQL connection, so that a database that stops
// answering ends a read with an error instead of hanging it.
struct OpenOptions
{
    int connectTimeoutS = 10;
    int statementTimeoutMs = 0; // 0: none
};

// Opens a connection under connectionName (replacing one of that name).
// Returns an invalid/closed database and sets *error on failure.
QSqlDatabase open(const QString &url, const QString &connectionName, QString *error,
                  const OpenOptions &options = {});

} // namespace VexDb
