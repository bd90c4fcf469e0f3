/*
 * Each test gets its own TestEngine and a library that is created but not yet loaded. A test
 * writes files with seedLibrary, then calls load, which waits for the library's asynchronous
 * start, and reads the entries held in memory through folderValues. All paths are built from the
 * engine's documents folder.
 */
#pragma once
// Shared by the library tests: a test engine with the real ZIP extractor, a library in
// its documents folder, and small file helpers.

#include "support/escaped_text.h"
#include "support/fake_plugins.h"
#include "support/pool_gate.h"
#include "host/plugins/native_plugins.h"
#include "library/chat_library.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <utility>

namespace dovrin::testing {

// On a failed open this returns a fixed marker instead of empty bytes, so a check against a
// missing or unreadable file fails with readable output instead of matching empty content.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

// Parent folders are made first, so a deep path such as a chat folder's log can be written in one
// call; the result is true only when every byte was written.
inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

class LibraryFixture : public ::testing::Test {
protected:
    LibraryFixture()
    {
        // The extractor is registered in the constructor, so it is in place before any test body
        // runs.
        engine.registry.registerPlugin<platform::ZipExtractor>(host::plugins::createZipExtractor());
    }

    QString chatsDir() const { return engine.documents() + QStringLiteral("/chats"); }
    QString indexFile() const { return chatsDir() + QStringLiteral("/chat_map.json"); }
    // The folder value is appended as written, so a value holding "/" or ".." gives that raw path;
    // tests use this to plant folders the library must resolve for itself.
    QString chatDir(const QString& folder) const { return chatsDir() + QLatin1Char('/') + folder; }

    // Writes an index and a folder with one log per listed chat folder.
    void seedLibrary(const QByteArray& indexText, const QStringList& folders = {})
    {
        ASSERT_TRUE(writeAll(indexFile(), indexText));
        for (const auto& f : folders)
            ASSERT_TRUE(writeAll(chatDir(f) + QStringLiteral("/chat.txt"), "12/03/2023, 10:15 - Anna: Hi\n"));
    }

    // Blocks until the library's start finishes and returns whether it succeeded.
    bool load() { return QCoro::waitFor(library->_initChatsAndStorage()); }

    QStringList folderValues() const
    {
        QStringList out;
        for (const auto& e : library->chatEntries())
            out << library::entryFolder(e);
        return out;
    }

    TestEngine engine;
    // The library is created with the fixture, so a test can see it in its loading state before
    // load is called.
    std::shared_ptr<library::ChatLibrary> library = library::ChatLibrary::create();
};

} // namespace dovrin::testing
