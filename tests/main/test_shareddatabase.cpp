#include "doubles.h"
#include "serverdb.h"
#include "testenv.h"

#include "core/apppaths.h"
#include "db/database.h"
#include "db/query.h"
#include "db/sharedchoice.h"
#include "main/startdatabase.h"
#include "maintenance/frmshareddatabase.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using namespace bm;

class TestSharedDatabase : public QObject
{
    Q_OBJECT
    QTemporaryDir config;

    QByteArray settingsText() const
    {
        QFile f(sharedchoice::settingsFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); }
    void init()
    {
        QFile::remove(sharedchoice::settingsFile());
        setDatabaseLocation(QString());
    }
    void cleanup()
    {
        test::deleteWindows();
        test::resetDatabase();
    }

    void addressOfTheParts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("tls");
        QTest::addColumn<QString>("uri");
        QTest::newRow("local socket") << "/var/run/postgresql" << 0 << "lodge"
                                      << "ann"
                                      << ""
                                      << "postgresql:///lodge?host=/var/run/postgresql&user=ann";
        QTest::newRow("server on the network") << "lodge.local" << 5433 << "trips"
                                               << "ann"
                                               << "require"
                                               << "postgresql://ann@lodge.local:5433/trips?sslmode=require";
        QTest::newRow("address of six parts") << "fd00::7" << 0 << "trips"
                                              << ""
                                              << "verify-full"
                                              << "postgresql://[fd00::7]/trips?sslmode=verify-full";
        QTest::newRow("blanks and signs in names")
            << "lodge.local" << 0 << "guide service"
            << "o'neil@lodge"
            << ""
            << "postgresql://o%27neil%40lodge@lodge.local/guide%20service";
    }
    void addressOfTheParts()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, tls);
        QFETCH(QString, uri);
        QCOMPARE(sharedchoice::uriOf({ host, port, database, user, tls }), uri);
        sharedchoice::Parts back;
        QVERIFY(sharedchoice::partsOf(uri, back));
        QCOMPARE(back.host, host);
        QCOMPARE(back.port, port);
        QCOMPARE(back.database, database);
        QCOMPARE(back.user, user);
        QCOMPARE(back.tls, tls);
    }

    // The choice is the settings file's one key; a password never gets there.
    void choiceKeptWithoutAPassword_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("refusal"); // empty: kept
        QTest::newRow("socket") << "postgresql:///lodge?host=/var/run/postgresql&user=ann"
                                << "";
        QTest::newRow("password before the host") << "postgresql://ann:secret@lodge.local/trips"
                                                  << "password";
        QTest::newRow("password in the query") << "postgresql://lodge.local/trips?password=secret"
                                               << "password";
        QTest::newRow("not an address") << "host=lodge dbname=trips"
                                        << "postgresql://";
        QTest::newRow("unknown setting") << "postgresql://lodge.local/trips?colour=red"
                                         << "can not be read";
    }
    void choiceKeptWithoutAPassword()
    {
        QFETCH(QString, uri);
        QFETCH(QString, refusal);
        QVERIFY(sharedchoice::chooseServer("postgresql:///before?host=/tmp"));
        const Status s = sharedchoice::chooseServer(uri);
        if (refusal.isEmpty()) {
            QVERIFY(s);
            QCOMPARE(sharedchoice::chosenServer(), uri);
            QVERIFY(settingsText().contains("[database]"));
            QVERIFY2(settingsText().contains(("uri=\"" + uri + "\"").toUtf8()), settingsText().constData());
        } else {
            QVERIFY(!s);
            QVERIFY2(s.message().contains(refusal), qPrintable(s.message()));
            QCOMPARE(sharedchoice::chosenServer(), QString("postgresql:///before?host=/tmp"));
            QVERIFY(!settingsText().contains("secret"));
        }
        QVERIFY(sharedchoice::chooseFile());
        QCOMPARE(sharedchoice::chosenServer(), QString());
    }

    // A server that can't be reached at start: one message naming it and
    // why, and the file only when the guide says so.
    void startWhenTheServerCanNotBeReached_data()
    {
        QTest::addColumn<bool>("useTheFile");
        QTest::newRow("the file instead") << true;
        QTest::newRow("not the file") << false;
    }
    void startWhenTheServerCanNotBeReached()
    {
        QFETCH(bool, useTheFile);
        QVERIFY(sharedchoice::chooseServer("postgresql:///lodge?host=/nonexistent/folder&user=ann"));
        test::ScriptedMessages boxes;
        boxes.expect(useTheFile ? platform::Answer::Yes : platform::Answer::No);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("can not be reached"));
        QCOMPARE(openDatabaseAtStart(), useTheFile);
        QCOMPARE(boxes.shown.size(), 1);
        const QString text = boxes.last().text;
        QVERIFY2(text.startsWith("The shared database lodge on /nonexistent/folder can not be reached ("),
            qPrintable(text));
        QVERIFY2(text.contains("/nonexistent/folder/.s.PGSQL.5432"), qPrintable(text)); // libpq's reason
        QVERIFY(text.endsWith("Open the database file on this computer instead?"));
        if (useTheFile)
            QCOMPARE(databasePath(), appFile("tallow.mdb"));
        QCOMPARE(
            sharedchoice::chosenServer(), QString("postgresql:///lodge?host=/nonexistent/folder&user=ann"));
    }

    void startOnTheServer()
    {
        BM_REQUIRE_SERVER();
        const QString uri = test::freshServerDatabase("start");
        QVERIFY(sharedchoice::chooseServer(uri));
        test::ScriptedMessages boxes;
        QVERIFY(openDatabaseAtStart());
        QCOMPARE(databasePath(), uri);
        QVERIFY(db::onServer(databasePath()));
        QVariant n;
        QVERIFY(db::Query().single("SELECT COUNT(*) FROM \"Guide Info\"", {}, n));
        QCOMPARE(n.toInt(), 1); // laid in with the starter records
    }

    // The window: the fields make the address, Use tries the server before
    // keeping it, and the copy refuses a database that already holds records.
    void theWindow()
    {
        BM_REQUIRE_SERVER();
        const QString uri = test::freshServerDatabase("window");
        sharedchoice::Parts parts;
        QVERIFY(sharedchoice::partsOf(uri, parts));
        auto *w = new FrmSharedDatabase;
        w->show();
        w->findChild<QLineEdit *>("txtHost")->setText(parts.host);
        w->findChild<QLineEdit *>("txtDatabase")->setText(parts.database);
        w->findChild<QLineEdit *>("txtUser")->setText(parts.user);
        w->findChild<QComboBox *>("cboTls")->setCurrentIndex(3); // never: a local socket
        QCOMPARE(w->address(), uri + "&sslmode=disable");
        const QPixmap shot = w->grab();
        QVERIFY(!shot.isNull());
        if (const QString folder = qEnvironmentVariable("BM_SHOTS"); !folder.isEmpty())
            shot.save(folder + "/shareddatabase.png");

        test::ScriptedMessages boxes;
        boxes.expect();
        w->findChild<QPushButton *>("cmdUseShared")->click();
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY2(boxes.last().text.startsWith("Brindlemoor will work on the shared database"),
            qPrintable(boxes.last().text));
        QCOMPARE(sharedchoice::chosenServer(), w->address());

        QVERIFY(db::write(w->address(), "Booking", "INSERT INTO Booking (Name) VALUES ('already here')", {}));
        boxes.expect(platform::Answer::Yes);
        boxes.expect();
        w->findChild<QPushButton *>("cmdCopy")->click();
        QCOMPARE(boxes.shown.size(), 3);
        QVERIFY2(boxes.last().text.contains("already holds records"), qPrintable(boxes.last().text));

        boxes.expect();
        w->findChild<QPushButton *>("cmdUseFile")->click();
        QCOMPARE(sharedchoice::chosenServer(), QString());
        QVERIFY(boxes.last().text.contains("database file on this computer from its next start"));
    }
};

BM_TEST_MAIN(TestSharedDatabase)
#include "test_shareddatabase.moc"
