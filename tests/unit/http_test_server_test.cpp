// The loopback server other tests rely on: what it records and how it shapes answers,
// seen through the same HTTP client the application uses.

#include "support/http_test_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace dovrin::testing;

namespace {

// What one request looked like from the client's side; status stays 0 when no HTTP status line
// arrived, since a missing attribute converts to 0.
struct Outcome {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<qint64> pieceSizes;  // bytes per readyRead
    // Measured from just before sending to the end of the wait, so it includes any delay the
    // server adds before answering.
    qint64 elapsedMs = 0;
};

// Sends one request and runs a local event loop until the reply finishes or five seconds pass,
// collecting the body piece by piece so tests can see how the server split it.
Outcome fetch(QNetworkAccessManager& nam, QNetworkRequest request, const QByteArray& verb = "GET",
              const QByteArray& body = {})
{
    Outcome out;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = nam.sendCustomRequest(request, verb, body);
    // Each readyRead drains everything buffered so far, so pieceSizes gets one entry per signal
    // rather than per server write.
    QObject::connect(reply, &QNetworkReply::readyRead, [&] {
        const QByteArray piece = reply->readAll();
        out.pieceSizes.append(piece.size());
        out.body += piece;
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Keeps a server that never answers from hanging the test; on this timeout the reply is read
    // as it stands, unfinished.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    // Picks up bytes still buffered when finished arrived without a further readyRead.
    out.body += reply->readAll();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.error = reply->error();
    out.elapsedMs = clock.elapsed();
    // deleteLater leaves destruction to a later event loop pass instead of deleting the reply
    // inside this call.
    reply->deleteLater();
    return out;
}

// Each test gets a listening server and its own QNetworkAccessManager; the ASSERT in SetUp stops
// the test when the server cannot start.
class HttpTestServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    HttpTestServer server;
    QNetworkAccessManager nam;
};

} // namespace

// The two raw headers and the escaped blank in the query check that the server keeps header order
// and the undecoded query, while queryItems() decodes "a%20b" to "a b".
TEST_F(HttpTestServerTest, RecordsMethodPathQueryHeadersInOrderAndBody)
{
    server.on("/v1/accounts:signUp", [](const RecordedRequest&) { return HttpTestResponse::json(200, "{}"); });
    QNetworkRequest request(server.url("/v1/accounts:signUp?key=a%20b&x=1"));
    request.setRawHeader("X-First", "1");
    request.setRawHeader("X-Second", "2");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const Outcome out = fetch(nam, request, "POST", R"({"email":"a@b.c"})");

    EXPECT_EQ(out.status, 200);
    ASSERT_EQ(server.requests().size(), 1u);
    const RecordedRequest& r = server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/accounts:signUp");
    EXPECT_EQ(r.rawQuery, "key=a%20b&x=1");
    ASSERT_EQ(r.queryItems().size(), 2);
    EXPECT_EQ(r.queryItems()[0], qMakePair(QStringLiteral("key"), QStringLiteral("a b")));
    EXPECT_EQ(r.body, R"({"email":"a@b.c"})");
    // Looked up in lower case against the "Content-Type" set above, so the recorded header lookup
    // ignores case.
    EXPECT_EQ(r.header("content-type"), "application/json");
    const QList<QByteArray> names = r.headerNames();
    EXPECT_LT(names.indexOf("X-First"), names.indexOf("X-Second"));
}

// Three requests in a row through one manager: the server records all three but sees a single
// connection, so it keeps the connection open after a 404.
TEST_F(HttpTestServerTest, UnknownPathAnswers404AndConnectionIsReused)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fetch(nam, QNetworkRequest(server.url("/missing"))).status, 404);
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.openConnections(), 1);
}

struct BodyCase {
    const char* name;
    HttpTestResponse::Framing framing;
    int pieceSize;
    int pieceDelayMs;
};

// Case names, not bytes, in the test listings.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

// Each BodyCase runs against the started server inherited from HttpTestServerTest.
class BodyFraming : public HttpTestServerTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(BodyFraming, DeliversTheWholeBody)
{
    // Ten thousand bytes followed by "end", so a body cut anywhere fails the equality check at its
    // tail.
    const QByteArray body = QByteArray(10000, 'x') + "end";
    // The handler captures body by reference; that holds because fetch finishes before the test
    // returns.
    server.on("/file", [&](const RecordedRequest&) {
        HttpTestResponse r = HttpTestResponse::text(200, body, "application/zip");
        r.framing = GetParam().framing;
        r.pieceSize = GetParam().pieceSize;
        r.pieceDelayMs = GetParam().pieceDelayMs;
        return r;
    });
    const Outcome out = fetch(nam, QNetworkRequest(server.url("/file")));
    EXPECT_EQ(out.error, QNetworkReply::NoError);
    EXPECT_EQ(out.body, body);
    // Only a delay between pieces is relied on to make the client see more than one readyRead;
    // without one the pieces may arrive together.
    if (GetParam().pieceDelayMs > 0) {
        EXPECT_GT(out.pieceSizes.size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BodyFraming,
    ::testing::Values(BodyCase{"length", HttpTestResponse::Framing::ContentLength, 0, 0},
                      BodyCase{"chunked", HttpTestResponse::Framing::Chunked, 1000, 0},
                      BodyCase{"closeDelimited", HttpTestResponse::Framing::CloseDelimited, 0, 0},
                      BodyCase{"slowChunked", HttpTestResponse::Framing::Chunked, 2500, 30},
                      BodyCase{"slowLength", HttpTestResponse::Framing::ContentLength, 2500, 30}),
    [](const auto& info) { return std::string(info.param.name); });

// Of the 5000-byte body only the first 1000 bytes are sent before the close: the client keeps
// exactly those and reports an error.
TEST_F(HttpTestServerTest, ConnectionClosedMidBodyIsAnErrorForTheClient)
{
    server.on("/cut", [](const RecordedRequest&) {
        HttpTestResponse r = HttpTestResponse::text(200, QByteArray(5000, 'y'));
        r.closeAfterBodyBytes = 1000;
        return r;
    });
    const Outcome out = fetch(nam, QNetworkRequest(server.url("/cut")));
    EXPECT_NE(out.error, QNetworkReply::NoError);
    EXPECT_EQ(out.body.size(), 1000);
}

TEST_F(HttpTestServerTest, StalledBodyKeepsTheReplyOpenUntilTheServerCloses)
{
    // Two rounds: a stall right after the headers with no body bytes, and a stall after 700 bytes.
    for (const qint64 sent : {qint64(0), qint64(700)}) {
        server.on("/stall", [sent](const RecordedRequest&) {
            HttpTestResponse r = HttpTestResponse::text(200, QByteArray(5000, 's'));
            r.stallAfterBodyBytes = sent;
            return r;
        });
        // Uses nam.get instead of fetch, because fetch blocks until the reply ends while this test
        // has to act during the stall.
        QNetworkReply* reply = nam.get(QNetworkRequest(server.url("/stall")));
        QByteArray body;
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { body += reply->readAll(); });
        // Returns once one connection is being held stalled by the server.
        ASSERT_TRUE(server.waitForStalled(1));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 && body.size() == sent;
        }, 3000)) << "the headers and the bytes before the stall arrive";
        // Headers and the bytes before the stall have arrived, yet the reply is still open: the
        // stall alone keeps the connection alive.
        EXPECT_FALSE(reply->isFinished());

        server.closeStalled();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 3000));
        EXPECT_NE(reply->error(), QNetworkReply::NoError);
        // Adds what readyRead had not yet drained, so the total equals exactly the bytes sent
        // before the stall.
        EXPECT_EQ(body.size() + reply->readAll().size(), sent);
        EXPECT_EQ(server.stalledConnections(), 0);
        // A plain delete is used here; the reply has already finished.
        delete reply;
    }
}

// A 300 ms delay checked against 280 ms, leaving slack for timer granularity.
TEST_F(HttpTestServerTest, DelayHoldsTheAnswerBack)
{
    server.on("/slow", [](const RecordedRequest&) {
        HttpTestResponse r = HttpTestResponse::text(200, "late");
        r.delayMs = 300;
        return r;
    });
    const Outcome out = fetch(nam, QNetworkRequest(server.url("/slow")));
    EXPECT_EQ(out.body, "late");
    EXPECT_GE(out.elapsedMs, 280);
}

// Two failures: a server that closes without answering, and a port with no listener, which must
// give ConnectionRefusedError in particular.
TEST_F(HttpTestServerTest, DroppedRequestAndClosedPortFail)
{
    server.on("/drop", [](const RecordedRequest&) {
        HttpTestResponse r;
        r.dropWithoutAnswer = true;
        return r;
    });
    EXPECT_NE(fetch(nam, QNetworkRequest(server.url("/drop"))).error, QNetworkReply::NoError);

    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/").arg(HttpTestServer::closedPort()));
    EXPECT_EQ(fetch(nam, QNetworkRequest(closed)).error, QNetworkReply::ConnectionRefusedError);
}
