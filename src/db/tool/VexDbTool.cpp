#include "VexDbTool.h"

#include "Database.h"
#include "DemoData.h"
#include "Schema.h"
#include "UserCommand.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>

#include <sys/stat.h>

namespace VexDb {

namespace {

const QString kConnection = QStringLiteral("vex-db");

struct DemoArgs
{
    QString url;
    DemoOptions options;
};

// A SQLite file this run creates: removed again if the run fails, and never
// readable by other users (it holds password hashes), nor its -wal and -shm.
class FreshFileGuard final
{
public:
    explicit FreshFileGuard(const QString &url)
    {
        DatabaseUrl parsed;
        if (DatabaseUrl::parse(url, &parsed, nullptr) && parsed.kind == DatabaseUrl::Kind::SQLite
            && parsed.path != QLatin1String(":memory:") && !QFileInfo::exists(parsed.path)) {
            m_path = parsed.path;
            m_umask = ::umask(S_IRWXO);
            ::umask(m_umask | S_IRWXO);
        }
    }
    ~FreshFileGuard()
    {
        if (!m_path.isEmpty())
            ::umask(m_umask);
    }
    FreshFileGuard(const FreshFileGuard &) = delete;
    FreshFileGuard &operator=(const FreshFileGuard &) = delete;
    void removeFile() const
    {
        if (m_path.isEmpty())
            return;
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(m_path + QLatin1String(suffix));
    }

private:
    QString m_path;
    mode_t m_umask = 0;
};

bool takeValue(const QStringList &args, int *i, QString *value)
{
    if (*i + 1 >= args.size())
        return false;
    *value = args.at(++*i);
    return true;
}

} // namespace

VexDbTool::VexDbTool(QTextStream &out, QTextStream &err) : m_out(out), m_err(err) {}

QString VexDbTool::usage()
{
    return QStringLiteral(
               "Usage:\n"
               "  vex-db init --database URL\n"
               "  vex-db demo --database URL [--scale N] [--seed S] [--today YYYY-MM-DD] "
               "[--replace]\n"
               "  vex-db user add|passwd|disable|enable LOGIN --database URL [--iterations N]\n"
               "  vex-db user list --database URL\n"
               "\n"
               "init    creates or upgrades the schema (safe to run again)\n"
               "demo    fills the database with a deterministic demo company;\n"
               "        scale 1 is about 20,000 request items (fractions allowed),\n"
               "        --replace clears existing rows first\n")
        + UserCommand::usage()
        + QStringLiteral("URL     sqlite:PATH or postgresql://USER[:PASS]@HOST[:PORT]/DBNAME\n");
}

int VexDbTool::fail(const QString &message, int code)
{
    m_err << "vex-db: " << message << Qt::endl;
    return code;
}

int VexDbTool::run(const QStringList &args)
{
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        m_out << usage();
        return Ok;
    }
    if (args.isEmpty())
        return fail(QStringLiteral("missing command (init, demo or user); see --help"),
                    BadArguments);
    const QString command = args.first();
    if (command == QLatin1String("user"))
        return UserCommand(m_out, m_err).run(args.mid(1));
    if (command != QLatin1String("init") && command != QLatin1String("demo"))
        return fail(QStringLiteral("unknown command \"%1\"; see --help").arg(command),
                    BadArguments);

    QString url;
    QStringList rest;
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--database")) {
            if (!takeValue(args, &i, &url))
                return fail(QStringLiteral("--database needs a URL"), BadArguments);
        } else {
            rest << args.at(i);
        }
    }
    if (url.isEmpty())
        return fail(QStringLiteral("--database URL is required"), BadArguments);
    QString error;
    if (!DatabaseUrl::parse(url, nullptr, &error))
        return fail(error, BadArguments);
    if (command == QLatin1String("init")) {
        if (!rest.isEmpty())
            return fail(QStringLiteral("unexpected argument \"%1\"").arg(rest.first()),
                        BadArguments);
        return init(url);
    }
    return demo(url, rest);
}

int VexDbTool::init(const QString &url)
{
    const FreshFileGuard fresh(url);
    QString error;
    int code = Ok;
    {
        QSqlDatabase db = open(url, kConnection, &error);
        if (!db.isOpen()) {
            fresh.removeFile();
            return fail(error);
        }
        const int before = Schema::version(db, &error);
        if (before < 0 || !Schema::migrate(db, &error)) {
            code = Failed;
        } else if (before == Schema::currentVersion()) {
            m_out << "schema already at version " << before << Qt::endl;
        } else {
            m_out << "schema upgraded from version " << before << " to "
                  << Schema::currentVersion() << Qt::endl;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
    if (code != Ok) {
        fresh.removeFile();
        return fail(error);
    }
    return Ok;
}

int VexDbTool::demo(const QString &url, const QStringList &args)
{
    DemoOptions options;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        QString value;
        bool ok = true;
        if (a == QLatin1String("--replace")) {
            options.replace = true;
        } else if (a == QLatin1String("--scale")) {
            ok = takeValue(args, &i, &value);
            options.scale = ok ? value.toDouble(&ok) : 0;
            ok = ok && options.scale >= DemoData::kMinScale
                 && options.scale <= DemoData::kMaxScale;
            if (!ok)
                return fail(QStringLiteral("--scale needs a number from %1 to %2")
                                .arg(DemoData::kMinScale).arg(DemoData::kMaxScale),
                            BadArguments);
        } else if (a == QLatin1String("--seed")) {
            ok = takeValue(args, &i, &value);
            options.seed = ok ? value.toUInt(&ok) : 0;
            if (!ok)
                return fail(QStringLiteral("--seed needs a whole number from 0 to 4294967295"),
                            BadArguments);
        } else if (a == QLatin1String("--today")) {
            ok = takeValue(args, &i, &value);
            options.today = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
            if (!ok || !options.today.isValid())
                return fail(QStringLiteral("--today needs a date as YYYY-MM-DD"), BadArguments);
        } else {
            return fail(QStringLiteral("unexpected argument \"%1\"").arg(a), BadArguments);
        }
    }

    const FreshFileGuard fresh(url);
    QString error;
    DemoCounts counts;
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    {
        QSqlDatabase db = open(url, kConnection, &error);
        if (!db.isOpen()) {
            fresh.removeFile();
            return fail(error);
        }
        ok = DemoData::write(db, options, {}, &counts, &error);
        db.close();
    }
    QSqlDatabase::removeDatabase(kConnection);
    if (!ok) {
        fresh.removeFile();
        return fail(error);
    }
    m_out << QStringLiteral("demo data written in %1 s: %2 branches, %3 products, "
                            "%4 consolidations, %5 request items, %6 order lines, "
                            "%7 stock rows")
                 .arg(timer.elapsed() / 1000.0, 0, 'f', 1)
                 .arg(counts.branches).arg(counts.products).arg(counts.consolidations)
                 .arg(counts.requestItems).arg(counts.orderLines).arg(counts.stockRows)
          << Qt::endl;
    return Ok;
}

} // namespace VexDb
