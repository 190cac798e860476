// Scene data texts read back and written: the state bytes, the user data, the size of the
// module where 8 and 16 relays could both fit, and the length against the limits.
#include "protocol/SceneText.h"

#include <QtTest>

namespace {

// A state pattern as a readable text: "1" on, "0" off, "-" no action, one per relay.
QString patternOf(const scene::Scene& s)
{
    // Builds one character per relay up to s.relays only, so the states kept beyond the module's
    // size never show here. An 8-relay scene that still holds states for relays 9..16 yields 8
    // characters.
    QString pattern;
    for (int relay = 0; relay < s.relays; ++relay) {
        const scene::RelayState state = s.states[std::size_t(relay)];
        // Any state that is neither On nor Off prints as "-". The rows read FF bytes this way, so
        // "01 00 FF" gives "10-".
        pattern += state == scene::RelayState::On    ? u'1'
                   : state == scene::RelayState::Off ? u'0'
                                                     : u'-';
    }
    return pattern;
}

// Joins count copies with single blanks and no trailing blank: repeated("AA", 3) is "AA AA AA".
// The rows count a scene's length from this, so each piece adds exactly one byte.
QString repeated(const char* piece, int count)
{
    return QStringList(count, QString::fromLatin1(piece)).join(u' ');
}

} // namespace

class SceneTextTest : public QObject
{
    Q_OBJECT
private slots:
    void readBackAndWritten_data();
    void readBackAndWritten();
    void writtenFromChosenStates();
};

void SceneTextTest::readBackAndWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("preferred");
    QTest::addColumn<bool>("isScene");
    QTest::addColumn<int>("relays");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("userData");
    QTest::addColumn<int>("bytes");
    // Compared with int(scene::fitOf(...)), so the column holds the enum's value as a plain number
    // and not its name.
    QTest::addColumn<int>("fit"); // 0 fits, 1 over the advised 40, 2 too long to write
    QTest::addColumn<QString>("written");

    // The ninth byte here is 00, a valid state byte, so the text reads either as 16 states or as 8
    // states followed by 8 bytes of user data. The preferred count decides which reading is taken.
    const QString sixteen = QStringLiteral("01 00 FF 01 00 FF 01 00 00 00 00 00 01 01 01 01");
    QTest::newRow("8 states, no user data")
        << "01 00 FF 01 00 FF 01 00" << 16 << true << 8 << "10-10-10"
        << "" << 8 << 0 << "01 00 FF 01 00 FF 01 00";
    QTest::newRow("8 states and user data")
        << "01 01 01 01 00 00 00 00 A1 B2" << 16 << true << 8 << "11110000"
        << "A1B2" << 10 << 0 << "01 01 01 01 00 00 00 00 A1 B2";
    // With 16 preferred, all sixteen bytes are states, and byteCount is 16 with empty user data.
    QTest::newRow("16 states, no user data, 16 chosen last")
        << sixteen << 16 << true << 16 << "10-10-1000001111"
        << "" << 16 << 0 << sixteen;
    // With 8 preferred, the last eight bytes "00 00 00 00 01 01 01 01" become the user data
    // "0000000001010101". The count stays 16 and the written text is the same as the 16-relay
    // reading.
    QTest::newRow("16 states, no user data, 8 chosen last")
        << sixteen << 8 << true << 8 << "10-10-10"
        << "0000000001010101" << 16 << 0 << sixteen;
    QTest::newRow("16 states and user data, 16 chosen last")
        << sixteen + " C3 D4" << 16 << true << 16 << "10-10-1000001111"
        << "C3D4" << 18 << 0 << sixteen + " C3 D4";
    QTest::newRow("16 states and user data, 8 chosen last")
        << sixteen + " C3 D4" << 8 << true << 8 << "10-10-10"
        << "0000000001010101C3D4" << 18 << 0 << sixteen + " C3 D4";
    // A1 cannot be a state byte, so only the 8-state reading exists and preferred 16 is ignored.
    // The remaining eight bytes are user data.
    QTest::newRow("ninth byte no state: 8 whatever was chosen")
        << "FF FF FF FF FF FF FF 01 A1 00 00 00 00 00 00 00" << 16 << true << 8 << "-------1"
        << "A1" + QString(14, u'0') << 16 << 0 << "FF FF FF FF FF FF FF 01 A1 00 00 00 00 00 00 00";
    // Digits may come unspaced or separated by the full-width blank U+3000. An odd digit count is
    // kept as it is: "ABC" is written "AB C" and counts as 2 bytes, for a total of 8 + 2 = 10.
    QTest::newRow("unspaced, full-width blank, odd digits")
        << QStringLiteral("0100FFFF\u300001000000ABC") << 8 << true << 8 << "10--1000"
        << "ABC" << 10 << 0 << "01 00 FF FF 01 00 00 00 AB C";
    // 16 states + 24 user bytes = 40, the largest length with fit 0.
    QTest::newRow("40 bytes fit") << sixteen + " " + repeated("AA", 24) << 16 << true << 16
                                  << "10-10-1000001111" << QString(48, u'A') << 40 << 0
                                  << sixteen + " " + repeated("AA", 24);
    // 8 states + 33 user bytes = 41, one byte over the advised 40, which gives fit 1.
    QTest::newRow("41 bytes: over the advised length")
        << repeated("01", 8) + " " + repeated("5A", 33) << 8 << true << 8 << "11111111"
        << repeated("5A", 33).remove(u' ') << 41 << 1
        << repeated("01", 8) + " " + repeated("5A", 33);
    // 16 + 33 = 49 is still fit 1, and the text is still written out in full.
    QTest::newRow("49 bytes: still written")
        << sixteen + " " + repeated("BB", 33) << 16 << true << 16 << "10-10-1000001111"
        << QString(66, u'B') << 49 << 1 << sixteen + " " + repeated("BB", 33);
    // 16 + 34 = 50 gives fit 2. sceneText still returns the whole text, so the caller must check
    // the fit itself.
    QTest::newRow("too long: 50 bytes")
        << sixteen + " " + repeated("CC", 34) << 16 << true << 16 << "10-10-1000001111"
        << QString(68, u'C') << 50 << 2 << sixteen + " " + repeated("CC", 34);
    // 33 whole bytes plus a lone digit D count as 50 and not 49.5, so a half byte rounds up to a
    // full one and pushes the scene to fit 2.
    QTest::newRow("too long by an odd digit")
        << sixteen + " " + repeated("CC", 33) + " D" << 16 << true << 16 << "10-10-1000001111"
        << QString(66, u'C') + u'D' << 50 << 2 << sixteen + " " + repeated("CC", 33) + " D";

    // Rows where readScene must give no scene. Only the text and isScene matter, because the test
    // returns once has_value() is false.
    const auto none = [](const char* name, const QString& text) {
        QTest::newRow(name) << text << 16 << false << 0 << ""
                            << "" << 0 << 0 << "";
    };
    none("empty", QString());
    none("blanks only", QStringLiteral("   "));
    none("a plain trigger", QStringLiteral("A1 B2"));
    // Seven bytes are too few for even the 8-state reading.
    none("seven state bytes", QStringLiteral("01 00 FF 01 00 FF 01"));
    // 02 is not a state byte, so the whole text is refused, not just that byte.
    none("a state byte 02", QStringLiteral("01 02 FF 01 00 FF 01 00 A1"));
    // Lower-case hex is refused here, although elsewhere it is upper case that is written.
    none("lower case", QStringLiteral("01 00 ff 01 00 ff 01 00"));
    none("not hex after the states", QStringLiteral("01 00 FF 01 00 FF 01 00 XY"));
    // A tab is not accepted as a separator, though U+3000 is.
    none("a tab", QStringLiteral("01\t00 FF 01 00 FF 01 00"));
}

void SceneTextTest::readBackAndWritten()
{
    QFETCH(QString, text);
    QFETCH(int, preferred);
    QFETCH(bool, isScene);
    QFETCH(int, relays);
    QFETCH(QString, pattern);
    QFETCH(QString, userData);
    QFETCH(int, bytes);
    QFETCH(int, fit);
    QFETCH(QString, written);

    // preferred matters only when both the 8-state and the 16-state reading are valid, as the rows
    // above show.
    const std::optional<scene::Scene> read = scene::readScene(text, preferred);
    QCOMPARE(read.has_value(), isScene);
    if (!read)
        return;
    QCOMPARE(read->relays, relays);
    QCOMPARE(patternOf(*read), pattern);
    QCOMPARE(read->userData, userData);
    QCOMPARE(read->byteCount(), bytes);
    QCOMPARE(int(scene::fitOf(*read)), fit);
    // The written text is checked first against the row. After that it is read again to prove the
    // round trip.
    QCOMPARE(scene::sceneText(*read), written);
    // What is written reads back as the same scene.
    const std::optional<scene::Scene> again = scene::readSceneOf(written, relays);
    QVERIFY(again);
    QCOMPARE(patternOf(*again), pattern);
    QCOMPARE(again->userData, userData);
}

void SceneTextTest::writtenFromChosenStates()
{
    // A default Scene writes sixteen FF bytes with no user data, as the last check below shows.
    // Only the states set here differ from that.
    scene::Scene chosen;
    chosen.relays = 16;
    chosen.states[0] = scene::RelayState::On;
    chosen.states[7] = scene::RelayState::Off;
    chosen.states[15] = scene::RelayState::On;
    chosen.userData = QStringLiteral("A1");
    // On is written 01, Off 00 and an unset state FF. The user data comes after the last state.
    QCOMPARE(scene::sceneText(chosen),
             QStringLiteral("01 FF FF FF FF FF FF 00 FF FF FF FF FF FF FF 01 A1"));
    // A smaller module drops the states of relays 9..16, and keeps them for a change back.
    chosen.relays = 8;
    // With 8 relays only states 1..8 and the user data are written: 8 + 1 = 9 bytes.
    QCOMPARE(scene::sceneText(chosen), QStringLiteral("01 FF FF FF FF FF FF 00 A1"));
    QCOMPARE(chosen.byteCount(), 9);
    chosen.relays = 16;
    // states[15] survived the switch to 8 relays, so the 16th state byte is 01 again, right before
    // A1.
    QCOMPARE(scene::sceneText(chosen).right(5), QStringLiteral("01 A1"));
    // No relay chosen: a scene that leaves every relay as it is.
    QCOMPARE(scene::sceneText(scene::Scene{}), QStringLiteral("FF FF FF FF FF FF FF FF FF FF "
                                                              "FF FF FF FF FF FF"));
}

// QTEST_APPLESS_MAIN creates no application object, so nothing under test here may need one.
QTEST_APPLESS_MAIN(SceneTextTest)
#include "tst_scenetext.moc"
