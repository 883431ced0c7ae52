// The words of the file error boxes: every reason in Japanese whether or not the C library has a
// Japanese text for it, one word for a folder, and an existing file that cannot be replaced said
// to be one.

#include <QTest>
#include <cerrno>

#include "app/fileerrortext.h"
#include "guitest.h"
#include "platform/fileerror.h"

using namespace quelfin;

// Checks the wording in two layers: reasonInJapanese turns an errno value into words, and
// fileErrorText builds the whole sentence around a reason or a file problem. The failures are
// constructed by hand, so no file is touched and each case is the same on every machine.
class FileErrorTextTest : public QObject {
    Q_OBJECT

private slots:
    void everyReasonReadsInJapaneseAndSaysFolder() {
        for (int error :
             {EACCES, EPERM,        ENOENT, ENOTDIR, EISDIR, ENOTEMPTY, EEXIST, EBUSY,  EAGAIN,
              ENOSPC, EDQUOT,       EFBIG,  EROFS,   EIO,    ELOOP,     EMFILE, ENFILE, ETXTBSY,
              EPIPE,  ENAMETOOLONG, ENXIO,  ESTALE,  EXDEV,  EINVAL,    ENOTSUP}) {
            const QString reason = reasonInJapanese(error);
            QVERIFY2(!reason.isEmpty(), qPrintable(QString::number(error)));
            for (const QChar c : reason) {
                // A Latin letter would betray an English text from the C library: "Permission
                // denied" fails at its first letter.
                QVERIFY2(!(c >= u'A' && c <= u'Z') && !(c >= u'a' && c <= u'z'),
                         qPrintable(reason));
            }
            // The other Japanese word for a folder, which would clash with the フォルダー expected
            // below.
            QVERIFY2(!reason.contains(QStringLiteral("ディレクトリ")), qPrintable(reason));
        }
        QCOMPARE(reasonInJapanese(EACCES), QStringLiteral("許可がありません"));
        QCOMPARE(reasonInJapanese(ENOENT),
                 QStringLiteral("そのようなファイルやフォルダーはありません"));
        QCOMPARE(reasonInJapanese(ENOTDIR), QStringLiteral("フォルダーではありません"));
        QCOMPARE(reasonInJapanese(EISDIR), QStringLiteral("フォルダーです"));
        QCOMPARE(reasonInJapanese(ENOTEMPTY), QStringLiteral("フォルダーは空ではありません"));
        // ENOTSUP is expected to say that the file is not a regular one, rather than that an
        // operation is unsupported.
        QCOMPARE(reasonInJapanese(ENOTSUP), QStringLiteral("通常のファイルではありません"));
        // A number with no known reason must still appear in the text, so that the user can report
        // it.
        QVERIFY(reasonInJapanese(123456).contains(QStringLiteral("123456")));
    }

    // Qt Test calls the slot without the _data suffix once for each row, and QFETCH there finds
    // the values by these column names.
    void theSentenceSaysWhatFailed_data() {
        QTest::addColumn<int>("op");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("want");
        const auto row = [](const char* name, FileOp op, int error, bool existing,
                            const char* want) {
            // The operation travels as an int, so FileOp needs no registration as a Qt metatype;
            // the test casts it back.
            QTest::newRow(name) << int(op) << error << existing << QString::fromUtf8(want);
        };
        row("a new work file", FileOp::Create, EACCES, false,
            "___WORK2.TMP を作成できません: 許可がありません");
        row("an existing target", FileOp::Create, EPERM, true,
            "___WORK2.TMP を上書きできません: 許可されていない操作です");
        // The existing flag changes the verb for Open as well as Create: with it the sentence
        // speaks of overwriting, while the next row, without it, speaks of opening.
        row("a scrambled file", FileOp::Open, EACCES, true,
            "___WORK2.TMP を上書きできません: 許可がありません");
        row("a missing file", FileOp::Open, ENOENT, false,
            "___WORK2.TMP を開けません: そのようなファイルやフォルダーはありません");
        row("a folder in the way", FileOp::Rename, EISDIR, false,
            "___WORK2.TMP を置き換えられません: フォルダーです");
    }
    void theSentenceSaysWhatFailed() {
        QFETCH(int, op);
        QFETCH(int, error);
        QFETCH(bool, existing);
        QFETCH(QString, want);
        // The folder in this path must not show up in the result: the sentence names the file only
        // by the second argument of fileErrorText.
        FileError failure(FileOp(op), "/tmp/x/___WORK2.TMP", error);
        // The mark has to be set before the text is made, since it selects the overwriting verb.
        if (existing) {
            failure.onExistingTarget();
        }
        QCOMPARE(fileErrorText(failure, QStringLiteral("___WORK2.TMP")), want);
    }

    // A file that is not as the operation needs it, though no call failed.
    void theSentenceSaysWhatIsWrongWithTheFile() {
        const struct {
            FileProblem problem;
            const char* want;
        } cases[] = {
            {FileProblem::Changed, "a.txt は読み込み中に変更されました"},
            {FileProblem::Unfinished,
             "a.txt の書き換えが中断されています。quelfin-convert --recover で完了できます。"},
            {FileProblem::Stale,
             "a.txt は書き換えが中断された後で変更されています。ファイルはそのままです。"},
        };
        for (const auto& c : cases) {
            // Here a FileProblem takes the place of the errno value, and the expected sentences
            // mention neither the operation nor a system reason.
            const FileError failure(FileOp::Open, "/tmp/x/a.txt", c.problem);
            QCOMPARE(fileErrorText(failure, QStringLiteral("a.txt")), QString::fromUtf8(c.want));
        }
    }
};

// The moc include after this supplies the meta-object code of a Q_OBJECT class defined in a source
// file, through which Qt Test finds the slots.
QUELFIN_GUI_TEST_MAIN(FileErrorTextTest)
#include "tst_fileerrortext.moc"
