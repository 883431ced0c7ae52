/*
 * Draws the page of the source or converted file with Qt and answers the core commands' Shell
 * calls with dialogs, panes and cursors. Keys go from keyPressEvent to onKeyDown, which gets the
 * view back as its Shell. A command changes the workspace globals and asks for a repaint or a
 * scroll; paintEvent then has preparePaint build the page, and drawRow lays out each row. Strings
 * cross between the core's bytes and QString here: text as UTF-8, paths through Qt's file name
 * encoding. Dialogs copy their fields back only on OK, so a cancelled one changes nothing for the
 * command.
 */
#include "view/quelfinview.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <memory>

#include "app/aboutdlg.h"
#include "app/filedialog.h"
#include "app/mainframe.h"
#include "app/messagebox.h"
#include "convert/casedlg.h"
#include "convert/kanadlg.h"
#include "convert/symboldlg.h"
#include "convert/widthdlg.h"
#include "scramble/cryptdlg.h"
#include "view/navigation.h"
#include "view/sjisdisplay.h"
#include "view/tabwidthdlg.h"
#include "workspace/workspace.h"

namespace quelfin {

namespace {

int g_beeps = 0;

// For message and pane text, which must be UTF-8; paths go through pathToQString instead.
QString fromBytes(const std::string& s) {
    return QString::fromStdString(s);
}

// Paths are native byte strings.
QString pathToQString(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string pathFromQString(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// What failed, as the sentence after the file's name.
QString failureText(FileOp op) {
    switch (op) {
        case FileOp::Open:
            return QStringLiteral("を開けません");
        case FileOp::Create:
            return QStringLiteral("を作成できません");
        case FileOp::Read:
            return QStringLiteral("を読み込めません");
        case FileOp::Write:
            return QStringLiteral("に書き込めません");
        case FileOp::Sync:
            return QStringLiteral("をディスクに書き出せません");
        case FileOp::Close:
            return QStringLiteral("を閉じられません");
        case FileOp::Rename:
            return QStringLiteral("を置き換えられません");
        case FileOp::Remove:
            return QStringLiteral("を削除できません");
        case FileOp::Lock:
            return QStringLiteral("は使用中です");
        case FileOp::Stat:
            return QStringLiteral("の情報を取得できません");
        case FileOp::Changed:
            return QStringLiteral("は読み込み中に変更されました");
        case FileOp::Recovered:
            return QStringLiteral("の中断された書き換えを完了しました");
    }
    // Reached only by a value outside the cases above; without a default label the compiler can
    // warn when a new FileOp has no text.
    return QStringLiteral("を処理できません");
}

// Runs an options dialog: fields in, exec, fields out on OK.
template <typename Dialog, typename Fields>
bool runOptions(QWidget* parent, Fields& fields, Fields Dialog::*member) {
    // Fields is deduced from both arguments, so the caller's variable and the dialog's member must
    // have the same type.
    Dialog dialog(parent);
    dialog.*member = fields;
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    fields = dialog.*member;
    return true;
}

// 0 stands for a key the page does not handle, so no kVk constant may be 0.
int virtualKey(int qtKey) {
    switch (qtKey) {
        case Qt::Key_PageUp:
            return kVkPageUp;
        case Qt::Key_PageDown:
            return kVkPageDown;
        case Qt::Key_Up:
            return kVkUp;
        case Qt::Key_Down:
            return kVkDown;
        default:
            return 0;
    }
}

}  // namespace

void soundBeep() {
    ++g_beeps;
    QApplication::beep();
}

int beepCount() {
    return g_beeps;
}

CQuelfinView::CQuelfinView(CMainFrame* frame) : QWidget(frame), frame_(frame), font_(pageFont()) {
    setObjectName(QStringLiteral("CQuelfinView"));
    // Key events need the focus, which this lets the view take by click as well as by Tab.
    setFocusPolicy(Qt::StrongFocus);
    // Opaque, so that a one-row scroll repaints only the uncovered row.
    setAutoFillBackground(true);
    QPalette pal = palette();
    // Fixed colours, whatever the desktop theme: Window is what the automatic fill paints,
    // WindowText is the pen of paintEvent.
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setFont(font_);
    setWhatsThis(
        QStringLiteral("ﾍﾟｰｼﾞ: 変換ﾌｧｲﾙまたはｿｰｽﾌｧｲﾙの表示。"
                       "↑↓で1行、PageUpで最終ﾍﾟｰｼﾞ、PageDownでﾌｧｲﾙ先頭に移動"));
    loadOptions(profilePath());
}

QFont CQuelfinView::pageFont() {
    QFont font(QStringLiteral("BIZ UDGothic"));
    font.setPixelSize(kRowPixels);
    // Kerning would shift glyphs off the fixed cells by which drawRow computes x.
    font.setKerning(false);
    // If the family is missing, the hint steers Qt to a fixed-width substitute.
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

void CQuelfinView::onDestroy(const WindowRect& rect) {
    if (destroyed_) {
        return;
    }
    // Set before the work, so a second call neither removes files again nor overwrites the saved
    // rect.
    destroyed_ = true;
    removeWorkFiles();
    writeSettings(profilePath(), rect);
}

void CQuelfinView::paintEvent(QPaintEvent* event) {
    lastPaint_ = preparePaint(height(), index_);
    const PagePaint& paint = lastPaint_;
    // The panes are updated even when there is nothing to draw, so this comes before the early
    // return.
    frame_->setPaneText(1, fromBytes(paint.bottomText));
    frame_->setPaneText(2, fromBytes(paint.topText));
    if (!paint.draw) {
        return;
    }
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(palette().color(QPalette::WindowText));
    const int ascent = QFontMetrics(font_).ascent();
    const QRect dirty = event->rect();
    for (std::size_t r = 0; r < paint.pieces.size(); ++r) {
        const int y = static_cast<int>(r) * kRowPixels;
        // Skips rows outside the dirty rectangle. QRect::bottom() is the last row of pixels
        // inside, hence the + 1. With 16-pixel rows and a dirty strip of top 16 and height 16,
        // bottom() is 31: row 0 ends at 16 and is skipped, row 1 is drawn, row 2 starts at 32 and
        // is skipped.
        if (y >= dirty.bottom() + 1 || y + kRowPixels <= dirty.top()) {
            continue;
        }
        drawRow(painter, static_cast<int>(r), rowText(paint.pieces[r]), ascent);
    }
}

void CQuelfinView::drawRow(QPainter& painter, int row, std::string_view text, int ascent) {
    const int top = row * kRowPixels;
    for (const RowRun& run : layoutRow(text, g_nTabStopPixels, width())) {
        for (const DisplaySegment& seg :
             decodeForDisplay(text.substr(run.begin, run.end - run.begin))) {
            // Every segment gets its own x from its cell offset, so differences in glyph width do
            // not add up along the row: with 8-pixel cells, offset 3 in a run at x 64 lands at 88.
            // The 64-bit sum keeps a very long row from overflowing before the width test.
            const std::int64_t x = run.x + static_cast<std::int64_t>(seg.offset) * kCellPixels;
            if (x >= width()) {
                // Leaves only this run; the next one is still tested against the width.
                break;
            }
            if (seg.placeholder()) {
                // A small hollow box in the one-byte cell.
                painter.drawRect(
                    QRect(static_cast<int>(x) + 1, top + 3, kCellPixels - 3, kRowPixels - 7));
            } else {
                painter.drawText(QPoint(static_cast<int>(x), top + ascent), seg.text);
            }
        }
    }
}

void CQuelfinView::keyPressEvent(QKeyEvent* event) {
    if (int vk = virtualKey(event->key())) {
        onKeyDown(vk, *this);
    }
    // Passed on even when handled; QWidget ignores the event, so the parent gets it too.
    QWidget::keyPressEvent(event);
}

void CQuelfinView::beep() {
    soundBeep();
}

bool CQuelfinView::askYesNo(const std::string& text, const std::string& caption) {
    std::unique_ptr<QMessageBox> box(makeMessageBox(frame_, fromBytes(caption), fromBytes(text),
                                                    QMessageBox::Yes | QMessageBox::No));
    // Anything but the Yes button counts as No.
    return box->exec() == QMessageBox::Yes;
}

void CQuelfinView::showMessage(const std::string& text, const std::string& caption) {
    std::unique_ptr<QMessageBox> box(
        makeMessageBox(frame_, fromBytes(caption), fromBytes(text), QMessageBox::Ok));
    box->exec();
}

void CQuelfinView::reportFileError(const FileError& error) {
    const QString path = pathToQString(error.path());
    const QFileInfo info(path);
    // A path ending in a slash has no file name; the whole path is shown then.
    const QString name = info.fileName().isEmpty() ? path : info.fileName();
    QString text = name + u' ' + failureText(error.op());
    const bool notice = error.op() == FileOp::Recovered;
    // Recovered and Changed carry no system reason to show: the first is a success notice, the
    // second says the file is untouched. All others append the text for their errno.
    if (notice || error.op() == FileOp::Changed) {
        text += notice ? QStringLiteral("。") : QStringLiteral("。ファイルはそのままです。");
    } else {
        text += QStringLiteral(": ") + QString::fromStdString(reasonInJapanese(error.error()));
    }
    if (!error.recoveryPath().empty()) {
        text += QStringLiteral("\n新しい内容は ") + pathToQString(error.recoveryPath()) +
                QStringLiteral(" に残っています。次にこのファイルを使うと書き換えが完了します。");
    }
    std::unique_ptr<QMessageBox> box(
        makeMessageBox(frame_, QStringLiteral("Quelfin"), text, QMessageBox::Ok));
    box->setIcon(notice ? QMessageBox::Information : QMessageBox::Critical);
    // The folder is added only when the headline shows less than the full path.
    if (name != path) {
        box->setInformativeText(QStringLiteral("場所: ") + info.absolutePath());
    }
    box->exec();
}

void CQuelfinView::reportRefusal(const std::string& text) {
    std::unique_ptr<QMessageBox> box(
        makeMessageBox(frame_, QStringLiteral("Quelfin"), fromBytes(text), QMessageBox::Ok));
    box->setIcon(QMessageBox::Warning);
    box->exec();
}

QString CQuelfinView::dialogFolder() const {
    if (g_bFileOpen == 1 && !g_strSourceDir.empty()) {
        return pathToQString(g_strSourceDir);
    }
    return QString();
}

std::optional<ChosenFile> CQuelfinView::chooseOpenFile(const FileFilter& filter) {
    std::optional<QString> path =
        runFileDialog(frame_, QFileDialog::AcceptOpen, filter, dialogFolder());
    if (!path) {
        return std::nullopt;
    }
    // onFileOpen cuts the title's length off the path to get the folder, so the title must be the
    // path's exact tail in the same encoding: "/home/a/x.txt" less the 5 bytes of "x.txt" leaves
    // "/home/a/".
    return ChosenFile{pathFromQString(*path), pathFromQString(QFileInfo(*path).fileName())};
}

std::optional<std::string> CQuelfinView::chooseSaveFile(const FileFilter& filter) {
    std::optional<QString> path =
        runFileDialog(frame_, QFileDialog::AcceptSave, filter, dialogFolder());
    if (!path) {
        return std::nullopt;
    }
    return pathFromQString(*path);
}

bool CQuelfinView::runWidthDialog(std::array<int, 5>& fields) {
    return runOptions(frame_, fields, &CWidthDlg::m_nFields);
}

bool CQuelfinView::runSymbolDialog(std::array<int, 7>& fields) {
    return runOptions(frame_, fields, &CSymbolDlg::m_nFields);
}

bool CQuelfinView::runCaseDialog(int& field) {
    return runOptions(frame_, field, &CCaseDlg::m_nField);
}

bool CQuelfinView::runKanaDialog(int& field) {
    return runOptions(frame_, field, &CKanaDlg::m_nField);
}

bool CQuelfinView::runTabWidthDialog(int& index) {
    return runOptions(frame_, index, &CTabWidthDlg::m_nTabIndex);
}

bool CQuelfinView::runCryptDialog(CryptFields& fields) {
    // Copied field by field instead of through runOptions, because the file name changes type both
    // ways.
    CCryptDlg dialog(frame_);
    dialog.m_nNumber = fields.number;
    dialog.m_strFileName = pathToQString(fields.fileName);
    dialog.m_nMode = fields.mode;
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    fields.number = dialog.m_nNumber;
    fields.fileName = pathFromQString(dialog.m_strFileName);
    fields.mode = dialog.m_nMode;
    return true;
}

void CQuelfinView::beginWaitCursor() {
    // Qt stacks override cursors, and each push needs its own restore; waitDepth_ counts the
    // pushes made here.
    ++waitDepth_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void CQuelfinView::endWaitCursor() {
    // At depth 0 nothing is restored, so an unmatched call cannot pop a cursor set elsewhere.
    if (waitDepth_ > 0) {
        --waitDepth_;
        QApplication::restoreOverrideCursor();
    }
}

void CQuelfinView::endAllWaitCursors() {
    while (waitDepth_ > 0) {
        endWaitCursor();
    }
}

void CQuelfinView::setStatusPane(int pane, const std::string& text) {
    frame_->setPaneText(pane, fromBytes(text), true);
}

void CQuelfinView::setWindowTitle(const std::string& title) {
    // "[*]" would be taken for the modified mark; doubled it stands for itself.
    QString text = fromBytes(title);
    text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    frame_->setWindowTitle(text);
}

void CQuelfinView::invalidateView() {
    // Only schedules the paint, which reads the workspace as it is when the event loop gets to it.
    update();
}

void CQuelfinView::scrollView(int dy) {
    // Moves the pixels already drawn and repaints just the uncovered strip; a positive dy moves
    // them down and uncovers the top.
    scroll(0, dy);
}

}  // namespace quelfin
