// Two real Dovrin processes on one library (one home folder): the second start finds the
// library held and changes nothing in it; a lock left by a killed process is taken over.
// Both start in guest mode, so each would reach the home window, which loads the library
// and tidies what interrupted imports left.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString settings = home.filePath(QStringLiteral(".config/quarnel.com/Dovrin.conf"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).absolutePath()));
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\ndovrin_guest_mode_enabled=true\n");
    }

    void TearDown() override
    {
        for (auto& p : processes) {
            p->kill();
            p->waitForFinished(10000);
        }
    }

    QString chats() const { return home.filePath(QStringLiteral("Documents/chats")); }
    QString lockFile() const { return chats() + QStringLiteral("/chat_map.json.lock"); }
    QString index() const { return chats() + QStringLiteral("/chat_map.json"); }
    // What an import that was cut short leaves; the home's load tidies it away.
    QString interrupted() const { return chats() + QStringLiteral("/1700000000000.importing"); }

    QProcess& startDovrin()
    {
        auto& p = processes.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"})
            env.remove(QString::fromLatin1(var));
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(DOVRIN_TEST_HOST_EXECUTABLE), {});
        EXPECT_TRUE(p->waitForStarted(10000));
        return *p;
    }

    // The process id the lock file names, 0 without one.
    qint64 lockHolder() const
    {
        QFile file(lockFile());
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return file.readLine().trimmed().toLongLong();
    }

    // The first process has loaded the library (it wrote the empty index) and tidied it.
    bool libraryLoaded() const
    {
        if (!QTest::qWaitFor([&] { return QFileInfo::exists(index()); }, 60000))
            return false;
        QTest::qWait(500);
        return true;
    }

    void plantInterruptedImport() const
    {
        ASSERT_TRUE(QDir().mkpath(interrupted()));
        QFile part(interrupted() + QStringLiteral("/WhatsApp Chat.txt"));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write("12/03/2023, 10:15 - Anna: Hi\n");
    }

    QString listing() const
    {
        return QDir(chats()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(u", ");
    }

    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir home;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(SingleInstanceTest, ASecondStartOnAHeldLibrarySaysSoAndWritesNothing)
{
    QProcess& first = startDovrin();
    ASSERT_TRUE(libraryLoaded()) << first.readAllStandardError().toStdString();
    EXPECT_EQ(lockHolder(), first.processId());
    // The first one's import, half unpacked, and its index with a member only it wrote.
    ASSERT_NO_FATAL_FAILURE(plantInterruptedImport());
    const QByteArray indexBefore = R"({"chatMap":[],"writtenBy":"first"})";
    {
        QFile file(index());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(indexBefore) == indexBefore.size());
    }
    const QString listingBefore = listing();

    QProcess& second = startDovrin();
    QByteArray err;
    const bool told = QTest::qWaitFor([&] {
        err += second.readAllStandardError();
        return err.contains("Dovrin is already running");
    }, 15000);
    // Long enough for a home window to have loaded and tidied, had it come.
    QTest::qWait(2000);
    err += second.readAllStandardError();

    EXPECT_TRUE(told) << err.toStdString();
    EXPECT_TRUE(err.contains("Dovrin: Dovrin is already running (process " + QByteArray::number(first.processId())
                             + " holds the chat library " + chats().toLocal8Bit() + "); this start changes nothing."))
        << err.toStdString();
    EXPECT_EQ(second.state(), QProcess::Running) << "the message stays on screen until it is closed";
    EXPECT_TRUE(QFileInfo(interrupted()).isDir()) << "the second start tidied the first one's import away";
    EXPECT_EQ(readAll(index()), indexBefore);
    EXPECT_EQ(listing().toStdString(), listingBefore.toStdString());
    EXPECT_EQ(lockHolder(), first.processId());
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, TheLockOfAKilledProcessIsTakenOver)
{
    QProcess& first = startDovrin();
    ASSERT_TRUE(libraryLoaded()) << first.readAllStandardError().toStdString();
    ASSERT_EQ(lockHolder(), first.processId()) << "the first process holds no lock";
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(lockFile())) << "a killed process leaves its lock";
    ASSERT_NO_FATAL_FAILURE(plantInterruptedImport());

    QProcess& second = startDovrin();
    // It is the library's writer now: its load tidies what the killed one left.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(interrupted()); }, 60000));
    EXPECT_EQ(lockHolder(), second.processId());
    const QByteArray err = second.readAllStandardError();
    EXPECT_FALSE(err.contains("already running")) << err.toStdString();
}

} // namespace
