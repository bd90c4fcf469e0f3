/*
 * Builds small RIFF media in memory with little-endian writers and writes them out: a WAV tone
 * assembled whole and written in one go, and an uncompressed AVI whose header, frames and index
 * are streamed to the file one after another. The chunk helper puts a tag and a 32-bit size in
 * front of every payload and pads odd ones, and list wraps a typed payload in a LIST chunk, so
 * nested headers are built from the inside out. pngBytes encodes a one-colour image into a byte
 * array without touching disk.
 */
#include "media_files.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QtEndian>

#include <cmath>
#include <cstdint>

namespace dovrin::testing {
namespace {

// Low byte first on every host, as RIFF sizes and fields require.
void put16(QByteArray& b, std::uint16_t v)
{
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}

void put32(QByteArray& b, std::uint32_t v)
{
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}

void putTag(QByteArray& b, const char* fourcc) { b.append(fourcc, 4); }

// The stored size leaves out the pad byte: a 5-byte payload records 5 but takes 14 bytes (8 + 5 +
// 1), so the next chunk starts at an even offset.
QByteArray chunk(const char* fourcc, const QByteArray& payload)
{
    QByteArray b;
    putTag(b, fourcc);
    put32(b, std::uint32_t(payload.size()));
    b.append(payload);
    if (payload.size() % 2)
        b.append('\0');
    return b;
}

// The type tag is part of the LIST payload, so the recorded size is 4 plus the payload size.
QByteArray list(const char* type, const QByteArray& payload)
{
    QByteArray inner;
    putTag(inner, type);
    inner.append(payload);
    return chunk("LIST", inner);
}

// False when the file cannot be opened or fewer bytes than given were written.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

bool writeWavFile(const QString& path, int durationMs, int sampleRate)
{
    // Widened to 64 bits before multiplying: 8000 Hz for 1500 ms gives 12000 samples.
    const std::uint32_t samples = std::uint32_t(std::int64_t(sampleRate) * durationMs / 1000);
    QByteArray fmt;
    put16(fmt, 1);  // PCM
    put16(fmt, 1);  // mono
    put32(fmt, std::uint32_t(sampleRate));
    // Byte rate: two bytes for each mono 16-bit sample.
    put32(fmt, std::uint32_t(sampleRate) * 2);
    put16(fmt, 2);   // block align
    put16(fmt, 16);  // bits per sample
    QByteArray data;
    data.reserve(int(samples) * 2);
    for (std::uint32_t i = 0; i < samples; ++i)
        put16(data, std::uint16_t(std::int16_t(8000 * std::sin(2 * M_PI * 440.0 * i / sampleRate))));
    QByteArray body;
    putTag(body, "WAVE");
    body.append(chunk("fmt ", fmt));
    body.append(chunk("data", data));
    return writeAll(path, chunk("RIFF", body));
}

bool writeAviFile(const QString& path, QSize frameSize, int frameCount, int fps)
{
    const int w = frameSize.width();
    const int h = frameSize.height();
    // Each row is padded to a multiple of four bytes: width 10 needs 30 bytes and is stored as 32.
    const int stride = (w * 3 + 3) & ~3;
    const std::uint32_t frameBytes = std::uint32_t(stride * h);

    QByteArray avih;
    // Integer division truncates: 25 fps gives 40000, 30 fps gives 33333.
    put32(avih, std::uint32_t(1000000 / fps));  // microseconds per frame
    put32(avih, frameBytes * std::uint32_t(fps));
    put32(avih, 0);
    put32(avih, 0x10);  // has an index
    put32(avih, std::uint32_t(frameCount));
    put32(avih, 0);
    put32(avih, 1);  // streams
    put32(avih, frameBytes);
    put32(avih, std::uint32_t(w));
    put32(avih, std::uint32_t(h));
    for (int i = 0; i < 4; ++i)
        put32(avih, 0);

    QByteArray strh;
    putTag(strh, "vids");
    putTag(strh, "DIB ");
    put32(strh, 0);  // flags
    put16(strh, 0);  // priority
    put16(strh, 0);  // language
    put32(strh, 0);  // initial frames
    put32(strh, 1);  // scale
    put32(strh, std::uint32_t(fps));
    put32(strh, 0);  // start
    put32(strh, std::uint32_t(frameCount));
    put32(strh, frameBytes);
    put32(strh, 0xFFFFFFFF);  // quality
    put32(strh, 0);           // sample size
    put16(strh, 0);
    put16(strh, 0);
    put16(strh, std::uint16_t(w));
    put16(strh, std::uint16_t(h));

    QByteArray strf;  // BITMAPINFOHEADER
    put32(strf, 40);
    put32(strf, std::uint32_t(w));
    put32(strf, std::uint32_t(h));
    put16(strf, 1);
    put16(strf, 24);
    put32(strf, 0);  // uncompressed
    put32(strf, frameBytes);
    put32(strf, 0);
    put32(strf, 0);
    put32(strf, 0);
    put32(strf, 0);

    const QByteArray hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));

    // The frames go to the file one by one, so a long clip never sits in memory whole;
    // the sizes in front of them are known from the frame size and count.
    const std::uint64_t frameChunk = 8 + std::uint64_t(frameBytes) + (frameBytes % 2);
    // A frame chunk is its 8-byte header, the frame and a pad byte when frameBytes is odd, exactly
    // what chunk() emits; movi adds its 4-byte tag, idx1 has 16 bytes per frame, and the RIFF size
    // adds the "AVI " tag and the 8-byte headers of the movi list and idx1.
    const std::uint64_t moviPayload = 4 + frameChunk * std::uint64_t(frameCount);
    const std::uint64_t idx1Payload = 16 * std::uint64_t(frameCount);
    const std::uint64_t riffPayload = 4 + std::uint64_t(hdrl.size()) + 8 + moviPayload + 8 + idx1Payload;
    // RIFF sizes are 32 bits, so a clip too large for them fails before the file is created.
    if (riffPayload > 0xFFFFFFFFu)
        return false;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray head;
    putTag(head, "RIFF");
    put32(head, std::uint32_t(riffPayload));
    putTag(head, "AVI ");
    head.append(hdrl);
    putTag(head, "LIST");
    put32(head, std::uint32_t(moviPayload));
    putTag(head, "movi");
    if (file.write(head) != head.size())
        return false;

    QByteArray idx1;
    QByteArray frame;
    for (int f = 0; f < frameCount; ++f) {
        // Each frame a different shade, so consecutive frames differ.
        QByteArray pixels(int(frameBytes), '\0');
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                char* p = pixels.data() + y * stride + x * 3;
                // The first byte of each pixel follows the frame (frame 3 gives 75, frame 11 wraps
                // to 19); the other two form a gradient over x and y.
                p[0] = char((f * 25) & 0xFF);
                p[1] = char((x * 4) & 0xFF);
                p[2] = char((y * 4) & 0xFF);
            }
        putTag(idx1, "00db");
        put32(idx1, 0x10);  // key frame
        // Offsets count from the "movi" tag, which is the 4: frame 2 starts at 4 + 2 × frameChunk.
        put32(idx1, std::uint32_t(4 + frameChunk * std::uint64_t(f)));
        put32(idx1, frameBytes);
        frame = chunk("00db", pixels);
        if (file.write(frame) != frame.size())
            return false;
    }
    // The index follows the movi list, where riffPayload already counted it.
    const QByteArray index = chunk("idx1", idx1);
    return file.write(index) == index.size() && file.flush();
}

QByteArray pngBytes(QSize size, const QColor& color)
{
    // Saved through a QBuffer over bytes, so the PNG never goes to a file.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace dovrin::testing
