/*
 * Serves HTTP on a loopback port to the code under test, answering one request at a time per
 * connection. Each connection's bytes build up in its buffer until serveNext can parse a whole
 * request, meaning the head plus any Content-Length or chunked body. The request is then recorded,
 * routed by decoded path to a handler or the fallback, and answered through sendResponse, sendBody
 * and finishResponse, which can delay, split, stall, cut or drop the answer as the response asks.
 * While busy, a connection parses nothing more; finishResponse clears busy and schedules serveNext
 * for requests already buffered. A socket leaves the map when it disconnects.
 */
#include "support/http_test_server.h"

#include <QBuffer>
#include <QImage>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>

namespace dovrin::testing {

namespace {

// If 1 MiB is buffered without the blank line that ends a head, the socket is aborted rather than
// waiting for more.
constexpr qsizetype kMaxHeaderBytes = 1 << 20;

QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // An unlisted status gets the reason "Status" unless the response sets its own reason.
    default: return "Status";
    }
}

bool hasHeaderIn(const HeaderList& headers, const QByteArray& name)
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Decodes a chunked body that starts at from; returns false while it is incomplete.
// On success end is the offset just past the final CRLF.
bool decodeChunked(const QByteArray& buf, qsizetype from, QByteArray& body, qsizetype& end, bool& bad)
{
    qsizetype pos = from;
    body.clear();
    for (;;) {
        const qsizetype lineEnd = buf.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return false;
        QByteArray sizeText = buf.mid(pos, lineEnd - pos);
        const qsizetype semi = sizeText.indexOf(';');
        if (semi >= 0)
            sizeText.truncate(semi);
        bool ok = false;
        // The chunk size is hex after any ';' extension is cut off; for example "1a;x=y" gives 26.
        const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        // A malformed size sets bad, so the caller aborts the socket instead of waiting for more
        // bytes.
        if (!ok || size < 0) {
            bad = true;
            return false;
        }
        pos = lineEnd + 2;
        // A zero-size chunk ends the body. Trailer lines are skipped, not recorded, up to the
        // empty line.
        if (size == 0) {
            // Trailers, then an empty line.
            for (;;) {
                const qsizetype tEnd = buf.indexOf("\r\n", pos);
                if (tEnd < 0)
                    return false;
                const bool empty = tEnd == pos;
                pos = tEnd + 2;
                if (empty) {
                    end = pos;
                    return true;
                }
            }
        }
        // This waits until the chunk data and its following two bytes are all buffered; for
        // example size 5 at pos 10 needs at least 17 bytes.
        if (buf.size() < pos + size + 2)
            return false;
        body.append(buf.constData() + pos, size);
        pos += size + 2;
    }
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    // The first matching header wins. A missing header gives an empty array, which is why
    // hasHeader exists.
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const { return hasHeaderIn(headers, name); }

QList<QByteArray> RecordedRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto& h : headers)
        names.append(h.first);
    return names;
}

// Only Content-Type is set; framing, delays and the other options keep their defaults.
HttpTestResponse HttpTestResponse::json(int status, const QByteArray& body)
{
    HttpTestResponse r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
}

HttpTestResponse HttpTestResponse::text(int status, const QByteArray& body, const QByteArray& contentType)
{
    HttpTestResponse r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    return r;
}

HttpTestResponse HttpTestResponse::pngTile(const QColor& colour, int size)
{
    // The tile is a solid size-by-size image encoded as PNG and served with status 200 as
    // image/png.
    QImage tile(size, size, QImage::Format_RGB32);
    tile.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");
    return text(200, bytes, "image/png");
}

struct HttpTestServer::Connection {
    QByteArray buffer;
    bool busy = false;    // an answer is being written; later requests wait
    bool closing = false;
    bool stalled = false;
};

HttpTestServer::HttpTestServer(QObject* parent) : QObject(parent)
{
    // Requests with no route get a 404 plain-text "not found" unless setFallback replaces this.
    fallback_ = [](const RecordedRequest&) { return HttpTestResponse::text(404, "not found"); };
    connect(&server_, &QTcpServer::newConnection, this, &HttpTestServer::onNewConnection);
}

HttpTestServer::~HttpTestServer()
{
    server_.close();
    // The keys are copied and the map cleared first. Each socket's signals are disconnected before
    // it is aborted, so the disconnected lambda cannot touch the map or call deleteLater on a
    // socket deleted here.
    const auto sockets = connections_.keys();
    connections_.clear();
    for (QTcpSocket* s : sockets) {
        disconnect(s, nullptr, this, nullptr);
        s->abort();
        delete s;
    }
}

// Port 0 lets the system pick a free port; port() is meaningful only after this returns true.
bool HttpTestServer::start() { return server_.listen(QHostAddress::LocalHost, 0); }

quint16 HttpTestServer::port() const { return server_.serverPort(); }

QString HttpTestServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QUrl HttpTestServer::url(const QString& pathAndQuery) const
{
    return QUrl(baseUrl() + pathAndQuery);
}

void HttpTestServer::on(const QString& path, HttpTestHandler handler) { routes_.insert(path, std::move(handler)); }

void HttpTestServer::setFallback(HttpTestHandler handler) { fallback_ = std::move(handler); }

bool HttpTestServer::waitForRequests(int count, int timeoutMs)
{
    // qWaitFor runs the event loop, which is what lets the server accept and answer. The count is
    // of all requests since construction, not new ones.
    return QTest::qWaitFor([&] { return int(requests_.size()) >= count; }, timeoutMs);
}

int HttpTestServer::openConnections() const { return int(connections_.size()); }

int HttpTestServer::stalledConnections() const
{
    int n = 0;
    for (const auto& conn : connections_)
        n += conn->stalled ? 1 : 0;
    return n;
}

bool HttpTestServer::waitForStalled(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return stalledConnections() >= count; }, timeoutMs);
}

void HttpTestServer::closeStalled()
{
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        if (!it.value()->stalled)
            continue;
        // Setting closing stops further parsing on the connection. disconnectFromHost lets written
        // bytes go out, and the stopped body is never resumed.
        it.value()->stalled = false;
        it.value()->closing = true;
        it.key()->disconnectFromHost();
    }
}

quint16 HttpTestServer::closedPort()
{
    // Listening and then closing yields a port that was free a moment ago and has no listener. If
    // listening fails, this returns 1.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    const quint16 p = probe.serverPort();
    probe.close();
    return p;
}

void HttpTestServer::onNewConnection()
{
    // The loop drains every pending connection, since one newConnection signal can stand for
    // several.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connections_.insert(socket, std::make_shared<Connection>());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            connections_.remove(socket);
            socket->deleteLater();
        });
        // Bytes may have arrived before readyRead was connected, so they are handled now.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void HttpTestServer::onReadyRead(QTcpSocket* socket)
{
    auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    it.value()->buffer.append(socket->readAll());
    serveNext(socket);
}

void HttpTestServer::serveNext(QTcpSocket* socket)
{
    auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    const std::shared_ptr<Connection> conn = it.value();
    // While a request is being answered, further requests wait in the buffer. Once closing is set,
    // nothing more is parsed.
    if (conn->busy || conn->closing)
        return;

    QByteArray& buf = conn->buffer;
    const qsizetype headEnd = buf.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buf.size() > kMaxHeaderBytes)
            socket->abort();
        return;
    }

    RecordedRequest req;
    // Lines are split on '\n'. The request line is trimmed and header lines lose a trailing '\r'.
    const QList<QByteArray> lines = buf.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        socket->abort();
        return;
    }
    req.method = requestLine[0];
    req.target = requestLine[1];
    req.httpVersion = requestLine[2];
    const qsizetype q = req.target.indexOf('?');
    req.path = q < 0 ? req.target : req.target.left(q);
    req.rawQuery = q < 0 ? QByteArray() : req.target.mid(q + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon, or with an empty name, are skipped.
        if (colon <= 0)
            continue;
        req.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    const qsizetype bodyStart = headEnd + 4;
    qsizetype consumed = bodyStart;
    // Chunked encoding takes precedence over Content-Length. With neither header the body is empty
    // and only the head is consumed.
    if (req.header("Transfer-Encoding").toLower().contains("chunked")) {
        bool bad = false;
        qsizetype end = 0;
        if (!decodeChunked(buf, bodyStart, req.body, end, bad)) {
            if (bad)
                socket->abort();
            return;
        }
        consumed = end;
    } else if (req.hasHeader("Content-Length")) {
        bool ok = false;
        const qint64 length = req.header("Content-Length").toLongLong(&ok);
        if (!ok || length < 0) {
            socket->abort();
            return;
        }
        // The body is not fully buffered yet; the next readyRead calls this again.
        if (buf.size() - bodyStart < length)
            return;
        req.body = buf.mid(bodyStart, length);
        consumed = bodyStart + length;
    }
    // Only this request's bytes are removed, so pipelined requests stay buffered.
    buf.remove(0, consumed);

    // The connection is marked busy before the signal and handler run, so nothing re-entering
    // serveNext can start a second answer.
    conn->busy = true;
    requests_.push_back(req);
    Q_EMIT requestReceived();
    answer(socket, req);
}

void HttpTestServer::answer(QTcpSocket* socket, const RecordedRequest& request)
{
    // Routes match the percent-decoded path without the query; for example "/a%20b?x=1" matches
    // the route "/a b".
    const QString decodedPath = QUrl::fromPercentEncoding(request.path);
    auto route = routes_.constFind(decodedPath);
    HttpTestResponse response = route != routes_.constEnd() ? route.value()(request) : fallback_(request);

    const bool clientCloses = request.header("Connection").toLower() == "close"
                              || request.httpVersion == "HTTP/1.0";
    // Any Connection header in the response forces a close after sending, whatever its value.
    const bool closeAfter = clientCloses || response.framing == HttpTestResponse::Framing::CloseDelimited
                            || hasHeaderIn(response.headers, "Connection");
    const bool headOnly = request.method == "HEAD";

    // The QPointer lets a delayed send notice that the socket was deleted meanwhile.
    QPointer<QTcpSocket> guarded(socket);
    if (response.delayMs > 0) {
        QTimer::singleShot(response.delayMs, this, [this, guarded, response, closeAfter, headOnly] {
            sendResponse(guarded, response, closeAfter, headOnly);
        });
    } else {
        sendResponse(guarded, std::move(response), closeAfter, headOnly);
    }
}

void HttpTestServer::sendResponse(QPointer<QTcpSocket> socket, HttpTestResponse response, bool closeAfter,
                                  bool headOnly)
{
    // onSent still runs when the socket is gone, so a test waiting on it is not left hanging.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        if (response.onSent)
            response.onSent();
        return;
    }
    // Aborting writes nothing, and closing keeps the connection from parsing anything further
    // before it disconnects.
    if (response.dropWithoutAnswer) {
        if (auto it = connections_.find(socket.data()); it != connections_.end())
            it.value()->closing = true;
        socket->abort();
        if (response.onSent)
            response.onSent();
        return;
    }

    // The status line always says HTTP/1.1, whatever version the request used.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
                      + (response.reason.isEmpty() ? reasonFor(response.status) : response.reason) + "\r\n";
    for (const auto& h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    switch (response.framing) {
    case HttpTestResponse::Framing::ContentLength:
        // A Content-Length header set by the response wins. Otherwise contentLengthOverride can
        // declare a length other than the body's, for example 100 for a 10-byte body.
        if (!hasHeaderIn(response.headers, "Content-Length"))
            head += "Content-Length: "
                    + QByteArray::number(response.contentLengthOverride.value_or(response.body.size())) + "\r\n";
        break;
    case HttpTestResponse::Framing::Chunked:
        if (!hasHeaderIn(response.headers, "Transfer-Encoding"))
            head += "Transfer-Encoding: chunked\r\n";
        break;
    case HttpTestResponse::Framing::CloseDelimited:
        break;
    }
    if (closeAfter && !hasHeaderIn(response.headers, "Connection"))
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);

    // A HEAD answer sends the head alone, while its Content-Length still describes the body.
    if (headOnly) {
        finishResponse(socket, closeAfter, response.onSent);
        return;
    }
    // The response is shared, so each delayed piece works on one copy instead of copying the body
    // again.
    sendBody(socket, std::make_shared<HttpTestResponse>(std::move(response)), 0, closeAfter);
}

void HttpTestServer::sendBody(QPointer<QTcpSocket> socket, std::shared_ptr<HttpTestResponse> response,
                              qint64 offset, bool closeAfter)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
        if (response->onSent)
            response->onSent();
        return;
    }
    const bool chunked = response->framing == HttpTestResponse::Framing::Chunked;
    const qint64 total = response->body.size();
    const qint64 cut = response->closeAfterBodyBytes;
    const qint64 stall = response->stallAfterBodyBytes;

    // The stall check comes first. For example, with a 10-byte body and stall 4, four bytes are
    // written and the next call stops here with the connection marked stalled. A stall at or
    // beyond the body size never triggers.
    if (stall >= 0 && offset >= stall && offset < total) {
        // Nothing more: the connection stays open and busy until it is closed.
        if (auto it = connections_.find(socket.data()); it != connections_.end())
            it.value()->stalled = true;
        return;
    }

    // A cut of 0 closes the connection before any body byte is written.
    if (cut >= 0 && offset >= cut) {
        // Drop the connection mid-body: what was written still reaches the client.
        if (auto it = connections_.find(socket.data()); it != connections_.end())
            it.value()->closing = true;
        socket->disconnectFromHost();
        if (response->onSent)
            response->onSent();
        return;
    }
    if (offset >= total) {
        // This is the chunked terminator: a zero-size chunk with an empty trailer section.
        if (chunked)
            socket->write("0\r\n\r\n");
        finishResponse(socket, closeAfter, response->onSent);
        return;
    }

    // Each piece is capped by pieceSize and by the cut and stall offsets. For example, a 10-byte
    // body with pieceSize 4 goes out as pieces of 4, 4 and 2.
    qint64 n = response->pieceSize > 0 ? qMin<qint64>(response->pieceSize, total - offset) : total - offset;
    if (cut >= 0)
        n = qMin(n, cut - offset);
    if (stall >= 0)
        n = qMin(n, stall - offset);
    const QByteArray piece = response->body.mid(offset, n);
    if (chunked)
        socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    else
        socket->write(piece);
    offset += n;

    // The delay applies only between pieces. After the last piece, or at a cut or stall offset,
    // the next step runs at once in the same call.
    if (response->pieceDelayMs > 0 && offset < total && !(cut >= 0 && offset >= cut)
        && !(stall >= 0 && offset >= stall)) {
        QTimer::singleShot(response->pieceDelayMs, this, [this, socket, response, offset, closeAfter] {
            sendBody(socket, response, offset, closeAfter);
        });
    } else {
        sendBody(socket, response, offset, closeAfter);
    }
}

void HttpTestServer::finishResponse(QPointer<QTcpSocket> socket, bool closeAfter,
                                    const std::function<void()>& onSent)
{
    // onSent runs before the connection closes or the next request is served.
    if (onSent)
        onSent();
    if (!socket)
        return;
    auto it = connections_.find(socket.data());
    if (it == connections_.end())
        return;
    if (closeAfter) {
        it.value()->closing = true;
        socket->disconnectFromHost();
        return;
    }
    it.value()->busy = false;
    // The next buffered request is served on a later loop turn, not inside the call stack that
    // finished this one.
    QTimer::singleShot(0, this, [this, socket] {
        if (socket)
            serveNext(socket.data());
    });
}

} // namespace dovrin::testing
