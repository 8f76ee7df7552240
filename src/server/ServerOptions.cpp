#include "ServerOptions.h"

#include "SecurityFlags.h"
#include "TlsSetup.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>

namespace {

bool positiveNumber(const QString &text, qint64 max, qint64 *value)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n <= 0 || n > max)
        return false;
    *value = n;
    return true;
}

bool parseListen(const QString &text, ServerOptions *o)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    if (!ok || port > 65535)
        return false;
    o->listenHost = text.left(colon);
    o->listenPort = quint16(port);
    return true;
}

bool parseMetrics(const QString &text, ServerOptions *o)
{
    const qsizetype colon = text.lastIndexOf(u':');
    bool ok = false;
    const uint port = colon > 0 ? text.mid(colon + 1).toUInt(&ok) : 0;
    if (!ok || port > 65535)
        return false;
    o->metricsHost = text.left(colon);
    o->metricsPort = quint16(port);
    return true;
}

// The password of a PostgreSQL URL from a file only its owner reads, so that
// it is not on the command line for every user of the machine to see.
bool addPasswordFile(const QString &path, QString *url, QString *message)
{
    constexpr qint64 MaxBytes = 4096;
    QByteArray bytes;
    if (!TlsSetup::readSecretFile(path, MaxBytes, &bytes, message))
        return false;
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    QUrl parsed(*url, QUrl::StrictMode);
    if (!url->startsWith(QLatin1String("postgres")) || !parsed.isValid()) {
        *message = QStringLiteral("--database-password-file vale só para postgresql://");
        return false;
    }
    if (!parsed.password().isEmpty()) {
        *message = QStringLiteral("--database-password-file com senha também na URL");
        return false;
    }
    if (bytes.isEmpty() || bytes.contains('\n')) {
        *message = QStringLiteral("%1: esperada uma linha com a senha").arg(path);
        return false;
    }
    parsed.setPassword(QString::fromUtf8(bytes), QUrl::DecodedMode);
    *url = parsed.toString(QUrl::FullyEncoded);
    return true;
}

} // namespace

ServerOptions::Parse ServerOptions::parse(const QStringList &arguments, ServerOptions *o,
                                          QString *message)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Servidor de aplicação: atende VEX00300.rdmAcomPOL em JSON-RPC sobre TCP."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra esta ajuda."));
    const QCommandLineOption database(QStringLiteral("database"),
        QStringLiteral("Banco: sqlite:CAMINHO ou postgresql://USUARIO[:SENHA]@HOST[:PORTA]/BANCO."),
        QStringLiteral("URL"));
    const QCommandLineOption passwordFile(
        QStringLiteral("database-password-file"),
        QStringLiteral("Senha do PostgreSQL numa linha deste arquivo (não legível por grupo nem "
                       "outros), fora da linha de comando; ou PGPASSFILE."),
        QStringLiteral("ARQUIVO"));
    const QCommandLineOption listen(QStringLiteral("listen"),
        QStringLiteral("Endereço de escuta (padrão 127.0.0.1:7300; porta 0 escolhe uma livre)."),
        QStringLiteral("HOST:PORTA"));
    const QCommandLineOption threads(QStringLiteral("threads"),
        QStringLiteral("Threads de trabalho (padrão: número de núcleos)."), QStringLiteral("N"));
    const QCommandLineOption maxRequest(QStringLiteral("max-request-bytes"),
        QStringLiteral("Tamanho máximo de uma linha de requisição (padrão 1048576)."),
        QStringLiteral("N"));
    const QCommandLineOption maxConnections(QStringLiteral("max-connections"),
        QStringLiteral("Conexões simultâneas (padrão 256)."), QStringLiteral("N"));
    const QCommandLineOption idle(
        QStringLiteral("idle-timeout-s"),
        QStringLiteral("Fecha a conexão ociosa após N segundos (padrão 300)."),
        QStringLiteral("N"));
    const QCommandLineOption partial(QStringLiteral("partial-timeout-s"),
        QStringLiteral("Descarta linha incompleta após N segundos (padrão 30)."),
        QStringLiteral("N"));
    const QCommandLineOption maxOutput(QStringLiteral("max-output-bytes"),
        QStringLiteral("Respostas não lidas por conexão acima das quais ela deixa de ser lida "
                       "(padrão 4194304)."),
        QStringLiteral("N"));
    const QCommandLineOption maxReply(QStringLiteral("max-reply-bytes"),
        QStringLiteral("Tamanho máximo de uma resposta; maiores são recusadas (padrão 67108864)."),
        QStringLiteral("N"));
    const QCommandLineOption maxChain(QStringLiteral("max-chain-rows"),
        QStringLiteral("Linhas máximas de GetCadeiaPedidos; mais são recusadas "
                       "(padrão 2000000)."),
        QStringLiteral("N"));
    const QCommandLineOption maxBad(QStringLiteral("max-bad-lines"),
        QStringLiteral("Fecha a conexão após N linhas mal formadas seguidas (padrão 20)."),
        QStringLiteral("N"));
    const QCommandLineOption grace(QStringLiteral("stop-grace-s"),
        QStringLiteral("Ao receber SIGTERM, prazo para responder e enviar o pendente "
                       "(padrão 30)."),
        QStringLiteral("N"));
    const QCommandLineOption metrics(QStringLiteral("metrics"),
        QStringLiteral("Expõe métricas Prometheus em http://HOST:PORTA/metrics (padrão: "
                       "desligado; porta 0 escolhe uma livre)."),
        QStringLiteral("HOST:PORTA"));
    p.addOptions({ help, database, passwordFile, listen, threads, maxRequest, maxConnections, idle,
                   partial, maxOutput, maxReply, maxBad, grace, maxChain, metrics });
    const SecurityFlags security;
    p.addOptions(security.options());

    if (!p.parse(arguments)) {
        *message = p.errorText();
        return Parse::Error;
    }
    if (p.isSet(help)) {
        *message = p.helpText();
        return Parse::Help;
    }
    if (!p.positionalArguments().isEmpty()) {
        *message = QStringLiteral("argumento inesperado: %1").arg(p.positionalArguments().first());
        return Parse::Error;
    }
    o->databaseUrl = p.value(database);
    if (o->databaseUrl.isEmpty()) {
        *message = QStringLiteral("falta --database URL");
        return Parse::Error;
    }
    if (p.isSet(passwordFile) && !addPasswordFile(p.value(passwordFile), &o->databaseUrl, message))
        return Parse::Error;
    if (p.isSet(listen) && !parseListen(p.value(listen), o)) {
        *message = QStringLiteral("--listen inválido: %1 (esperado HOST:PORTA)")
                       .arg(p.value(listen));
        return Parse::Error;
    }
    if (p.isSet(metrics) && !parseMetrics(p.value(metrics), o)) {
        *message = QStringLiteral("--metrics inválido: %1 (esperado HOST:PORTA)")
                       .arg(p.value(metrics));
        return Parse::Error;
    }
    struct Numeric { const QCommandLineOption *option; qint64 max; qint64 value; };
    Numeric numbers[] = {
        {&threads, 256, QThread::idealThreadCount()},
        {&maxRequest, qint64(1) << 30, o->maxRequestBytes},
        {&maxConnections, 100000, o->maxConnections},
        {&idle, 86400 * 7, o->idleTimeoutS},
        {&partial, 86400, o->partialTimeoutS},
        {&maxOutput, qint64(1) << 32, o->maxOutputBytes},
        {&maxReply, qint64(1) << 32, o->maxReplyBytes},
        {&maxBad, 1000000, o->maxBadLines},
        {&grace, 3600, o->stopGraceS},
        {&maxChain, qint64(1) << 40, o->maxChainRows},
    };
    for (Numeric &n : numbers) {
        if (n.option->names().isEmpty() || !p.isSet(*n.option))
            continue;
        if (!positiveNumber(p.value(*n.option), n.max, &n.value)) {
            *message = QStringLiteral("--%1 inválido: %2 (esperado inteiro de 1 a %3)")
                           .arg(n.option->names().constFirst(), p.value(*n.option))
                           .arg(n.max);
            return Parse::Error;
        }
    }
    o->threads = int(std::max<qint64>(1, numbers[0].value));
    o->maxRequestBytes = numbers[1].value;
    o->maxConnections = int(numbers[2].value);
    o->idleTimeoutS = int(numbers[3].value);
    o->partialTimeoutS = int(numbers[4].value);
    o->maxOutputBytes = numbers[5].value;
    o->maxReplyBytes = numbers[6].value;
    o->maxBadLines = int(numbers[7].value);
    o->stopGraceS = int(numbers[8].value);
    o->maxChainRows = numbers[9].value;
    return security.read(p, o, message) ? Parse::Ok : Parse::Error;
}

bool ServerOptions::fromBalancer(const QHostAddress &peer) const
{
    for (const QPair<QHostAddress, int> &subnet : proxyFrom) {
        if (peer.isInSubnet(subnet))
            return true;
    }
    return false;
}

QString ServerOptions::displayUrl() const
{
    QString url = databaseUrl;
    static const QRegularExpression password(QStringLiteral("^(postgresql://[^:@/]*):[^@]*@"));
    url.replace(password, QStringLiteral("\\1:***@"));
    return url;
}
