#pragma once
// Small media files written byte by byte, so playback tests need no sample files.

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

namespace dovrin::testing {

// A mono 16-bit PCM WAV file holding a tone of the given length.
bool writeWavFile(const QString& path, int durationMs, int sampleRate = 8000);

// An uncompressed AVI (24-bit RGB frames, no sound) of `frameCount` frames at `fps`.
bool writeAviFile(const QString& path, QSize frameSize, int frameCount, int fps);

// A PNG of one colour.
QByteArray pngBytes(QSize size, const QColor& color);

} // namespace dovrin::testing
