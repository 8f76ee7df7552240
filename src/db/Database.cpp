#include "Database.h"

#include "DbLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace VexDb {

namespace {

const QString kSqlitePrefix = QStringLiteral("sqlite:");
const int kBusyTimeoutMs = 10000;

// Driver messages may span lines; callers print exactly one.
QString oneLine(const QString &text)
{
    QString s = text;
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s.simplified();
}

QString errorText(const QSqlError &e)
{
    QString t = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    if (t.trimmed().isEmpty())
        t = e.driverText();
    return oneLine(t);
}

bool parseSqlite(const QString &text, DatabaseUrl *url, QString *error)
{
    const QString path = text.mid(kSqlitePrefix.size());
    if (path.isEmpty()) {
        *error = QStringLiteral("URL sqlite sem o caminho do arquivo: \"%1\"").arg(text);
        return false;
    }
    url->kind = DatabaseUrl::Kind::SQLite;
    url->path = path;
    return true;
}

bool parsePostgres(const QString &text, DatabaseUrl *url, QString *error)
{
    const QUrl u(text, QUrl::StrictMode);
    const auto bad = [&](const QString &why) {
        *error = QStringLiteral("URL PostgreSQL inválida \"%1\": %2").arg(text, why);
        return false;
    };
    if (!u.isValid())
        return bad(u.errorString());
    if (u.userName().isEmpty())
        return bad(QStringLiteral("falta o usuário"));
    if (u.host().isEmpty())
        return bad(QStringLiteral("falta o servidor"));
    if (u.hasQuery() || u.hasFragment())
        return bad(QStringLiteral("parâmetros e fragmento não são aceitos"));
    const QString db = u.path().mid(1);
    if (db.isEmpty() || db.contains(QLatin1Char('/')))
        return bad(QStringLiteral("falta /BANCO depois do servidor"));
    const int port = u.port(5432);
    if (port < 1 || port > 65535)
        return bad(QStringLiteral("porta inválida"));
    url->kind = DatabaseUrl::Kind::PostgreSQL;
    url->user = u.userName();
    url->password = u.password();
    url->host = u.host();
    url->port = port;
    url->dbName = db;
    return true;
}

bool openSqlite(QSqlDatabase &db, const DatabaseUrl &url, QString *error)
{
    if (url.path != QLatin1String(":memory:")) {
        const QFileInfo file(url.path);
        if (file.exists() && !file.isFile()) {
            *error = QStringLiteral("%1 não é um arquivo").arg(url.path);
            return false;
        }
        if (!file.absoluteDir().exists()) {
            *error = QStringLiteral("a pasta de %1 não existe").arg(url.path);
            return false;
        }
    }
    db.setDatabaseName(url.path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) {
        *error = QStringLiteral("não foi possível abrir %1: %2")
                     .arg(url.path, errorText(db.lastError()));
        return false;
    }
    // WAL lets readers (the server) run while a writer loads; NORMAL sync is
    // safe with WAL (a crash loses at most the last commits, never consistency).
    const char *pragmas[] = {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"};
    for (const char *p : pragmas) {
        QSqlQuery q(db);
        if (!q.exec(QLatin1String(p))) {
            *error = QStringLiteral("%1 não pode ser usado como banco de dados: %2")
                         .arg(url.path, errorText(q.lastError()));
            db.close();
            return false;
        }
    }
    return true;
}

bool openPostgres(QSqlDatabase &db, const DatabaseUrl &url, QString *error,
                  const OpenOptions &options)
{
    db.setHostName(url.host);
    db.setPort(url.port);
    db.setUserName(url.user);
    db.setPassword(url.password);
    db.setDatabaseName(url.dbName);
    const int connectTimeoutS = qMax(1, options.connectTimeoutS);
    db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(connectTimeoutS));
    if (!db.open()) {
        *error = QStringLiteral("não foi possível conectar ao PostgreSQL %1:%2/%3: %4")
                     .arg(url.host).arg(url.port).arg(url.dbName, errorText(db.lastError()));
        return false;
    }
    QSqlQuery q(db);
    q.exec(QStringLiteral("SET client_min_messages TO WARNING"));
    if (options.statementTimeoutMs > 0) {
        q.prepare(QStringLiteral("SELECT set_config('statement_timeout', :ms, false)"));
        q.bindValue(QStringLiteral(":ms"), QString::number(options.statementTimeoutMs));
        if (!q.exec()) {
            *error = QStringLiteral("não foi possível definir o tempo limite das consultas: %1")
                         .arg(errorText(q.lastError()));
            db.close();
            return false;
        }
    }
    return true;
}

} // namespace

bool DatabaseUrl::parse(const QString &text, DatabaseUrl *url, QString *error)
{
    QString dummy;
    QString *err = error ? error : &dummy;
    DatabaseUrl parsed;
    bool ok = false;
    if (text.startsWith(kSqlitePrefix))
        ok = parseSqlite(text, &parsed, err);
    else if (text.startsWith(QLatin1String("postgresql://"))
             || text.startsWith(QLatin1String("postgres://")))
        ok = parsePostgres(text, &parsed, err);
    else
        *err = QStringLiteral("URL de banco de dados desconhecida \"%1\" (use sqlite:CAMINHO ou "
                              "postgresql://USUARIO[:SENHA]@SERVIDOR[:PORTA]/BANCO)")
                   .arg(text);
    if (ok && url)
        *url = parsed;
    return ok;
}

QString DatabaseUrl::driverName() const
{
    return kind == Kind::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QSqlDatabase open(const QString &urlText, const QString &connectionName, QString *error,
                  const OpenOptions &options)
{
    QString dummy;
    QString *err = error ? error : &dummy;
    DatabaseUrl url;
    if (!DatabaseUrl::parse(urlText, &url, err))
        return {};
    if (QSqlDatabase::contains(connectionName))
        QSqlDatabase::removeDatabase(connectionName);
    if (!QSqlDatabase::isDriverAvailable(url.driverName())) {
        *err = QStringLiteral("o driver Qt SQL %1 não está instalado").arg(url.driverName());
        return {};
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(url.driverName(), connectionName);
    const bool ok = url.kind == DatabaseUrl::Kind::SQLite ? openSqlite(db, url, err)
                                                          : openPostgres(db, url, err, options);
    if (!ok) {
        qCDebug(lcVexDb).noquote() << *err;
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return {};
    }
    return db;
}

} // namespace VexDb
