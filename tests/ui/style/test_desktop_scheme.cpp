// The desktop's colour-scheme preference read from a fake XDG desktop portal on a private bus.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDBusError>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "ui/style/desktop_scheme.h"

using namespace kovra;

namespace {

// The portal's Settings interface. It lives on a thread of its own, so a blocking call from the
// test's thread gets its answer as from a real portal.
class FakePortal : public QDBusVirtualObject {
public:
    // Current answers both Read and ReadOne, ReadOnly rejects ReadOne as an unknown method, and
    // Silent leaves a Read or ReadOne call without a reply.
    enum class Kind { Current, ReadOnly, Silent };  // ReadOnly: a portal before version 2

    // Called from the test's thread while handleMessage runs on the portal's; the lock makes kind
    // and value change together, so a reply never mixes two cases.
    void answer(Kind kind, const QVariant& value) {
        QMutexLocker lock(&mutex_);
        kind_ = kind;
        value_ = value;
    }

    QString introspect(const QString&) const override { return {}; }

    // Returns true on every path, which tells Qt that the message was dealt with. Returning false
    // would make Qt send an error reply of its own, and the silent case would no longer be silent.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QMutexLocker lock(&mutex_);
        const bool read_one = message.member() == QLatin1String("ReadOne");
        if (message.interface() != QLatin1String("org.freedesktop.portal.Settings") ||
            (!read_one && message.member() != QLatin1String("Read")) || (read_one && kind_ == Kind::ReadOnly)) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
            return true;
        }
        // Without a reply the caller waits until its own timeout expires.
        if (kind_ == Kind::Silent) return true;  // never answers
        const auto args = message.arguments();
        // The count is checked first, so args[0] and args[1] exist when they are compared.
        if (args.size() != 2 || args[0].toString() != QLatin1String("org.freedesktop.appearance") ||
            args[1].toString() != QLatin1String("color-scheme")) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("not found")));
            return true;
        }
        // Read wraps the value in one more variant.
        const QVariant value = read_one ? value_ : QVariant::fromValue(QDBusVariant(value_));
        // The reply is itself a variant. For the number 1, ReadOne sends variant(1) and Read sends
        // variant(variant(1)), so the code under test has to unwrap one level more for Read.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        return true;
    }

private:
    QMutex mutex_;
    Kind kind_ = Kind::Current;
    QVariant value_;
};

// Names under which Qt keeps the two connections. With separate ones the client's calls pass
// through the bus daemon as they would between two programs.
const QString SERVER = QStringLiteral("kovra_fake_portal"), CLIENT = QStringLiteral("kovra_portal_client");

// A private session bus without service activation, so that no real portal can answer.
struct DesktopPortal : testing::Test {
    // Shared by all tests of the suite. Pointers stay null and the address stays empty for
    // whatever was not reached during setup, and teardown and SetUp rely on that.
    static inline QTemporaryDir* dir = nullptr;
    static inline QProcess* daemon = nullptr;
    static inline QThread* thread = nullptr;
    static inline FakePortal* portal = nullptr;
    static inline QString address;

    static void SetUpTestSuite() {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // Leaves the address empty; SetUp then skips each test.
        if (exe.isEmpty()) return;
        dir = new QTemporaryDir;
        const QString config = dir->filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return;
        // With unix:dir the daemon picks the socket's name inside the temporary folder, so the
        // address is known only once the daemon prints it.
        file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                  "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                       .arg(dir->path())
                       .toUtf8());
        // Flushes the text to disk before the daemon reads it.
        file.close();
        daemon = new QProcess;
        // Without forking, the daemon remains the child that QProcess controls, so teardown can
        // stop it.
        daemon->start(exe, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address")});
        // Waits up to 5 seconds for the start and as long again for the first output, which is the
        // address.
        if (!daemon->waitForStarted(5000) || !daemon->waitForReadyRead(5000)) return;
        address = QString::fromUtf8(daemon->readLine()).trimmed();

        thread = new QThread;
        thread->start();
        portal = new FakePortal;
        // Done before registration, so that its messages are handled on the other thread; on the
        // test's own thread a blocking call would stop the portal from answering it.
        portal->moveToThread(thread);
        // The returned object can be dropped: Qt keeps the connection under its name, and client()
        // fetches it again.
        QDBusConnection::connectToBus(address, CLIENT);
        QDBusConnection server = QDBusConnection::connectToBus(address, SERVER);
        server.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal);
    }

    static void TearDownTestSuite() {
        // Both connections close first, so no new message reaches the portal while its thread is
        // ending.
        QDBusConnection::disconnectFromBus(CLIENT);
        QDBusConnection::disconnectFromBus(SERVER);
        if (thread) {
            // quit ends the thread's event loop and wait blocks until it has finished; only then
            // may the portal be deleted from here.
            thread->quit();
            thread->wait();
        }
        delete portal;  // its thread has ended
        delete thread;
        thread = nullptr;
        if (daemon) {
            daemon->terminate();
            // Killed only if it has not ended within 3 seconds of the polite request.
            if (!daemon->waitForFinished(3000)) daemon->kill();
            daemon->waitForFinished(3000);
        }
        delete daemon;
        // After the daemon, whose socket and configuration are in this folder.
        delete dir;
        portal = nullptr;
        daemon = nullptr;
        dir = nullptr;
    }

    void SetUp() override {
        // A missing dbus-daemon skips the test, whereas an installed one that did not start the
        // bus fails it below.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_FALSE(address.isEmpty()) << "the private bus did not start";
        ASSERT_TRUE(client().isConnected());
    }

    static QDBusConnection client() { return QDBusConnection(CLIENT); }
    // Only the well-known name comes and goes. The object stays registered on the connection, so
    // without the name the client finds no portal although the fake still exists.
    static void serve(bool on) {
        QDBusConnection server(SERVER);
        if (on) server.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        else server.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
};

}  // namespace

TEST_F(DesktopPortal, PortalPreferenceIsReadFromEitherSettingsMethod) {
    using Kind = FakePortal::Kind;
    struct Case {
        const char* name;
        Kind kind;
        QVariant value;
        SchemePreference expected;
    };
    const Case cases[] = {
        {"prefer dark", Kind::Current, QVariant::fromValue(1u), SchemePreference::Dark},
        {"prefer light", Kind::Current, QVariant::fromValue(2u), SchemePreference::Light},
        {"no preference", Kind::Current, QVariant::fromValue(0u), SchemePreference::NoPreference},
        {"unknown value", Kind::Current, QVariant::fromValue(7u), SchemePreference::NoPreference},
        {"not a number", Kind::Current, QVariant(QStringLiteral("dark")), SchemePreference::NoPreference},
        {"older portal, dark", Kind::ReadOnly, QVariant::fromValue(1u), SchemePreference::Dark},
        {"older portal, light", Kind::ReadOnly, QVariant::fromValue(2u), SchemePreference::Light},
    };
    serve(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the query, because the portal replies from its own thread as soon as the call
        // arrives.
        portal->answer(c.kind, c.value);
        EXPECT_EQ(portal_scheme_preference(client()), c.expected);
    }
}

TEST_F(DesktopPortal, AbsentOrSilentPortalGivesNoPreferenceWithoutWaitingLong) {
    serve(false);
    EXPECT_EQ(portal_scheme_preference(client()), SchemePreference::NoPreference);

    serve(true);
    // The value would mean dark if it were sent, so NoPreference below shows that the silence was
    // what counted.
    portal->answer(FakePortal::Kind::Silent, QVariant::fromValue(1u));
    QElapsedTimer clock;
    clock.start();
    // The client gives up after 200 ms; the 3 second limit below leaves room for a slow machine
    // and is still far under D-Bus's usual 25 second timeout.
    EXPECT_EQ(portal_scheme_preference(client(), 200), SchemePreference::NoPreference);
    EXPECT_LT(clock.elapsed(), 3000);  // one timeout, not a hang
    // The bus outlives this test, so the name is given up for the next one.
    serve(false);

    // A name that was never connected gives a disconnected QDBusConnection, which must also end in
    // no preference.
    EXPECT_EQ(portal_scheme_preference(QDBusConnection(QStringLiteral("no_such_connection"))),
              SchemePreference::NoPreference);
}

TEST_F(DesktopPortal, StartAppearanceDarkPaletteTellsOtherwiseThePortalDecides) {
    using Kind = FakePortal::Kind;
    struct Case {
        const char* name;
        bool palette_dark;
        bool portal_present;
        Kind kind;
        unsigned value;
        bool dark;
    };
    // The row without a portal still sets the value 1, which would give dark if it were read. The
    // last row pairs a dark palette with a silent portal to show that the palette alone settles
    // it.
    const Case cases[] = {
        {"light palette, portal prefers dark", false, true, Kind::Current, 1, true},
        {"light palette, portal prefers light", false, true, Kind::Current, 2, false},
        {"light palette, no preference", false, true, Kind::Current, 0, false},
        {"light palette, no portal", false, false, Kind::Current, 1, false},
        {"dark palette, portal prefers light", true, true, Kind::Current, 2, true},
        {"dark palette, silent portal is not asked", true, true, Kind::Silent, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.portal_present);
        portal->answer(c.kind, QVariant::fromValue(c.value));
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(desktop_prefers_dark(c.palette_dark, client(), 2000), c.dark);
        // Asking the silent portal would use up the 2000 ms timeout, so finishing within 1500 ms
        // proves it was not asked.
        if (c.kind == Kind::Silent) EXPECT_LT(clock.elapsed(), 1500);
    }
    serve(false);
}
