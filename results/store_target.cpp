// The parts of the results store that need no connection: the database URLs and their parsing,
// the masking of secrets, the places of the default store and of the spool, and the statements'
// time limit. The program has these without loading the store's module (store.cpp).
#include "results/store.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include "results/failure.h"

namespace results {
namespace {

// The connection options a URI may carry, passed on to libpq as they are.
const QStringList kPassedOptions = {
    "sslmode",          "sslrootcert",          "sslcert",        "sslkey", "connect_timeout",
    "application_name", "target_session_attrs", "keepalives_idle"};

// An unset variable and an empty one both come back as an empty string, so the callers treat them
// alike.
QString Environment(const char* name) {
    return qEnvironmentVariable(name);
}

bool SafeOptionValue(const QString& value) {
    // An empty value passes. '%' and '&' do not, which lets destination() write options back
    // without encoding them and ParseTarget read the same values again.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_./:@+-]*$"));
    return safe.match(value).hasMatch();
}

} // namespace

int StatementTimeoutSeconds() {
    constexpr int kDefaultSeconds = 20, kLongestSeconds = 3600;
    // Read once per process, on the first call; a later change of the variable has no effect. 3600
    // is taken as it is, while 0, 3601 or a text that is no number gives 20.
    static const int seconds = [] {
        bool ok = false;
        int given = qEnvironmentVariableIntValue("KESTRELON_STORE_TIMEOUT", &ok);
        return ok && given >= 1 && given <= kLongestSeconds ? given : kDefaultSeconds;
    }();
    return seconds;
}

// ---- targets -------------------------------------------------------------------------------------
QString StoreTarget::display() const {
    switch (kind) {
    case Off:
        return QStringLiteral("off");
    case Sqlite:
        return path;
    case Postgres: {
        QString text = QStringLiteral("postgresql://");
        // The stars have a fixed length, so they do not tell the password's. Without a user the
        // password is left out altogether.
        if (!user.isEmpty())
            text += user + (password.isEmpty() ? QString() : QStringLiteral(":****")) + "@";
        if (!host.startsWith('/'))
            text += host;
        if (port > 0)
            text += ":" + QString::number(port);
        text += "/" + database;
        QStringList query;
        if (host.startsWith('/'))
            query << "host=" + host;
        query << options;
        if (!query.isEmpty())
            text += "?" + query.join('&');
        return text;
    }
    }
    return QString();
}

QString StoreTarget::destination() const {
    // The other kinds read back from their display text. A file named off stays a file, because
    // ParseTarget made its path absolute and the text is no longer just "off".
    if (kind != Postgres)
        return display();
    // Encoding keeps a separator inside a part from splitting the URL: database a/b becomes a%2Fb.
    // The characters in keep stay as they are.
    auto encoded = [](const QString& part, const QByteArray& keep = QByteArray()) {
        return QString::fromLatin1(QUrl::toPercentEncoding(part, keep));
    };
    QString text = QStringLiteral("postgresql://");
    // The password is dropped without stars, since ParseTarget would take "****" for the password
    // itself.
    if (!user.isEmpty())
        text += encoded(user) + "@";
    bool socket = host.startsWith('/');
    // An IPv6 address needs brackets, or its last colon would be read as the start of a port: ::1
    // with port 5433 becomes [::1]:5433.
    if (!socket)
        text += host.contains(':') ? "[" + host + "]" : encoded(host);
    if (port > 0)
        text += ":" + QString::number(port);
    text += "/" + encoded(database);
    QStringList query;
    if (socket)
        query << "host=" + encoded(host, "/");
    query << options;
    if (!query.isEmpty())
        text += "?" + query.join('&');
    return text;
}

bool StoreTarget::sameStore(const StoreTarget& other) const {
    if (kind != other.kind)
        return false;
    if (kind == Sqlite) {
        auto canonical = [](const QString& path) {
            // canonicalFilePath follows symbolic links but is empty for a file that does not
            // exist; the cleaned absolute path then stands in, so targets can be compared before
            // the file is made.
            QString real = QFileInfo(path).canonicalFilePath();
            return real.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : real;
        };
        return canonical(path) == canonical(other.path);
    }
    if (kind == Postgres) {
        constexpr int kDefaultPort = 5432;
        return host == other.host &&
               (port > 0 ? port : kDefaultPort) == (other.port > 0 ? other.port : kDefaultPort) &&
               database == other.database;
    }
    return true;
}

bool ParseTarget(const QString& text, StoreTarget* target, QString* error) {
    *target = StoreTarget();
    // The reset target is already Off, so there is nothing to fill in. A file of that name has to
    // be written as sqlite:off.
    if (text.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0)
        return true;
    bool postgres =
        text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"));
    if (!postgres) {
        QString path = text.startsWith(QLatin1String("sqlite:")) ? text.mid(7) : text;
        if (path.isEmpty())
            return Fail(error, QStringLiteral("the database URL names no file"));
        if (path.contains(QLatin1String("://")))
            return Fail(error, QStringLiteral("the database URL %1 is neither postgresql:// nor a file")
                                   .arg(MaskPassword(text)));
        target->kind = StoreTarget::Sqlite;
        // Made absolute at once, so a later change of the working directory does not move the
        // store.
        target->path = QFileInfo(path).absoluteFilePath();
        return true;
    }
    target->kind = StoreTarget::Postgres;
    QString rest = text.mid(text.indexOf(QLatin1String("://")) + 3);
    QString query;
    // The query is cut off first: the '/' in host=/run/postgresql must not count in the checks and
    // splits of the rest.
    int mark = rest.indexOf('?');
    if (mark >= 0) {
        query = rest.mid(mark + 1);
        rest = rest.left(mark);
    }
    // An '@' after the first '/' is a user name or password with a '/' in it, which would make the
    // rest of it a host and a port: say so without showing any of it.
    if (rest.indexOf('@') > rest.indexOf('/') && rest.indexOf('/') >= 0)
        return Fail(error,
                    QStringLiteral("the database URL has a '/' before its '@': write a '/' in a user name "
                                   "or password as %2F"));
    QString authority = rest, path;
    int slash = rest.indexOf('/');
    if (slash >= 0) {
        authority = rest.left(slash);
        path = rest.mid(slash + 1);
    }
    // Parts are decoded only after the split, so an encoded %40 or %2F in a name or password is
    // not taken for a separator.
    auto decode = [](const QString& part) { return QUrl::fromPercentEncoding(part.toUtf8()); };
    // The last '@' ends the user-info, so one written plainly in a password stays part of it.
    // Below, the first ':' ends the user name, so a password may hold colons too.
    int at = authority.lastIndexOf('@');
    if (at >= 0) {
        QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        int colon = userInfo.indexOf(':');
        target->user = decode(colon >= 0 ? userInfo.left(colon) : userInfo);
        if (colon >= 0)
            target->password = decode(userInfo.mid(colon + 1));
    }
    QString hostText = authority, portText;
    if (hostText.startsWith('[')) {
        int close = hostText.indexOf(']');
        if (close < 0)
            return Fail(error, QStringLiteral("the database URL has an unclosed [ in its host"));
        // For [::1]:5433 the bracket closes at index 4: after is ":5433", the port text "5433" and
        // the host "::1". With nothing after the bracket the port text is empty.
        QString after = hostText.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(':'))
            return Fail(error,
                        QStringLiteral("the database URL's host is followed by something other than a port"));
        portText = after.mid(1);
        hostText = hostText.mid(1, close - 1);
    } else if (int colon = hostText.lastIndexOf(':'); colon >= 0) {
        portText = hostText.mid(colon + 1);
        hostText = hostText.left(colon);
    }
    target->host = decode(hostText);
    // An empty port text, as in "db:", leaves the port at -1, meaning none given. A port parameter
    // in the query gets no such leave and must hold a number.
    if (!portText.isEmpty()) {
        bool ok = false;
        target->port = portText.toInt(&ok);
        if (!ok || target->port <= 0 || target->port > 65535)
            return Fail(error, QStringLiteral("the database URL's port is no port number (1 to 65535)"));
    }
    target->database = decode(path);
    for (const QString& pair : query.split('&', Qt::SkipEmptyParts)) {
        int equals = pair.indexOf('=');
        // A parameter without '=' is all key and has an empty value.
        QString key = decode(pair.left(equals < 0 ? pair.size() : equals));
        QString value = equals < 0 ? QString() : decode(pair.mid(equals + 1));
        if (key == QLatin1String("host")) {
            target->host = value;
        } else if (key == QLatin1String("port")) {
            bool ok = false;
            target->port = value.toInt(&ok);
            if (!ok || target->port <= 0 || target->port > 65535)
                return Fail(error, QStringLiteral("the database URL's port is no port number (1 to 65535)"));
        } else if (key == QLatin1String("dbname")) {
            target->database = value;
        } else if (key == QLatin1String("user")) {
            target->user = value;
        } else if (key == QLatin1String("password")) {
            target->password = value;
        } else if (kPassedOptions.contains(key)) {
            if (!SafeOptionValue(value))
                return Fail(
                    error,
                    QStringLiteral("the database URL's %1 value has characters it may not have").arg(key));
            target->options << key + "=" + value;
        } else {
            return Fail(error,
                        QStringLiteral("the database URL has the parameter %1, which Kestrelon does not know")
                            .arg(key));
        }
    }
    // Done after the query, so a user or dbname given there counts. With neither a user nor USER
    // set, the name stays empty.
    if (target->database.isEmpty())
        target->database = target->user.isEmpty() ? Environment("USER") : target->user;
    return true;
}

QString DataDirectory() {
    QString base = Environment("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask; otherwise the
    // place would depend on the working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/kestrelon");
}

QString DefaultTargetText() {
    QString text = Environment("KESTRELON_DATABASE");
    return text.isEmpty() ? DataDirectory() + QStringLiteral("/results.db") : text;
}

QString SpoolPath() {
    return DataDirectory() + QStringLiteral("/spool.db");
}

QString MaskPassword(const QString& text) {
    // Nothing to mask without a user-info's '@' or a password parameter: most texts (every message
    // of a run to the default store) go back as they are, without compiling the expressions.
    if (!text.contains(QLatin1Char('@')) && !text.contains(QLatin1String("password=")))
        return text;
    // scheme://user-info@: the user part has no '/', a password may have anything but blanks.
    static const QRegularExpression uri(
        QStringLiteral("\\b([A-Za-z][A-Za-z0-9+.-]*://)([^\\s@/?#:]*)(:[^\\s@]*)?@"));
    // The value ends at '&', a blank or an apostrophe, so the parameters or message text after it
    // stay readable.
    static const QRegularExpression parameter(QStringLiteral("(password=)[^&\\s']*"));
    QString masked;
    qsizetype done = 0;
    for (QRegularExpressionMatchIterator it = uri.globalMatch(text); it.hasNext();) {
        QRegularExpressionMatch match = it.next();
        masked += text.mid(done, match.capturedStart() - done);
        // Lowered only for the comparison; the text keeps the scheme as it was written.
        QString scheme = match.captured(1).toLower();
        // A PostgreSQL role name says who logs in and stays; any other user-info may be a token.
        if (scheme == QLatin1String("postgresql://") || scheme == QLatin1String("postgres://"))
            masked += match.captured(1) + match.captured(2) +
                      (match.captured(3).isEmpty() ? QString() : QStringLiteral(":****")) + "@";
        else
            masked += match.captured(1) + QStringLiteral("****@");
        // Marks where the copied text ends, so the next round adds just the gap between two URLs.
        // Without a match it stays 0 and the whole text is copied below.
        done = match.capturedEnd();
    }
    masked += text.mid(done);
    // Runs over the rebuilt text, so it also reaches the queries of the URLs:
    // ?password=x&sslmode=require becomes ?password=****&sslmode=require.
    masked.replace(parameter, QStringLiteral("\\1****"));
    return masked;
}

} // namespace results
