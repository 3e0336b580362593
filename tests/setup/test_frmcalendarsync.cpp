#include "behind.h"
#include "checks.h"
#include "doubles.h"
#include "radicaleserver.h"
#include "testenv.h"

#include "calsync/config.h"
#include "calsync/discovery.h"
#include "calsync/sync.h"
#include "core/apppaths.h"
#include "db/query.h"
#include "domain/busytimes.h"
#include "main/calendarcourier.h"
#include "main/frmmain.h"
#include "platform/windows.h"
#include "setup/frmcalendarsync.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace bm;
using platform::Answer;

namespace
{

const QString guideKey = QStringLiteral("calendar:guide@127.0.0.1");

// The UIDs of the events of the calendar at url, sorted.
QStringList eventUids(const calsync::Account &account, const QString &url)
{
    const calsync::Reply r = calsync::request(account, "REPORT", url, { { "Depth", "1" } },
        "<c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop>"
        "<c:calendar-data/></d:prop><c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter "
        "name=\"VEVENT\"/></c:comp-filter></c:filter></c:calendar-query>");
    QStringList uids;
    for (const QByteArray &line : r.body.split('\n'))
        if (line.trimmed().startsWith("UID:"))
            uids << QString::fromUtf8(line.trimmed().mid(4));
    uids.sort();
    return uids;
}

} // namespace

class TestFrmCalendarSync : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void foundChosenAndSaved();
    void refused_data();
    void refused();
    void closeWithChangesAsks();
    void syncNowWritesTripsAndReadsBusyTime();

private:
    bool open();
    template <class T> T *child(const char *name) const
    {
        T *c = m_window ? m_window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    void type(const char *name, const QString &text) { child<QLineEdit>(name)->setText(text); }
    void click(const char *name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    bool closed() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !m_window;
    }
    // Types the server's address and login and finds its calendars.
    bool find();

    QTemporaryDir m_config;
    test::RadicaleServer m_server;
    test::ScriptedMessages m_boxes;
    std::unique_ptr<test::FakeKeyring> m_keyring;
    QPointer<FrmMain> m_main;
    QPointer<FrmCalendarSync> m_window;
};

void TestFrmCalendarSync::initTestCase()
{
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    if (!test::RadicaleServer::available())
        QSKIP("radicale is not installed (scripts/setup.sh installs it)");
    QVERIFY(m_server.start());
}

void TestFrmCalendarSync::init()
{
    test::resetDatabase();
    QFile::remove(m_config.filePath(QStringLiteral("Brindlemoor/Brindlemoor.conf")));
    m_keyring = std::make_unique<test::FakeKeyring>();
    m_main = new FrmMain;
    m_main->show();
}

void TestFrmCalendarSync::cleanup()
{
    test::deleteWindows();
    m_boxes.clear();
    m_keyring.reset();
}

bool TestFrmCalendarSync::open()
{
    QAction *item = m_main->findChild<QAction *>(QStringLiteral("mnuCalendarSync"));
    if (!item)
        return false;
    item->trigger();
    m_window = qobject_cast<FrmCalendarSync *>(platform::findWindow(QStringLiteral("frmCalendarSync")));
    return m_window && m_window->isVisible();
}

bool TestFrmCalendarSync::find()
{
    type("txtServer", m_server.base());
    type("txtUser", QStringLiteral("guide"));
    type("txtPassword", QStringLiteral("secret"));
    click("cmdFind");
    return QTest::qWaitFor([&] { return !m_window->isFinding(); }, 30000);
}

void TestFrmCalendarSync::foundChosenAndSaved()
{
    QVERIFY(open());
    QCOMPARE(child<QLabel>("lblState")->text(), QStringLiteral("Not synced yet."));
    QVERIFY(find());
    QComboBox *calendar = child<QComboBox>("cboCalendar");
    const int trips = calendar->findText(QStringLiteral("Guided trips"));
    QVERIFY2(trips > 0, qPrintable(QStringLiteral("%1 calendars listed").arg(calendar->count())));
    calendar->setCurrentIndex(trips);
    QListWidget *busy = child<QListWidget>("lstBusyCalendars");
    QCOMPARE(busy->count(), 1);
    busy->item(0)->setCheckState(Qt::Checked);
    type("txtBusyAddress", QStringLiteral("webcal://example.com/holidays.ics"));
    child<QCheckBox>("chkReminders")->setChecked(true);
    click("cmdSave");
    QVERIFY(closed());

    calsync::Config kept;
    QVERIFY(calsync::readConfig(kept));
    QCOMPARE(kept.server, m_server.base());
    QCOMPARE(kept.user, QStringLiteral("guide"));
    QCOMPARE(kept.calendarUrl, m_server.calendarUrl());
    QCOMPARE(kept.calendarName, QStringLiteral("Guided trips"));
    QCOMPARE(kept.busyAddresses, QStringList { m_server.calendarUrl() });
    QCOMPARE(kept.subscription, QStringLiteral("webcal://example.com/holidays.ics"));
    QVERIFY(kept.reminders);
    QCOMPARE(m_keyring->secrets.value(guideKey), QStringLiteral("secret"));
    // The settings file never holds the password.
    QFile conf(m_config.filePath(QStringLiteral("Brindlemoor/Brindlemoor.conf")));
    QVERIFY(conf.open(QIODevice::ReadOnly));
    QVERIFY(!conf.readAll().contains("secret"));

    // Shown again as saved, before the server is asked.
    QVERIFY(open());
    QCOMPARE(child<QComboBox>("cboCalendar")->currentText(), QStringLiteral("Guided trips"));
    QCOMPARE(child<QListWidget>("lstBusyCalendars")->item(0)->checkState(), Qt::Checked);
    QCOMPARE(child<QLineEdit>("txtPassword")->text(), QStringLiteral("secret"));
    QVERIFY(!m_window->hasChanges());
}

void TestFrmCalendarSync::refused_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("subscription");
    QTest::addColumn<bool>("finding"); // the refusal comes from Find Calendars
    QTest::addColumn<QString>("message");
    const QString notAddress
        = QStringLiteral("The server's address must be a web address like "
                         "https://dav.example.com/, without a user name or password in it.");
    QTest::newRow("not the web") << "ftp://dav.example.com/"
                                 << "secret"
                                 << "" << false << notAddress;
    QTest::newRow("a password in the address") << "https://guide:secret@dav.example.com/"
                                               << "secret"
                                               << "" << false << notAddress;
    QTest::newRow("a subscription that is no address")
        << ""
        << "secret"
        << "holidays" << false
        << "\"holidays\" is not a calendar's web address (https://... or webcal://...).";
    QTest::newRow("a wrong password")
        << "radicale"
        << "wrong"
        << "" << true << "No calendar was found.\n\nThe server refused the user name or password.";
    QTest::newRow("no server there") << "http://127.0.0.1:9/"
                                     << "secret"
                                     << "" << true
                                     << "No calendar was found.\n\nThe server could not be reached";
}

void TestFrmCalendarSync::refused()
{
    QFETCH(QString, server);
    QFETCH(QString, password);
    QFETCH(QString, subscription);
    QFETCH(bool, finding);
    QFETCH(QString, message);
    QVERIFY(open());
    type("txtServer", server == QLatin1String("radicale") ? m_server.base() : server);
    type("txtUser", QStringLiteral("guide"));
    type("txtPassword", password);
    type("txtBusyAddress", subscription);
    m_boxes.expect(Answer::Ok);
    if (finding) {
        click("cmdFind");
        QVERIFY(QTest::qWaitFor([&] { return !m_window->isFinding(); }, 30000));
    } else {
        click("cmdSave");
    }
    QVERIFY2(m_boxes.last().text.startsWith(message), qPrintable(m_boxes.last().text));
    QVERIFY(m_window->isVisible());
    calsync::Config kept;
    QVERIFY(calsync::readConfig(kept));
    QCOMPARE(kept, calsync::Config());
    QVERIFY(m_keyring->secrets.isEmpty());
}

void TestFrmCalendarSync::closeWithChangesAsks()
{
    QVERIFY(open());
    type("txtServer", m_server.base());
    m_boxes.expect(Answer::No);
    QVERIFY(m_window->close());
    QCOMPARE(m_boxes.last().text, QStringLiteral("Save the changes to the calendar sync?"));
    calsync::Config kept;
    QVERIFY(calsync::readConfig(kept));
    QCOMPARE(kept.server, QString());
}

// The whole way: the settings saved in the window, the program's courier
// writes every trip to the calendar, reads the guide's own calendar back as
// busy time, and the window's line tells how it went.
void TestFrmCalendarSync::syncNowWritesTripsAndReadsBusyTime()
{
    const calsync::Account account = m_server.account();
    const QString own = m_server.base() + QStringLiteral("guide/own/");
    QCOMPARE(calsync::request(account, "MKCALENDAR", own).code, 201);
    const QDate day = QDate::currentDate().addDays(20);
    const QByteArray dentist = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"
                               "UID:dentist@test\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:"
        + day.toString(QStringLiteral("yyyyMMdd")).toLatin1()
        + "T140000\r\nDTEND:" + day.toString(QStringLiteral("yyyyMMdd")).toLatin1()
        + "T150000\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    QCOMPARE(calsync::request(account, "PUT", own + QStringLiteral("dentist.ics"),
                 { { "Content-Type", "text/calendar; charset=utf-8" } }, dentist)
                 .code,
        201);

    // The program's courier runs before any window opens; not set up, it
    // does nothing.
    const auto courier = startCalendarCourier();
    QSignalSpy rounds(courier.get(), &calsync::Courier::roundEnded);
    QVERIFY(open());
    QVERIFY(find());
    QComboBox *calendar = child<QComboBox>("cboCalendar");
    calendar->setCurrentIndex(calendar->findData(m_server.calendarUrl()));
    QListWidget *busy = child<QListWidget>("lstBusyCalendars");
    for (int i = 0; i < busy->count(); ++i)
        if (busy->item(i)->data(Qt::UserRole).toString() == own)
            busy->item(i)->setCheckState(Qt::Checked);
    QVERIFY(m_window->save());
    QCOMPARE(rounds.size(), 0);

    click("cmdSyncNow");
    QCOMPARE(child<QLabel>("lblState")->text(), QStringLiteral("Syncing\u2026"));
    QVERIFY(rounds.wait(60000));
    const QString state = child<QLabel>("lblState")->text();
    QVERIFY2(state.startsWith(QStringLiteral("Last sync ")) && state.contains(QStringLiteral("Up to date")),
        qPrintable(state));

    // Every dated booking of the database is on the calendar.
    QStringList expected;
    for (const QVariantList &row :
        test::rowsBehind(QStringLiteral("SELECT ID FROM Booking WHERE Date IS NOT NULL")))
        expected << QStringLiteral("booking-%1.").arg(row.value(0).toLongLong());
    const QStringList uids = eventUids(account, m_server.calendarUrl());
    QCOMPARE(uids.size(), expected.size());
    for (const QString &prefix : std::as_const(expected))
        QVERIFY2(
            std::any_of(uids.cbegin(), uids.cend(), [&](const QString &u) { return u.startsWith(prefix); }),
            qPrintable(prefix));
    QStringList notices;
    QVERIFY(busytimes::onDays(day, day, QString(), notices));
    QCOMPARE(notices, QStringList { "Dentist 14:00\u201315:00" });

    // A trip changed on the phone is written over by its next change, and
    // the sync's log says so.
    const QString uid = uids.first();
    const QString event = m_server.calendarUrl() + calsync::resourceName(uid);
    calsync::Reply phone = calsync::request(account, "GET", event);
    QCOMPARE(phone.code, 200);
    phone.body.replace("SUMMARY:", "SUMMARY:Moved by phone ");
    const int put
        = calsync::request(account, "PUT", event, { { "Content-Type", "text/calendar" } }, phone.body).code;
    QVERIFY2(put >= 200 && put < 300, qPrintable(QString::number(put)));
    const QString id = uid.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('-'), 1);
    BM_VERIFY(db::write(databasePath(), QStringLiteral("Booking"),
        QStringLiteral("UPDATE Booking SET Notes = 'Bring the big net' WHERE ID = %1").arg(id), {}));
    click("cmdSyncNow");
    QVERIFY(rounds.wait(60000));
    QTRY_VERIFY_WITH_TIMEOUT(!courier->busy(), 60000);
    const QString log = child<QPlainTextEdit>("txtLog")->toPlainText();
    QVERIFY2(log.contains(
                 QStringLiteral("had been changed in the calendar; Brindlemoor's trip was written over it")),
        qPrintable(log));
    QVERIFY(!calsync::request(account, "GET", event).body.contains("Moved by phone"));
}

BM_TEST_MAIN(TestFrmCalendarSync)
#include "test_frmcalendarsync.moc"
