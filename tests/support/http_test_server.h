#pragma once
// A real HTTP/1.1 server on 127.0.0.1 for tests that talk to the network.
//
// It listens on a random free port, records every request exactly as it arrived and
// answers from handlers the test sets. It lives on the thread that created it and is
// served by that thread's event loop, so it works while a test waits in
// QCoro::waitFor(...), waitUntil (wait_until.h) or QSignalSpy::wait.
//
//   dovrin::testing::HttpTestServer server;
//   ASSERT_TRUE(server.start());
//   server.on("/api/version-check", [](const RecordedRequest& r) {
//       return HttpTestResponse::json(200, R"({"latest_version":"9.0.0"})");
//   });
//   ... request server.url("/api/version-check") ...
//   ASSERT_EQ(server.requests().size(), 1);
//   EXPECT_EQ(server.requests()[0].header("X-Platform"), "macos");
//
// Answers can be shaped to exercise a client:
//   - status, reason, headers in the given order, body;
//   - delayMs: wait before the status line (a slow or hanging server);
//   - framing: Content-Length (default), chunked, or no length with the connection
//     closed after the body;
//   - contentLengthOverride: declare another length than the body has;
//   - pieceSize / pieceDelayMs: send the body in pieces with a pause between them;
//   - closeAfterBodyBytes: drop the connection after that many body bytes;
//   - stallAfterBodyBytes: after that many body bytes (0: right after the headers) send
//     nothing more and keep the connection open, until the client leaves or the test
//     calls closeStalled();
//   - dropWithoutAnswer: close the connection as soon as the request is read.
//   - onSent: called once the answer was fully written (or the connection dropped).
//
// Requests on one connection are served one after the other (keep-alive), unless the
// client or the answer asks to close. closedPort() gives a port where nothing listens,
// for tests of a refused connection.

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <optional>
#include <vector>

class QTcpSocket;

namespace dovrin::testing {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct RecordedRequest {
    QByteArray method;          // "GET", "POST", ...
    QByteArray target;          // the request target as sent: path plus "?query"
    QByteArray path;            // percent-encoded path, without the query
    QByteArray rawQuery;        // the query as sent, without "?" (empty when none)
    QByteArray httpVersion;     // "HTTP/1.1"
    HeaderList headers;         // every header line in the order received, names as sent
    QByteArray body;            // de-chunked when the client sent it chunked

    // The first header of that name (case-insensitive), or an empty value.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // Header names in the order received, as sent.
    QList<QByteArray> headerNames() const;
    // The query decoded into items, in order.
    QUrlQuery query() const { return QUrlQuery(QString::fromUtf8(rawQuery)); }
    QList<QPair<QString, QString>> queryItems() const
    {
        return query().queryItems(QUrl::FullyDecoded);
    }
};

struct HttpTestResponse {
    enum class Framing { ContentLength, Chunked, CloseDelimited };

    int status = 200;
    QByteArray reason;          // empty: the usual reason phrase for the status
    HeaderList headers;         // sent in this order, after the status line
    QByteArray body;
    Framing framing = Framing::ContentLength;
    std::optional<qint64> contentLengthOverride;
    int delayMs = 0;
    int pieceSize = 0;          // 0: the whole body in one write
    int pieceDelayMs = 0;
    qint64 closeAfterBodyBytes = -1;
    qint64 stallAfterBodyBytes = -1;
    bool dropWithoutAnswer = false;
    std::function<void()> onSent;

    static HttpTestResponse json(int status, const QByteArray& body);
    static HttpTestResponse text(int status, const QByteArray& body,
                                 const QByteArray& contentType = "text/plain; charset=utf-8");
    // A 200 answer holding a square picture of one colour, as a map tile server sends.
    static HttpTestResponse pngTile(const QColor& colour, int size = 256);
    HttpTestResponse& withHeader(const QByteArray& name, const QByteArray& value)
    {
        headers.append(qMakePair(name, value));
        return *this;
    }
};

using HttpTestHandler = std::function<HttpTestResponse(const RecordedRequest&)>;

class HttpTestServer : public QObject {
    Q_OBJECT
public:
    explicit HttpTestServer(QObject* parent = nullptr);
    ~HttpTestServer() override;

    // Listens on 127.0.0.1 at a random port; false when that fails.
    bool start();
    quint16 port() const;
    // "http://127.0.0.1:<port>" without a trailing slash.
    QString baseUrl() const;
    // The base address plus a path (and query) such as "/a/b?x=1".
    QUrl url(const QString& pathAndQuery = QString()) const;

    // Answers requests whose path (without the query, percent-decoded) equals path.
    void on(const QString& path, HttpTestHandler handler);
    // Answers every request that no path handler takes; the default answers 404.
    void setFallback(HttpTestHandler handler);

    const std::vector<RecordedRequest>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }
    // Spins the event loop until at least count requests arrived; false on time-out.
    bool waitForRequests(int count, int timeoutMs = 3000);
    int openConnections() const;
    // Connections held by stallAfterBodyBytes.
    int stalledConnections() const;
    // Spins the event loop until that many connections stall; false on time-out.
    bool waitForStalled(int count, int timeoutMs = 3000);
    // Closes every stalled connection, as a server that gives up mid-body.
    void closeStalled();

    // A port on 127.0.0.1 that nothing listens on.
    static quint16 closedPort();

Q_SIGNALS:
    void requestReceived();

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void serveNext(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const RecordedRequest& request);
    void sendResponse(QPointer<QTcpSocket> socket, HttpTestResponse response, bool closeAfter, bool headOnly);
    void sendBody(QPointer<QTcpSocket> socket, std::shared_ptr<HttpTestResponse> response,
                  qint64 offset, bool closeAfter);
    void finishResponse(QPointer<QTcpSocket> socket, bool closeAfter,
                        const std::function<void()>& onSent);

    QTcpServer server_;
    QHash<QString, HttpTestHandler> routes_;
    HttpTestHandler fallback_;
    std::vector<RecordedRequest> requests_;
    QHash<QTcpSocket*, std::shared_ptr<Connection>> connections_;
};

} // namespace dovrin::testing
