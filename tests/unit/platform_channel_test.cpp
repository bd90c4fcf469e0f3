/*
 * Tests MethodChannel over a LocalBinaryMessenger. A call goes through the codec to the channel's
 * method-call handler, and the handler answers through its MethodResult with success, error or
 * notImplemented. The checks cover handlers that never answer, throw, answer twice or answer late,
 * and replies that cannot be decoded.
 */
#include "platform/method_channel.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace dovrin::platform;

namespace {

// Starts from an Error coded "no answer", so a call whose callback never runs shows up as that
// error. The response is read as soon as invokeMethod returns, which works because a handler that
// answers at once delivers its reply before then.
MethodResponse call(const MethodChannel& channel, const QString& method, const QVariant& args = {})
{
    MethodResponse out;
    out.kind = MethodResponse::Kind::Error;
    out.errorCode = QStringLiteral("no answer");
    channel.invokeMethod(method, args, [&](const MethodResponse& r) { out = r; });
    return out;
}

} // namespace

TEST(MethodChannel, KnownMethodAnswersWithItsEncodedValue)
{
    LocalBinaryMessenger messenger;
    MethodChannel channel(&messenger, QStringLiteral("test/channel"));
    channel.setMethodCallHandler([](const MethodCall& c, MethodResult& r) {
        if (c.method == QLatin1String("echo"))
            r.success(QVariantList{c.arguments, QStringLiteral("ü ✓")});
        else
            r.notImplemented();
    });
    // The arguments cross the codec as well: the map with n = 7 comes back as the list's first
    // item, and the non-ASCII string survives encoding.
    const auto response = call(channel, QStringLiteral("echo"), QVariantMap{{QStringLiteral("n"), 7}});
    ASSERT_TRUE(response.isSuccess());
    const auto list = response.value.toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toMap().value(QStringLiteral("n")).toInt(), 7);
    EXPECT_EQ(list[1].toString(), QStringLiteral("ü ✓"));
}

TEST(MethodChannel, UnknownMethodAndMissingHandlerAnswerNotImplemented)
{
    LocalBinaryMessenger messenger;
    MethodChannel channel(&messenger, QStringLiteral("test/channel"));
    // No handler is set yet, so the call is answered NotImplemented.
    EXPECT_EQ(call(channel, QStringLiteral("anything")).kind, MethodResponse::Kind::NotImplemented);

    channel.setMethodCallHandler([](const MethodCall&, MethodResult& r) { r.notImplemented(); });
    EXPECT_EQ(call(channel, QStringLiteral("other"), 42).kind, MethodResponse::Kind::NotImplemented);

    // A handler that drops its result unanswered must not leave the caller waiting.
    channel.setMethodCallHandler([](const MethodCall&, MethodResult&) {});
    EXPECT_EQ(call(channel, QStringLiteral("forgotten")).kind, MethodResponse::Kind::NotImplemented);
}

TEST(MethodChannel, FailingHandlerAnswersWithAnErrorEnvelope)
{
    LocalBinaryMessenger messenger;
    MethodChannel channel(&messenger, QStringLiteral("test/channel"));
    // The exception's message becomes the reply's errorMessage.
    channel.setMethodCallHandler([](const MethodCall&, MethodResult&) { throw std::runtime_error("disk on fire"); });
    const auto response = call(channel, QStringLiteral("boom"));
    ASSERT_EQ(response.kind, MethodResponse::Kind::Error);
    EXPECT_EQ(response.errorMessage, QStringLiteral("disk on fire"));

    channel.setMethodCallHandler([](const MethodCall&, MethodResult& r) {
        r.error(QStringLiteral("E1"), QStringLiteral("explicit"));
        r.success(1);  // a second answer is ignored
    });
    const auto explicitError = call(channel, QStringLiteral("x"));
    ASSERT_EQ(explicitError.kind, MethodResponse::Kind::Error);
    EXPECT_EQ(explicitError.errorCode, QStringLiteral("E1"));
}

TEST(MethodChannel, AnswerMayArriveAfterTheHandlerReturned)
{
    LocalBinaryMessenger messenger;
    MethodChannel channel(&messenger, QStringLiteral("test/channel"));
    std::optional<MethodResult> pending;
    // A copy of the MethodResult can still answer after the handler returns; its success at 365
    // reaches the callback then.
    channel.setMethodCallHandler([&](const MethodCall&, MethodResult& r) { pending = r; });
    std::optional<MethodResponse> got;
    channel.invokeMethod(QStringLiteral("later"), {}, [&](const MethodResponse& r) { got = r; });
    EXPECT_FALSE(got.has_value());
    pending->success(QStringLiteral("done"));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->value.toString(), QStringLiteral("done"));
}

TEST(StandardMethodCodec, GarbageRepliesDecodeAsErrors)
{
    // Neither malformed reply decodes as a success; both come back with kind Error.
    EXPECT_EQ(StandardMethodCodec::decodeResponse(QByteArray("\x07junk", 5)).kind, MethodResponse::Kind::Error);
    EXPECT_EQ(StandardMethodCodec::decodeResponse(QByteArray("\x00", 1)).kind, MethodResponse::Kind::Error);
}
