// Every character of a name shows: the underscores of the texts that name files are drawn inside
// the widgets that show them, in message boxes, the status panes and the help. A second run of
// this program draws at twice the size (QT_SCALE_FACTOR=2).

#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextBrowser>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/helpwindow.h"
#include "app/mainframe.h"
#include "guitest.h"
#include "widgets/messagebox.h"

using namespace quelfin;

namespace {

const QString kName = QStringLiteral("___WORK1.TMP を作成できません: 許可がありません");

// What widget shows after show(text), drawn offscreen.
QImage drawn(QWidget& widget, const std::function<void(const QString&)>& show,
             const QString& text) {
    show(text);
    QApplication::processEvents();
    return widget.grab().toImage();
}

// True when the two pictures differ by ink one can see: some pixel an eighth of the way from light
// to dark apart (a thin underscore at 12 pixels is a row of 30 % ink).
bool visiblyApart(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return false;
    }
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            most = std::max(most, std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))));
        }
    }
    return most >= 32;
}

// True when widget draws the underscores of text: it looks different with blanks in their place.
bool underscoresDrawn(QWidget& widget, const std::function<void(const QString&)>& show,
                      const QString& text) {
    QString blanks = text;
    blanks.replace(u'_', u' ');
    const QImage with = drawn(widget, show, text);
    const QImage without = drawn(widget, show, blanks);
    return visiblyApart(with, without);
}

}  // namespace

class InkTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { guitest::setUpApplication(); }

    void messageBoxesDrawTheUnderscoresOfNames() {
        // An error box as the program shows one: its text and where the file is.
        const QString where = QStringLiteral("場所: /home/taro/my_docs");
        std::unique_ptr<QMessageBox> box;
        const auto show = [&](const QString& text, const QString& informative) {
            box.reset(makeMessageBox(nullptr, QStringLiteral("Quelfin"), text, QMessageBox::Ok));
            box->setIcon(QMessageBox::Critical);
            box->setInformativeText(informative);
            box->show();
            QApplication::processEvents();
            QList<QImage> labels;
            for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
                labels << box->findChild<QLabel*>(QString::fromLatin1(name))->grab().toImage();
            }
            return labels;
        };
        const QList<QImage> with = show(kName, where);
        const QList<QImage> without =
            show(QString(kName).replace(u'_', u' '), QString(where).replace(u'_', u' '));
        QVERIFY2(visiblyApart(with[0], without[0]), "text");
        QVERIFY2(visiblyApart(with[1], without[1]), "informative text");
    }

    void statusPanesDrawTheUnderscoresOfNames() {
        auto frame = guitest::makeFrame();
        QVERIFY(frame);
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(underscoresDrawn(
                         *frame->pane(i),
                         [&](const QString& text) { frame->setPaneText(i, text.left(12), true); },
                         kName),
                     qPrintable(QString::number(i)));
        }
    }

    void theHelpDrawsTheUnderscoresOfNames() {
        CHelpWindow help;
        help.showCommand(0);
        auto* intro = help.findChild<QLabel*>(QStringLiteral("intro"));
        QVERIFY(intro != nullptr);
        const QString first = intro->text();
        QVERIFY(first.contains(QStringLiteral("Shift_JIS")));
        // Its first line, and a name on the last line of the description.
        QVERIFY(underscoresDrawn(
            *intro, [&](const QString& text) { intro->setText(text); }, first));
        intro->setText(first);
        QTextBrowser* details = help.details();
        const QString shown = details->toHtml();
        QVERIFY(underscoresDrawn(
            *details,
            [&](const QString& text) {
                details->setHtml(shown + QStringLiteral("<p>%1</p>").arg(text));
            },
            kName));
    }
};

QUELFIN_GUI_TEST_MAIN(InkTest)
#include "tst_ink.moc"
