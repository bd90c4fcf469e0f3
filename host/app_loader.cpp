#include "host/app_loader.h"

#include "host/log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QList>

#if __has_include(<elf.h>)
#include <elf.h>
#define DOVRIN_HOST_CHECKS_ELF 1
#endif

#include <cstring>

namespace dovrin::host {

#ifdef DOVRIN_HOST_CHECKS_ELF
namespace {

#if QT_POINTER_SIZE == 8
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
constexpr unsigned char kNativeClass = ELFCLASS64;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
constexpr unsigned char kNativeClass = ELFCLASS32;
#endif

// The loader maps the file's segments; a page past the end of a file cut short ends the
// process with a bus error instead of a message. So the tables the header names, and
// the segments they describe, must lie inside the file. Returns what is wrong, or
// nothing. Files that are not native ELF are left to the loader's own error.
QString truncation(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    Ehdr header{};
    const QByteArray head = file.read(qint64(sizeof header));
    if (head.size() < SELFMAG || std::memcmp(head.constData(), ELFMAG, SELFMAG) != 0)
        return {};
    if (head.size() < qint64(sizeof header))
        return QStringLiteral("the file ends inside its ELF header");
    std::memcpy(&header, head.constData(), sizeof header);
    if (header.e_ident[EI_CLASS] != kNativeClass)
        return {};

    const auto beyond = [size](quint64 offset, quint64 length) {
        return offset > quint64(size) || length > quint64(size) - offset;
    };
    const auto cut = [size](const char* what, quint64 end) {
        return QStringLiteral("the file is cut short: it has %1 bytes, its %2 needs %3")
            .arg(size)
            .arg(QLatin1String(what))
            .arg(end);
    };
    const quint64 programTable = quint64(header.e_phnum) * header.e_phentsize;
    if (beyond(header.e_phoff, programTable))
        return cut("program header table", header.e_phoff + programTable);
    const quint64 sectionTable = quint64(header.e_shnum) * header.e_shentsize;
    if (beyond(header.e_shoff, sectionTable))
        return cut("section header table", header.e_shoff + sectionTable);

    if (header.e_phentsize < sizeof(Phdr))
        return header.e_phnum == 0 ? QString() : QStringLiteral("its program headers are too small");
    for (quint64 i = 0; i < header.e_phnum; ++i) {
        Phdr segment{};
        if (!file.seek(qint64(header.e_phoff + i * header.e_phentsize))
            || file.read(reinterpret_cast<char*>(&segment), sizeof segment) != qint64(sizeof segment))
            return cut("program header table", header.e_phoff + programTable);
        if (segment.p_type == PT_LOAD && beyond(segment.p_offset, segment.p_filesz))
            return cut("loadable segment", segment.p_offset + segment.p_filesz);
    }
    return {};
}

} // namespace
#endif

QString defaultAppLibraryPath()
{
    const QString dir = QCoreApplication::applicationDirPath();
#if defined(Q_OS_MACOS)
    return dir + QStringLiteral("/App.dylib");
#elif defined(Q_OS_WIN)
    return dir + QStringLiteral("/App.dll");
#else
    return dir + QStringLiteral("/../lib/libApp.so");
#endif
}

namespace {

// The libraries loaded, never deleted: a library must outlive every object it created.
// Held from a static, so that a leak check does not take them for lost.
QList<QLibrary*>& loadedLibraries()
{
    static auto* held = new QList<QLibrary*>;
    return *held;
}

AppLoadResult failed(int exitCode, const QString& error)
{
    qCInfo(lcHost).noquote() << error;
    return {false, exitCode, error};
}

} // namespace

AppLoadResult loadAndStartApp(const QString& libraryPath, platform::EngineContext* engine)
{
    const QString shown = QFileInfo(libraryPath).absoluteFilePath();
    if (!QFileInfo(libraryPath).isFile())
        return failed(3, QStringLiteral("The App library was not found at %1").arg(shown));

#ifdef DOVRIN_HOST_CHECKS_ELF
    if (const QString wrong = truncation(libraryPath); !wrong.isEmpty())
        return failed(3, QStringLiteral("The App library at %1 could not be loaded: %2").arg(shown, wrong));
#endif

    auto* library = new QLibrary(libraryPath);
    if (!library->load()) {
        const QString reason = library->errorString();
        delete library;
        return failed(3, QStringLiteral("The App library at %1 could not be loaded: %2").arg(shown, reason));
    }
    auto entry = reinterpret_cast<platform::AppEntryPoint>(library->resolve(platform::kAppEntrySymbol));
    if (!entry) {
        // Nothing of it ran, so nothing needs it to stay.
        delete library;
        return failed(4, QStringLiteral("The App library at %1 has no entry point \"%2\"")
                             .arg(shown, QString::fromLatin1(platform::kAppEntrySymbol)));
    }
    loadedLibraries().append(library);
    const int rc = entry(engine);
    if (rc != 0)
        return failed(rc, QStringLiteral("The App library's entry point failed with code %1").arg(rc));
    return {true, 0, {}};
}

} // namespace dovrin::host
