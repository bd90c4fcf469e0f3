// A child process for the library tests: runs one import or deletion against the
// library under a given root folder (<root>/Documents/chats), as the application would.
// The test can have it killed at an exact moment or run it with less than it needs:
//
//   DOVRIN_KILL_AT_STEP=n    SIGKILL just before the n-th change to the file system
//                            (a rename, a removal or a new folder) of the operation;
//   DOVRIN_KILL_AT_ENTRY=n   SIGKILL when the extractor reaches the n-th archive entry;
//   DOVRIN_FILE_SIZE_LIMIT=n no file may grow beyond n bytes (RLIMIT_FSIZE), as on a
//                            full disk;
//   DOVRIN_AS_NOBODY=1       run as an unprivileged user, so permissions hold for root.
//
// It prints "steps <n>" (changes made), then one line with the outcome. The calls are
// counted where the executable's own definitions take the place of the C library's for
// the whole process (ELF); elsewhere it counts none.
#include "framework/app_engine.h"
#include "host/plugins/native_plugins.h"
#include "library/archive_import.h"
#include "library/chat_library.h"
#include "library/positional_index.h"
#include "support/fake_plugins.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QCoroTask>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dovrin;

namespace {

std::atomic<bool> armed{false};
std::atomic<long> steps{0};
long killAtStep = 0;

void step()
{
    if (!armed.load())
        return;
    const long n = ++steps;
    if (killAtStep > 0 && n == killAtStep)
        ::raise(SIGKILL);
}

template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

long envNumber(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::atol(v) : 0;
}

// The real extractor, killed at the chosen entry.
class KillingExtractor final : public platform::ZipExtractor {
public:
    explicit KillingExtractor(long killAtEntry) : inner_(host::plugins::createZipExtractor()), killAt_(killAtEntry) {}
    platform::ZipResult extract(const QString& zipPath, const QString& destinationDir, const EntryCallback& onEntry,
                                const platform::ZipLimits& limits) override
    {
        return inner_->extract(zipPath, destinationDir, [&](const platform::ZipEntryInfo& entry) {
            if (killAt_ > 0 && ++entries_ == killAt_)
                ::raise(SIGKILL);
            return onEntry(entry);
        }, limits);
    }

private:
    std::shared_ptr<platform::ZipExtractor> inner_;
    long killAt_;
    long entries_ = 0;
};

} // namespace

// Every change to the file system in this process passes through here.
extern "C" {
int rename(const char* from, const char* to)
{
    step();
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}
int renameat(int a, const char* from, int b, const char* to)
{
    step();
    return real<int (*)(int, const char*, int, const char*)>("renameat")(a, from, b, to);
}
#ifdef __linux__
int renameat2(int a, const char* from, int b, const char* to, unsigned flags)
{
    step();
    return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(a, from, b, to, flags);
}
#endif
int unlink(const char* path)
{
    step();
    return real<int (*)(const char*)>("unlink")(path);
}
int unlinkat(int dir, const char* path, int flags)
{
    step();
    return real<int (*)(int, const char*, int)>("unlinkat")(dir, path, flags);
}
int rmdir(const char* path)
{
    step();
    return real<int (*)(const char*)>("rmdir")(path);
}
int remove(const char* path)
{
    step();
    return real<int (*)(const char*)>("remove")(path);
}
int mkdir(const char* path, mode_t mode)
{
    step();
    return real<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}
int mkdirat(int dir, const char* path, mode_t mode)
{
    step();
    return real<int (*)(int, const char*, mode_t)>("mkdirat")(dir, path, mode);
}
}

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s import|delete|delete-at <root> <archive|folder|position>\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString root = QString::fromLocal8Bit(argv[2]);
    const QString what = QString::fromLocal8Bit(argv[3]);

    if (envNumber("DOVRIN_AS_NOBODY") && ::geteuid() == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 3;
    }
    if (const long limit = envNumber("DOVRIN_FILE_SIZE_LIMIT"); limit > 0) {
        // A write past the limit fails as on a full disk instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{rlim_t(limit), rlim_t(limit)};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0)
            return 3;
    }
    killAtStep = envNumber("DOVRIN_KILL_AT_STEP");

    platform::PluginRegistry registry;
    platform::LocalBinaryMessenger messenger;
    auto paths = std::make_shared<testing::TempPathProvider>(root);
    registry.registerPlugin<platform::PathProvider>(paths);
    registry.registerPlugin<platform::ZipExtractor>(std::make_shared<KillingExtractor>(envNumber("DOVRIN_KILL_AT_ENTRY")));
    platform::EngineContext ctx;
    ctx.registry = &registry;
    ctx.messenger = &messenger;
    AppEngine::install(ctx);

    auto library = library::ChatLibrary::create();
    QCoro::waitFor(library->_initChatsAndStorage());
    QString outcome;
    armed = true;
    if (mode == QLatin1String("import")) {
        library::ImportHost host{[] { return true; }, [] {}};
        const library::ImportOutcome out = QCoro::waitFor(
            library::_importArchive(library, what, QFileInfo(what).fileName(), nullptr, host));
        outcome = out.kind == library::ImportOutcome::Kind::Imported ? QStringLiteral("imported ") + out.folder
                  : out.alert ? QStringLiteral("alert ") + out.alert->text.message
                              : QStringLiteral("stopped");
    } else if (mode == QLatin1String("delete")) {
        const bool done = QCoro::waitFor(library->_deleteChatByFolder(what));
        outcome = done ? QStringLiteral("deleted") : QStringLiteral("failed");
    } else if (mode == QLatin1String("delete-at")) {
        const std::size_t position = std::size_t(what.toULongLong());
        const auto& entries = library->chatEntries();
        if (position >= entries.size())
            return 2;
        const library::PositionDeletion out = library::deleteChatAtPositionInFileBlocking(
            *library->chatsDir(), *library->chatIndexFile(), position, entries[position]);
        outcome = QStringLiteral("status ") + QString::number(int(out.status));
    } else {
        return 2;
    }
    armed = false;
    std::printf("steps %ld\n%s\n", steps.load(), outcome.toUtf8().constData());
    std::fflush(stdout);
    AppEngine::reset();
    return 0;
}
