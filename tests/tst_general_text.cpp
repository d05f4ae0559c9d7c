/*
 * Data-driven QtTest cases for the text and bit helpers of namespace General. Positions in them
 * count from 1, and a search that finds nothing gives 0. For each helper, a `*_data` slot declares
 * named, typed columns and adds rows. QtTest then calls the slot of the same name without the
 * suffix once per row, and that slot pulls each value out with QFETCH and compares the helper's
 * result with the expected column. Column names and types in a `_data` slot must match the QFETCH
 * lines of its partner, or the row fails when it runs.
 */
#include "common/general_text.h"
#include "data_row.h"

#include <QTest>
#include <limits>

using namespace General;

namespace {
// Extremes of int for the position and count rows. For instance, start INT_MIN with count INT_MAX
// still expects the whole of "pqrstu".
constexpr int intMin = std::numeric_limits<int>::min();
constexpr int intMax = std::numeric_limits<int>::max();
} // namespace

// Q_OBJECT makes moc generate the slot table that QtTest walks; the generated file is included at
// the end.
class TestGeneralText : public QObject {
    Q_OBJECT

private:
    // Shared columns of the cut routines: text, the one int argument, the expected piece.
    static void addCutColumns() {
        // takeLeft, takeRight and takeFrom all fetch these three names, so renaming one here
        // breaks all three.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("argument");
        QTest::addColumn<QString>("expected");
    }

private slots:
    // CopyText takes a 1-based start and a count. A start below 1 is read as 1 while the count
    // stays as given, a count running past the end is cut to the text, and a start beyond the
    // length or a count of 0 or less gives an empty piece.
    void copyText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");

        // Start 0 becomes 1, then 3 characters are taken: "pqr", not the "pq" that would remain if
        // the count shrank by the shortfall.
        QTest::newRow("start 0 counts as 1") << "pqrstu" << 0 << 3 << "pqr";
        QTest::newRow("negative start counts as 1") << "pqrstu" << -5 << 3 << "pqr";
        QTest::newRow("count is not reduced for a low start") << "pqrstu" << 0 << 6 << "pqrstu";
        // Position 5 is 't', and only 't' and 'u' remain before the end, so the count of 10 yields
        // "tu".
        QTest::newRow("count past the end is cut") << "pqrstu" << 5 << 10 << "tu";
        QTest::newRow("start just past the end") << "pqrstu" << 7 << 1 << "";
        QTest::newRow("negative count") << "pqrstu" << 2 << -1 << "";
        QTest::newRow("count 0") << "pqrstu" << 2 << 0 << "";
        QTest::newRow("empty text") << "" << 1 << 5 << "";
        QTest::newRow("start 1, count exactly the length") << "pqrstu" << 1 << 6 << "pqrstu";
        QTest::newRow("start 1, count one short") << "pqrstu" << 1 << 5 << "pqrst";
        QTest::newRow("inner piece") << "pqrstu" << 2 << 3 << "qrs";
        QTest::newRow("last character") << "pqrstu" << 6 << 1 << "u";
        QTest::newRow("last character, count to the end") << "pqrstu" << 6 << 1000 << "u";
        QTest::newRow("start INT_MIN") << "pqrstu" << intMin << 3 << "pqr";
        QTest::newRow("start INT_MIN, count INT_MAX") << "pqrstu" << intMin << intMax << "pqrstu";
        // A start of INT_MAX lies beyond the text whatever the count, so nothing is copied.
        QTest::newRow("start INT_MAX") << "pqrstu" << intMax << intMax << "";
        QTest::newRow("count INT_MAX from the middle") << "pqrstu" << 2 << intMax << "qrstu";
        QTest::newRow("count INT_MIN") << "pqrstu" << 1 << intMin << "";
        QTest::newRow("start INT_MAX on empty text") << "" << intMax << intMax << "";
    }
    // QFETCH looks the column up by name and type for the current row.
    void copyText() {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(CopyText(text, start, count), expected);
    }

    // TakeLeft keeps the first n characters, with n held between 0 and the length, so negative
    // counts and INT_MIN give "".
    void takeLeft_data() {
        addCutColumns();
        QTest::newRow("more than the length") << "pqr" << 5 << "pqr";
        QTest::newRow("exactly the length") << "pqr" << 3 << "pqr";
        QTest::newRow("one") << "pqr" << 1 << "p";
        QTest::newRow("zero") << "pqr" << 0 << "";
        QTest::newRow("negative") << "pqr" << -2 << "";
        QTest::newRow("INT_MAX") << "pqr" << intMax << "pqr";
        QTest::newRow("INT_MIN") << "pqr" << intMin << "";
        QTest::newRow("empty text") << "" << 3 << "";
    }
    void takeLeft() {
        QFETCH(QString, text);
        QFETCH(int, argument);
        QFETCH(QString, expected);
        QCOMPARE(TakeLeft(text, argument), expected);
    }

    // TakeRight mirrors TakeLeft from the other end: 2 on "pqrstu" keeps positions 5 and 6, "tu".
    void takeRight_data() {
        addCutColumns();
        QTest::newRow("two") << "pqrstu" << 2 << "tu";
        QTest::newRow("one") << "pqr" << 1 << "r";
        QTest::newRow("more than the length") << "pqr" << 9 << "pqr";
        QTest::newRow("exactly the length") << "pqr" << 3 << "pqr";
        QTest::newRow("zero") << "pqr" << 0 << "";
        QTest::newRow("negative") << "pqr" << -1 << "";
        QTest::newRow("INT_MAX") << "pqr" << intMax << "pqr";
        QTest::newRow("INT_MIN") << "pqr" << intMin << "";
        QTest::newRow("empty text") << "" << 2 << "";
    }
    void takeRight() {
        QFETCH(QString, text);
        QFETCH(int, argument);
        QFETCH(QString, expected);
        QCOMPARE(TakeRight(text, argument), expected);
    }

    // TakeFrom keeps the text from a 1-based position to the end. Any start at or below 1 keeps
    // everything; here 3 is 'r', giving "rstu".
    void takeFrom_data() {
        addCutColumns();
        QTest::newRow("inner start") << "pqrstu" << 3 << "rstu";
        QTest::newRow("start 1") << "pqrstu" << 1 << "pqrstu";
        QTest::newRow("start 0") << "pqrstu" << 0 << "pqrstu";
        QTest::newRow("negative start") << "pqrstu" << -4 << "pqrstu";
        QTest::newRow("last position") << "pqrstu" << 6 << "u";
        QTest::newRow("just past the end") << "pqrstu" << 7 << "";
        QTest::newRow("INT_MIN") << "pqrstu" << intMin << "pqrstu";
        QTest::newRow("INT_MAX") << "pqrstu" << intMax << "";
        QTest::newRow("empty text") << "" << 1 << "";
    }
    void takeFrom() {
        QFETCH(QString, text);
        QFETCH(int, argument);
        QFETCH(QString, expected);
        QCOMPARE(TakeFrom(text, argument), expected);
    }

    // Characters are reversed one by one, spaces included, so "pqr s" becomes "s rqp".
    void reverseText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("one character") << "p"
                                       << "p";
        QTest::newRow("several") << "pqr s"
                                 << "s rqp";
    }
    void reverseText() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ReverseText(text), expected);
    }

    // Note the argument order: the part to find comes before the text. The search is
    // case-sensitive, and an empty part or empty text gives 0, never a match.
    void firstPos_data() {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty part") << ""
                                    << "pqr" << 0;
        QTest::newRow("empty text") << "p"
                                    << "" << 0;
        QTest::newRow("both empty") << ""
                                    << "" << 0;
        QTest::newRow("case differs") << "Q"
                                      << "pqr" << 0;
        QTest::newRow("part longer than text") << "pqrs"
                                               << "pqr" << 0;
        QTest::newRow("at the start") << "pq"
                                      << "pqr" << 1;
        QTest::newRow("at the end") << "r"
                                    << "pqr" << 3;
        QTest::newRow("whole text") << "pqr"
                                    << "pqr" << 1;
        // "ab" occurs at 2 and 4 in "xabab"; the first, 2, is expected.
        QTest::newRow("first of two") << "ab"
                                      << "xabab" << 2;
    }
    void firstPos() {
        QFETCH(QString, part);
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(FirstPos(part, text), expected);
    }

    // LastPos gives the 1-based start of the last match and counts overlapping matches. "aa" in
    // "aaa" starts at 1 and at 2, so 2 is expected.
    void lastPos_data() {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("second of two") << "xy"
                                       << "axyaxy" << 5;
        QTest::newRow("overlapping occurrences") << "aa"
                                                 << "aaa" << 2;
        QTest::newRow("not found") << "q"
                                   << "xyz" << 0;
        // The C++ literal is the 13 characters \\host\share\, whose final backslash is character
        // 13.
        QTest::newRow("trailing backslash of a share") << "\\"
                                                       << "\\\\host\\share\\" << 13;
        QTest::newRow("only occurrence at the start") << "pq"
                                                      << "pqrr" << 1;
        QTest::newRow("whole text") << "pqr"
                                    << "pqr" << 1;
        QTest::newRow("case differs") << "A"
                                      << "aaa" << 0;
        QTest::newRow("empty part") << ""
                                    << "pqr" << 0;
        QTest::newRow("empty text") << "p"
                                    << "" << 0;
        QTest::newRow("part longer than text") << "pqrs"
                                               << "pqr" << 0;
    }
    void lastPos() {
        QFETCH(QString, part);
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(LastPos(part, text), expected);
    }

    // Matches are replaced left to right without overlap. Inserted text is not searched again, and
    // an empty find leaves the text as it is.
    void replaceAllText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("expected");
        // The row name comes first, then one value per column in the order declared above.
        DataRow("every backslash", "d:\\data\\x.fdb", "\\", "/", "d:/data/x.fdb");
        // The first "aa" takes positions 1 and 2; the third 'a' alone is no match, so "xa"
        // results.
        DataRow("left to right, no overlap", "aaa", "aa", "x", "xa");
        DataRow("empty find", "pqr", "", "x", "pqr");
        DataRow("replacement contains find", "pq", "p", "pp", "ppq");
        DataRow("adjacent occurrences", "xyxy", "xy", "-", "--");
        DataRow("occurrence at the end", "abcd", "cd", "Z", "abZ");
        DataRow("empty replacement", "aXbXc", "X", "", "abc");
        DataRow("whole text", "abc", "abc", "", "");
        DataRow("case differs", "Pq", "p", "x", "Pq");
        DataRow("find longer than text", "pq", "pqr", "x", "pq");
        DataRow("empty text", "", "a", "x", "");
        // Doubling each single quote, the form SQL string literals need.
        DataRow("single quotes doubled", "O'Neil's", "'", "''", "O''Neil''s");
    }
    void replaceAllText() {
        QFETCH(QString, text);
        QFETCH(QString, find);
        QFETCH(QString, replacement);
        QFETCH(QString, expected);
        QCOMPARE(ReplaceAllText(text, find, replacement), expected);
    }

    // The first character of each word goes to upper case and the rest to lower case, but only
    // ASCII letters change. A word starts at the beginning of the text or after one of the signs
    // listed in the first loop below; digits and other characters do not start one.
    void capitalizeWords_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upper-case words") << "RED APPLE"
                                          << "Red Apple";
        QTest::newRow("column caption") << "TCH NAME"
                                        << "Tch Name";
        QTest::newRow("mixed case") << "hELLO wORLD"
                                    << "Hello World";
        QTest::newRow("signs inside a word") << "p-q/r(s"
                                             << "P-Q/R(S";
        // The digit sits inside the word, so 'y' is lowered instead of capitalized.
        QTest::newRow("digit") << "x1y"
                               << "X1y";
        QTest::newRow("closing parenthesis") << "x)y"
                                             << "X)y";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("leading sign") << "(abc"
                                      << "(Abc";
        QTest::newRow("run of signs") << "a - b"
                                      << "A - B";
        // Only ASCII letters change case: Ñ and Ú stay as they are while the ASCII letters between
        // them are lowered, and ß stays inside "Straße".
        QTest::newRow("non-ASCII letters unchanged") << QStringLiteral(u"ÑANDÚ ñandú ÉCOLE straße")
                                                     << QStringLiteral(u"ÑandÚ ñandú École Straße");
        // é holds the word start but is not changed, so the 'a' after it is a later letter and
        // stays lower case.
        QTest::newRow("non-ASCII letter takes the word start")
            << QStringLiteral(u"x éa") << QStringLiteral(u"X éa");
        QTest::newRow("Greek and Cyrillic unchanged")
            << QStringLiteral(u"αβγ ΔΕΖ жук") << QStringLiteral(u"αβγ ΔΕΖ жук");

        // Each word-start sign starts a new word ...
        for (const QChar sign : QStringLiteral(" ,.;:-!?/{([<")) {
            // Passing the sign through toLatin1 for %c gives each row a distinct, readable name.
            QTest::addRow("after sign '%c'", sign.toLatin1())
                << QStringLiteral("x%1y").arg(sign) << QStringLiteral("X%1Y").arg(sign);
        }
        // ... and nothing else does: the letter after these is put in lower case.
        for (const QChar other : QStringLiteral("\t'\"0)]}>_&\\|*")) {
            // Tab, quotes and backslash would garble a name printed with %c, so the code is shown
            // in hex instead.
            QTest::addRow("after non-sign 0x%02x", other.unicode())
                << QStringLiteral("x%1Y").arg(other) << QStringLiteral("X%1y").arg(other);
        }
    }
    void capitalizeWords() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(CapitalizeWords(text), expected);
    }

    // ChooseText returns its second argument when the flag is set and its third otherwise.
    void chooseText_data() {
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QString>("expected");
        QTest::newRow("set") << true << "x";
        QTest::newRow("clear") << false << "";
    }
    void chooseText() {
        QFETCH(bool, flag);
        QFETCH(QString, expected);
        // The false branch is a null QString, which compares equal to the expected "" of the
        // "clear" row.
        QCOMPARE(ChooseText(flag, QStringLiteral("x"), QString()), expected);
    }

    // BitIsSet tests one bit of a 32-bit value, taking the bit number modulo 32. For example, 8 is
    // binary 1000, and bit 35 becomes 35 mod 32 = 3, which is set. Bit 31 is the sign bit, so it
    // is set for -1 and INT_MIN and clear for INT_MAX.
    void bitIsSet_data() {
        QTest::addColumn<qint32>("value");
        QTest::addColumn<int>("bit");
        QTest::addColumn<bool>("expected");
        QTest::newRow("5, bit 0") << 5 << 0 << true;
        QTest::newRow("5, bit 1") << 5 << 1 << false;
        QTest::newRow("5, bit 2") << 5 << 2 << true;
        QTest::newRow("8, bit 35 is bit 3") << 8 << 35 << true;
        QTest::newRow("8, bit 36 is bit 4") << 8 << 36 << false;
        QTest::newRow("0, bit 0") << 0 << 0 << false;
        QTest::newRow("-1, bit 31") << -1 << 31 << true;
        QTest::newRow("-1, bit 255") << -1 << 255 << true;
        QTest::newRow("-2, bit 0") << -2 << 0 << false;
        QTest::newRow("-2, bit 1") << -2 << 1 << true;
        QTest::newRow("INT_MIN, bit 31") << intMin << 31 << true;
        QTest::newRow("INT_MIN, bit 30") << intMin << 30 << false;
        QTest::newRow("INT_MIN, bit 0") << intMin << 0 << false;
        QTest::newRow("INT_MAX, bit 31") << intMax << 31 << false;
        QTest::newRow("INT_MAX, bit 30") << intMax << 30 << true;
        QTest::newRow("1, bit 32 is bit 0") << 1 << 32 << true;
        QTest::newRow("2, bit 32 is bit 0") << 2 << 32 << false;
        QTest::newRow("INT_MIN, bit 63 is bit 31") << intMin << 63 << true;
        QTest::newRow("1, bit 63 is bit 31") << 1 << 63 << false;
        // 255 mod 32 is 31, the sign bit, which is set only in INT_MIN.
        QTest::newRow("INT_MIN, bit 255 is bit 31") << intMin << 255 << true;
        QTest::newRow("1, bit 255 is bit 31") << 1 << 255 << false;
    }
    void bitIsSet() {
        QFETCH(qint32, value);
        QFETCH(int, bit);
        QFETCH(bool, expected);
        // The column is an int so rows can be written with plain literals; every row's bit, up to
        // 255, fits the quint8 the helper takes.
        QCOMPARE(BitIsSet(value, quint8(bit)), expected);
    }
};

// The generated main creates no QApplication, since the tests only use QString and integers.
QTEST_APPLESS_MAIN(TestGeneralText)
#include "tst_general_text.moc"
